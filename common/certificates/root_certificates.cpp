#include "common/certificates/root_certificates.h"

#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <QtCore/QFile>

static void init_root_certificate_resources()
{
    Q_INIT_RESOURCE(root_certificates);
}

namespace common
{
    QList<QSslCertificate> builtin_root_certificates()
    {
        static const QList<QSslCertificate> certificates = [] {
            init_root_certificate_resources();
            const char* const paths[] = {
                ":/root_ca/russian_trusted_root_ca.crt",
                ":/root_ca/ulo_root.crt",
                ":/root_ca/harica-ecc-rootca-2015.crt",
                ":/root_ca/harica-rsa-rootca-2015.crt",
                ":/root_ca/harica-tls-ecc-root-2021.crt",
                ":/root_ca/harica-tls-rsa-root-2021.crt",
                ":/root_ca/isrg-root-x1.crt",
                ":/root_ca/isrg-root-x2.crt",
            };
            QList<QSslCertificate> out;
            for (const char* path : paths) {
                QFile file(QString::fromLatin1(path));
                const auto found = file.open(QIODevice::ReadOnly) ? QSslCertificate::fromData(file.readAll(), QSsl::Pem) : QList<QSslCertificate>();
                out.push_back(found.isEmpty() ? QSslCertificate() : found.front());
            }
            return out;
        }();
        return certificates;
    }

    void add_certificate(X509_STORE* store, const QSslCertificate& certificate)
    {
        const QByteArray pem = certificate.toPem();
        BIO* bio = BIO_new_mem_buf(pem.constData(), int(pem.size()));
        if (X509* x509 = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
            X509_STORE_add_cert(store, x509);
            X509_free(x509);
        }
        BIO_free(bio);
    }

    void add_builtin_root_certificates(X509_STORE* store)
    {
        for (const auto& certificate : builtin_root_certificates())
            add_certificate(store, certificate);
    }

    X509_STORE* certificate_store(SSL_CTX* context)
    {
        X509_STORE* store = SSL_CTX_get_cert_store(context);
        if (!store) {
            store = X509_STORE_new();
            SSL_CTX_set_cert_store(context, store);
        }
        return store;
    }
}
