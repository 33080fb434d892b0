#include "tls_proxy/tests/support/https_fixtures.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "tls_proxy/netutil/stream.h"
#include "tls_proxy/tlsutil/certificates.h"
#include "tls_proxy/tlsutil/tls_conn.h"

namespace tunnix::testing {

TargetPki::TargetPki(const std::string& name) {
    tlsutil::DefaultCertificateFactory factory;
    caFile = dir.file("target-ca.pem");
    std::string caKey = dir.file("target-ca.key");
    if (Error e = factory.GenerateRootTLSCert(2048, caFile, caKey, "Target CA")) throw std::runtime_error(e.text());
    auto [rootCert, rootKey, loadErr] = factory.LoadFromFile(caFile, caKey);
    if (loadErr) throw std::runtime_error(loadErr.text());
    auto [leaf, leafKey, leafErr] = factory.GenerateLeafTLSCert(name, rootCert, rootKey);
    if (leafErr) throw std::runtime_error(leafErr.text());
    cert = leaf;
    key = leafKey;
    certFile = dir.write("target.pem", tlsutil::CertificateToPem(leaf));
    keyFile = dir.write("target.key", tlsutil::PrivateKeyToPem(leafKey));
}

std::string TlsHttpServer::Ok(const std::string& body) {
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

TlsHttpServer::TlsHttpServer(const TargetPki& pki, Handler handler)
    : cert_(pki.cert), key_(pki.key), handler_(std::move(handler)), server_([this](netutil::ConnPtr c) { serve(c); }) {}

void TlsHttpServer::serve(const netutil::ConnPtr& conn) {
    auto tls = tlsutil::TlsConn::Server(conn, cert_, key_);
    if (tls->Handshake()) return;
    HttpMessageReader reader(*tls, HttpMessageReader::Kind::Request);
    for (;;) {
        if (reader.ReadHead() || reader.ReadBody()) break;
        std::string raw = reader.TakeRaw();
        std::string body = raw.substr(std::min(raw.size(), raw.find("\r\n\r\n") + 4));
        ++requests_;
        handler_(reader.Head(), body, *tls);
        if (!reader.Head().keepAlive) break;
    }
    tls->Close();
}

BridgeProxy::BridgeProxy(const std::string& caFile)
    : ctx_(ClientContext(caFile)), server_([this](netutil::ConnPtr c) { serve(c); }) {}

std::vector<std::string> BridgeProxy::heads() {
    std::lock_guard lock(mu_);
    return heads_;
}

void BridgeProxy::refuseWith(const std::string& answer) {
    std::lock_guard lock(mu_);
    refusal_ = answer;
}

void BridgeProxy::serve(const netutil::ConnPtr& conn) {
    auto [head, err] = netutil::ReadUntilDoubleCRLF(*conn);
    if (err) return;
    std::string refusal;
    {
        std::lock_guard lock(mu_);
        heads_.push_back(head);
        refusal = refusal_;
    }
    if (!refusal.empty()) {
        conn->Write(refusal);
        conn->Close();
        return;
    }
    // "CONNECT host:port HTTP/1.1"
    size_t hostAt = head.find(' ') + 1;
    std::string target = head.substr(hostAt, head.find(' ', hostAt) - hostAt);
    size_t colon = target.rfind(':');
    if (colon == std::string::npos) {
        conn->Close();
        return;
    }
    std::string host = target.substr(0, colon);
    int port = std::atoi(target.c_str() + colon + 1);
    auto [dialed, dialErr] = netutil::Dial("127.0.0.1", port);
    if (dialErr) {
        conn->Write("HTTP/1.1 502 Bad Gateway\r\nConnection: close\r\n\r\n");
        conn->Close();
        return;
    }
    auto tls = tlsutil::TlsConn::Client(dialed, ctx_.get(), host);
    if (tls->Handshake()) {
        conn->Write("HTTP/1.1 590 SSL handshake failed\r\nConnection: close\r\n\r\n");
        conn->Close();
        return;
    }
    conn->Write("HTTP/1.1 200 OK Connection Established\r\n\r\n");
    Relay(conn, tls);
}

void Relay(const netutil::ConnPtr& a, const netutil::ConnPtr& b) {
    auto copy = [](const netutil::ConnPtr& from, const netutil::ConnPtr& to) {
        std::vector<char> buf(64 * 1024);
        for (;;) {
            auto r = from->Read(buf.data(), buf.size());
            if (r.n > 0 && to->Write(buf.data(), r.n).err) break;
            if (r.err) break;
        }
        from->Close();
        to->Close();
    };
    std::thread other([&] { copy(b, a); });
    copy(a, b);
    other.join();
}

ProcessResult RunProcess(const std::vector<std::string>& argv, int timeoutSeconds) {
    TempDir dir;
    std::string outPath = dir.file("out"), errPath = dir.file("err");
    pid_t pid = ::fork();
    if (pid == 0) {
        int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(out, 1);
        ::dup2(err, 2);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    ProcessResult result;
    int status = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    for (;;) {
        pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = ReadFile(outPath);
    result.err = ReadFile(errPath);
    return result;
}

}  // namespace tunnix::testing
