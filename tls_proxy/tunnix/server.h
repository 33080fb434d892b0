#pragma once
// The proxy server: a listener on the loopback interface, its accept loop and stop watcher,
// and the handling of each connection (CONNECT, TLS termination, passthrough or interception).

#include <functional>
#include <string>

#include "tls_proxy/channel/latest_value_channel.h"
#include "tls_proxy/logger/logger.h"
#include "tls_proxy/netutil/conn.h"
#include "tls_proxy/tlsutil/certificates.h"
#include "tls_proxy/tunnix/replace_map.h"

namespace re2 {
class RE2;
}

namespace tunnix {

// Process-wide: the stop request that both stops set and a server's stop watcher takes, and
// the confirmation that a server ended (true for 100 ms after the end of its accept loop).
channel::LatestValueChannel& stopRequest();
channel::LatestValueChannel& serverStopped();

// "^CONNECT\s+([^:\s]+)(?::(\d+))?\s+HTTP/1\.\d": group 1 the host, group 2 the port.
const re2::RE2& ConnectPattern();

using ReadyCallback = std::function<void()>;

bool StartTunnixServerWithCertFile(const std::string& certPath, const std::string& keyPath, int port,
                                   const std::string& upstreamHost, int upstreamPort, const std::string& cacheDir,
                                   ReplaceMap replacements);
void StartTunnixServerWithCertData(const std::string& certPem, const std::string& keyPem, int port,
                                   const std::string& upstreamHost, int upstreamPort, const std::string& cacheDir,
                                   ReplaceMap replacements, ReadyCallback ready);

// Asks the running server to stop and returns at once.
void StopTunnixServer();
// Asks the running server to stop and waits for it at most 100 ms.
void StopTunnixServerSync();

void handleConnection(netutil::ConnPtr conn, tlsutil::X509Ptr rootCert, tlsutil::PKeyPtr rootKey,
                      tlsutil::CertificateFactoryPtr factory, const std::string& upstreamHost, int upstreamPort,
                      const ReplaceMap& replacements, uint64_t connectionId);

// Copies bytes from src to dst until src ends or a read or write fails.
void wrappedUniversalCopy(netutil::ConnPtr dst, netutil::ConnPtr src, const std::string& direction,
                          const logger::Record& log);

void GenerateRootTLSCert(int bits, const std::string& certPath, const std::string& keyPath,
                         const std::string& commonName);

}  // namespace tunnix
