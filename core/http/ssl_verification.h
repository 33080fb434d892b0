#pragma once

// The trust store of every TLS connection of the transport: the system's root certificates,
// the roots built into the program and, for a request through the GOST proxy, that proxy's
// root; and a verify callback that names the certificates it could not chain.

#include <curl/curl.h>

#include <string>

typedef struct x509_store_st X509_STORE;
typedef struct x509_store_ctx_st X509_STORE_CTX;

namespace core
{
    // libcurl's SSL context callback; `data` is a QSslCertificate to trust in addition, or null.
    CURLcode ssl_ctx_function(CURL* handle, void* ssl_ctx, void* data);
    int ssl_verify_callback(int preverify_ok, X509_STORE_CTX* context);
    // Adds the system's time-valid root certificates (OpenSSL's default trust store).
    void add_system_root_certificates(X509_STORE* store, bool log);
    void log_system_root_certificates();
}
