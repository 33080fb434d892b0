#pragma once
// The intercepting TLS server: reads the client's ClientHello, issues a leaf for its server
// name from the proxy's root, and completes the handshake with that leaf.

#include <memory>
#include <string>
#include <utility>

#include "tls_proxy/netutil/conn.h"
#include "tls_proxy/tlsutil/certificates.h"
#include "tls_proxy/tlsutil/tls_conn.h"

namespace tunnix::tlsutil {

class MitMTLSServerInterface : public netutil::Conn {
public:
    // Returns the server name that the client asked for.
    virtual std::pair<std::string, Error> Handshake() = 0;
};

class MitMTLSServer : public MitMTLSServerInterface {
public:
    MitMTLSServer(netutil::ConnPtr conn, X509Ptr rootCert, PKeyPtr rootKey, CertificateFactoryPtr certFactory);

    std::pair<std::string, Error> Handshake() override;
    Error Close() override;

    netutil::IoResult Read(char* buf, size_t len) override;
    using Conn::Write;
    netutil::IoResult Write(const char* data, size_t len) override;
    std::string LocalAddr() const override;
    std::string RemoteAddr() const override;
    Error SetDeadline(netutil::Deadline d) override;
    Error SetReadDeadline(netutil::Deadline d) override;
    Error SetWriteDeadline(netutil::Deadline d) override;

private:
    netutil::Conn& active() const;

    std::shared_ptr<TlsConn> tls;
    netutil::ConnPtr conn;
    X509Ptr rootCert;
    PKeyPtr rootKey;
    CertificateFactoryPtr certFactory;
};

std::shared_ptr<MitMTLSServerInterface> NewMitMTLSServer(netutil::ConnPtr conn, X509Ptr rootCert, PKeyPtr rootKey,
                                                         CertificateFactoryPtr certFactory);

}  // namespace tunnix::tlsutil
