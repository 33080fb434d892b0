#pragma once
// Loopback HTTPS pieces for end-to-end tests and benchmarks: a certificate authority for
// target servers, a TLS HTTP/1.1 server, and an upstream HTTP proxy that answers CONNECT and
// makes the TLS connection to the target itself (as the GOST proxy program does).

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tls_proxy/netutil/conn.h"
#include "tls_proxy/tests/support/tcp_server.h"
#include "tls_proxy/tests/support/temp_dir.h"
#include "tls_proxy/tests/support/tls_helpers.h"
#include "tls_proxy/tunnix/http_message.h"

namespace tunnix::testing {

// A root and a leaf for "<name>" and "*.<name>", written as PEM files into a folder.
struct TargetPki {
    explicit TargetPki(const std::string& name = "example.test");
    TempDir dir;
    std::string caFile;    // the root certificate
    std::string certFile;  // the leaf certificate
    std::string keyFile;   // the leaf key
    tlsutil::X509Ptr cert;
    tlsutil::PKeyPtr key;
};

class TlsHttpServer {
public:
    // Writes the whole answer for one request to the connection.
    using Handler = std::function<void(const HttpHead& request, const std::string& body, netutil::Conn& out)>;
    TlsHttpServer(const TargetPki& pki, Handler handler);
    int port() const { return server_.port(); }
    int requests() const { return requests_.load(); }

    // An answer with the given body and status 200.
    static std::string Ok(const std::string& body);

private:
    void serve(const netutil::ConnPtr& conn);
    tlsutil::X509Ptr cert_;
    tlsutil::PKeyPtr key_;
    Handler handler_;
    std::atomic<int> requests_{0};
    TcpServer server_;
};

class BridgeProxy {
public:
    // Trusts the target servers' root in `caFile`; targets are reached on 127.0.0.1.
    explicit BridgeProxy(const std::string& caFile);
    int port() const { return server_.port(); }
    std::vector<std::string> heads();
    // Answers every CONNECT with this text instead of opening the tunnel.
    void refuseWith(const std::string& answer);

private:
    void serve(const netutil::ConnPtr& conn);
    SslCtxPtr ctx_;
    std::mutex mu_;
    std::vector<std::string> heads_;
    std::string refusal_;
    TcpServer server_;
};

// Copies both ways until one side ends, then closes both.
void Relay(const netutil::ConnPtr& a, const netutil::ConnPtr& b);

struct ProcessResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};
// Runs a program with its arguments and collects its output; it is killed after the timeout.
ProcessResult RunProcess(const std::vector<std::string>& argv, int timeoutSeconds = 30);

}  // namespace tunnix::testing
