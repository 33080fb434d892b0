#pragma once

// The root certificates built into the program, trusted in addition to the system's roots by
// both TLS stacks of the client.

#include <QtCore/QList>
#include <QtNetwork/QSslCertificate>

typedef struct x509_store_st X509_STORE;
typedef struct ssl_ctx_st SSL_CTX;

namespace common
{
    // Eight certificates in their fixed order; one that the program lacks is a null certificate.
    QList<QSslCertificate> builtin_root_certificates();
    void add_builtin_root_certificates(X509_STORE* store);
    void add_certificate(X509_STORE* store, const QSslCertificate& certificate);
    // The context's store; a context without one gets a new empty store, which it owns.
    X509_STORE* certificate_store(SSL_CTX* context);
}
