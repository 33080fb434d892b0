#include "core/http/ssl_verification.h"

#include "common/certificates/root_certificates.h"
#include "core/core_dispatcher.h"

#include <QtCore/QDateTime>
#include <QtCore/QDebug>
#include <QtNetwork/QSslCertificate>

#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

namespace core
{
    namespace
    {
        // "sn=...; issuer=...; valid=yyyy-MM-dd..yyyy-MM-dd" for a certificate.
        QString describe_certificate(X509* certificate)
        {
            const int size = i2d_X509(certificate, nullptr);
            if (size <= 0)
                return QStringLiteral("invalid certificate");
            QByteArray der(size, '\0');
            auto* out = reinterpret_cast<unsigned char*>(der.data());
            i2d_X509(certificate, &out);
            const QSslCertificate qt(der, QSsl::Der);
            if (qt.isNull())
                return QStringLiteral("invalid certificate");
            return QStringLiteral("sn=\"%1\"; issuer=\"%2\"; valid=\"%3..%4\"")
                .arg(QString::fromLatin1(qt.serialNumber()), qt.issuerDisplayName(), qt.effectiveDate().toString(QStringLiteral("yyyy-MM-dd")),
                     qt.expiryDate().toString(QStringLiteral("yyyy-MM-dd")));
        }
    }

    void add_system_root_certificates(X509_STORE* store, bool log)
    {
        // The system's roots are what OpenSSL's default locations hold (SSL_CERT_FILE and
        // SSL_CERT_DIR override them). Expired ones are left out, as on the other platforms.
        X509_STORE* system = X509_STORE_new();
        if (!system || X509_STORE_set_default_paths(system) != 1) {
            if (log)
                qWarning() << "failed to open the system trust store";
            X509_STORE_free(system);
            return;
        }
        // A directory of hashed certificates is only searched on demand; load the file part.
        STACK_OF(X509_OBJECT)* objects = X509_STORE_get0_objects(system);
        int count = 0;
        for (int i = 0; i < sk_X509_OBJECT_num(objects); ++i) {
            X509* certificate = X509_OBJECT_get0_X509(sk_X509_OBJECT_value(objects, i));
            if (!certificate)
                continue;
            if (X509_cmp_current_time(X509_get0_notBefore(certificate)) > 0 || X509_cmp_current_time(X509_get0_notAfter(certificate)) < 0) {
                if (log)
                    qInfo().noquote() << QStringLiteral("skip expired certificate [%1]").arg(describe_certificate(certificate));
                continue;
            }
            X509_STORE_add_cert(store, certificate);
            ++count;
            if (log)
                qInfo().noquote() << QStringLiteral("use certificate [%1]").arg(describe_certificate(certificate));
        }
        if (log)
            qInfo().noquote() << QStringLiteral("use %1 certs from system store").arg(count);
        X509_STORE_free(system);
    }

    CURLcode ssl_ctx_function(CURL*, void* ssl_ctx, void* data)
    {
        X509_STORE* store = common::certificate_store(static_cast<SSL_CTX*>(ssl_ctx));
        add_system_root_certificates(store, false);
        common::add_builtin_root_certificates(store);
        if (const auto* extra = static_cast<const QSslCertificate*>(data); extra && !extra->isNull())
            common::add_certificate(store, *extra);
        X509_STORE_set_verify_cb(store, &ssl_verify_callback);
        return CURLE_OK;
    }

    int ssl_verify_callback(int preverify_ok, X509_STORE_CTX* context)
    {
        if (preverify_ok)
            return preverify_ok;
        const int error = X509_STORE_CTX_get_error(context);
        if (error != X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN && error != X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY)
            return preverify_ok;
        X509* certificate = X509_STORE_CTX_get_current_cert(context);
        if (!certificate)
            return preverify_ok;
        if (g_core)
            qWarning().noquote() << QStringLiteral("%1 for [%2]")
                                        .arg(QLatin1String(error == X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN ? "self signed cert in chain" : "unable to get issuer cert locally"),
                                             describe_certificate(certificate));
        return preverify_ok;
    }

    void log_system_root_certificates()
    {
        X509_STORE* store = X509_STORE_new();
        add_system_root_certificates(store, true);
        X509_STORE_free(store);
    }
}
