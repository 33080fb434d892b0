#pragma once
// TLS pieces for tests: client contexts that trust one root, a real ClientHello record, and
// certificate inspection.

#include <openssl/ssl.h>

#include <memory>
#include <string>
#include <vector>

#include "tls_proxy/tlsutil/openssl_types.h"

namespace tunnix::testing {

using SslCtxPtr = std::shared_ptr<SSL_CTX>;

// A client context that verifies the peer against the PEM file `caFile` only; with ALPN
// protocols when given (e.g. {"h2", "http/1.1"}).
SslCtxPtr ClientContext(const std::string& caFile, const std::vector<std::string>& alpn = {});

// The first record that an OpenSSL client sends for the server name (none when empty).
std::string ClientHelloRecord(const std::string& serverName);

std::string SubjectCommonName(X509* cert);
std::vector<std::string> DnsNames(X509* cert);
tlsutil::X509Ptr LoadCertificate(const std::string& pemPath);

}  // namespace tunnix::testing
