#include "tls_proxy/tlsutil/mitm_tls_server.h"

#include "tls_proxy/netutil/stream.h"
#include "tls_proxy/tlsutil/client_hello.h"

namespace tunnix::tlsutil {

MitMTLSServer::MitMTLSServer(netutil::ConnPtr conn, X509Ptr rootCert, PKeyPtr rootKey, CertificateFactoryPtr certFactory)
    : conn(std::move(conn)), rootCert(std::move(rootCert)), rootKey(std::move(rootKey)), certFactory(std::move(certFactory)) {}

std::shared_ptr<MitMTLSServerInterface> NewMitMTLSServer(netutil::ConnPtr conn, X509Ptr rootCert, PKeyPtr rootKey,
                                                         CertificateFactoryPtr certFactory) {
    return std::make_shared<MitMTLSServer>(std::move(conn), std::move(rootCert), std::move(rootKey),
                                           std::move(certFactory));
}

std::pair<std::string, Error> MitMTLSServer::Handshake() {
    auto [serverName, record, helloErr] = readClientHello(*conn);
    if (helloErr)
        return {{}, Errorf("failed to read ClientHello TLS Packet: %w, bytes '%s'", helloErr, bytesToHexString(record))};
    auto [leaf, leafKey, leafErr] = certFactory->GenerateLeafTLSCert(serverName, rootCert, rootKey);
    if (leafErr) return {{}, Errorf("failed to generate certificate for server name = '%s'. %w", serverName, leafErr)};
    auto [tlsCert, convertErr] = ConvertToTLSCertificate(leaf, leafKey);
    if (convertErr) return {{}, Errorf("failed to convert to tls cert: %w", convertErr)};
    auto replayed = std::make_shared<netutil::PrefixedConn>(conn, record);
    auto server = TlsConn::Server(replayed, tlsCert.Cert, tlsCert.Key);
    tls = server;
    if (Error e = server->Handshake()) return {{}, Errorf("failed tls handshake: %w", e)};
    return {serverName, {}};
}

Error MitMTLSServer::Close() {
    Error result;
    if (tls) result = tls->Close();
    Error connErr = conn->Close();
    // The TLS layer closes the connection below it; that second close is no failure.
    if (connErr && !(tls && connErr.Is(ErrorKind::Closed))) result = Error::Join(result, connErr);
    return result;
}

netutil::Conn& MitMTLSServer::active() const { return tls ? static_cast<netutil::Conn&>(*tls) : *conn; }

netutil::IoResult MitMTLSServer::Read(char* buf, size_t len) { return active().Read(buf, len); }
netutil::IoResult MitMTLSServer::Write(const char* data, size_t len) { return active().Write(data, len); }
std::string MitMTLSServer::LocalAddr() const { return conn->LocalAddr(); }
std::string MitMTLSServer::RemoteAddr() const { return conn->RemoteAddr(); }
Error MitMTLSServer::SetDeadline(netutil::Deadline d) { return active().SetDeadline(d); }
Error MitMTLSServer::SetReadDeadline(netutil::Deadline d) { return active().SetReadDeadline(d); }
Error MitMTLSServer::SetWriteDeadline(netutil::Deadline d) { return active().SetWriteDeadline(d); }

}  // namespace tunnix::tlsutil
