#pragma once
// Shared owners of OpenSSL objects and the text of OpenSSL's error queue.

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string>

#include "tls_proxy/base/error.h"

namespace tunnix::tlsutil {

using X509Ptr = std::shared_ptr<X509>;
using PKeyPtr = std::shared_ptr<EVP_PKEY>;

inline X509Ptr AdoptX509(X509* x) { return X509Ptr(x, X509_free); }
inline PKeyPtr AdoptPKey(EVP_PKEY* k) { return PKeyPtr(k, EVP_PKEY_free); }

// The thread's OpenSSL error queue as text (emptying it); `fallback` when it is empty.
std::string OpenSslErrors(const std::string& fallback = "unknown error");
inline Error OpenSslError(const std::string& fallback = "unknown error") {
    return Error::New(OpenSslErrors(fallback));
}

}  // namespace tunnix::tlsutil
