#include "tls_proxy/tests/support/tls_helpers.h"

#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <cstdio>

namespace tunnix::testing {

SslCtxPtr ClientContext(const std::string& caFile, const std::vector<std::string>& alpn) {
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
    if (!caFile.empty()) SSL_CTX_load_verify_locations(ctx, caFile.c_str(), nullptr);
    if (!alpn.empty()) {
        std::string wire;
        for (const auto& p : alpn) {
            wire.push_back(static_cast<char>(p.size()));
            wire += p;
        }
        SSL_CTX_set_alpn_protos(ctx, reinterpret_cast<const unsigned char*>(wire.data()),
                                static_cast<unsigned>(wire.size()));
    }
    return SslCtxPtr(ctx, SSL_CTX_free);
}

std::string ClientHelloRecord(const std::string& serverName) {
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    SSL* ssl = SSL_new(ctx);
    BIO* rbio = BIO_new(BIO_s_mem());
    BIO* wbio = BIO_new(BIO_s_mem());
    SSL_set_bio(ssl, rbio, wbio);
    if (!serverName.empty()) SSL_set_tlsext_host_name(ssl, serverName.c_str());
    SSL_set_connect_state(ssl);
    SSL_do_handshake(ssl);
    std::string out(BIO_ctrl_pending(wbio), '\0');
    BIO_read(wbio, out.data(), static_cast<int>(out.size()));
    SSL_free(ssl);
    SSL_CTX_free(ctx);
    return out;
}

std::string SubjectCommonName(X509* cert) {
    char buf[256] = {};
    X509_NAME_get_text_by_NID(X509_get_subject_name(cert), NID_commonName, buf, sizeof buf);
    return buf;
}

std::vector<std::string> DnsNames(X509* cert) {
    std::vector<std::string> out;
    auto* names = static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(cert, NID_subject_alt_name, nullptr, nullptr));
    for (int i = 0; names && i < sk_GENERAL_NAME_num(names); ++i) {
        const GENERAL_NAME* gn = sk_GENERAL_NAME_value(names, i);
        if (gn->type == GEN_DNS)
            out.emplace_back(reinterpret_cast<const char*>(ASN1_STRING_get0_data(gn->d.dNSName)),
                             static_cast<size_t>(ASN1_STRING_length(gn->d.dNSName)));
    }
    GENERAL_NAMES_free(names);
    return out;
}

tlsutil::X509Ptr LoadCertificate(const std::string& pemPath) {
    FILE* f = std::fopen(pemPath.c_str(), "rb");
    if (!f) return nullptr;
    X509* x = PEM_read_X509(f, nullptr, nullptr, nullptr);
    std::fclose(f);
    return x ? tlsutil::AdoptX509(x) : nullptr;
}

}  // namespace tunnix::testing
