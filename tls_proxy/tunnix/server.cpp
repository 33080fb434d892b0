#include "tls_proxy/tunnix/server.h"

#include <re2/re2.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "tls_proxy/base/task.h"
#include "tls_proxy/netutil/stream.h"
#include "tls_proxy/netutil/upstream.h"
#include "tls_proxy/tlsutil/mitm_tls_server.h"
#include "tls_proxy/tunnix/interception.h"

namespace tunnix {

channel::LatestValueChannel& stopRequest() {
    static channel::LatestValueChannel channel;
    return channel;
}

channel::LatestValueChannel& serverStopped() {
    static channel::LatestValueChannel channel;
    return channel;
}

const re2::RE2& ConnectPattern() {
    static const re2::RE2 pattern(R"(^CONNECT\s+([^:\s]+)(?::(\d+))?\s+HTTP/1\.\d)");
    return pattern;
}

namespace {

constexpr std::chrono::milliseconds kAcceptBackoffMin{5};
constexpr std::chrono::milliseconds kAcceptBackoffMax{1000};
constexpr std::chrono::seconds kExhaustedLogInterval{5};

// Set up when the library is loaded.
[[maybe_unused]] const bool kInitialised = (stopRequest(), serverStopped(), ConnectPattern(), true);

struct ServerParams {
    std::shared_ptr<netutil::Listener> listener;
    tlsutil::CertificateFactoryPtr factory;
    tlsutil::X509Ptr rootCert;
    tlsutil::PKeyPtr rootKey;
    std::string upstreamHost;
    int upstreamPort = 0;
    ReplaceMap replacements;
    ReadyCallback ready;
};

void stopWatcher(std::shared_ptr<netutil::Listener> listener, std::shared_ptr<std::atomic<bool>> stopFlag,
                 std::shared_ptr<channel::Signal> stopped) {
    for (;;) {
        auto [requested, changed] = stopRequest().Get();
        if (requested) break;
        changed->Wait();
    }
    logger::ContextLogger().Info("Stopping TCP server");
    *stopFlag = true;
    stopped->Release();
    listener->Close();
    stopRequest().Reset();
}

void startTunnixServer(std::shared_ptr<ServerParams> params) {
    logger::Record log = logger::ContextLogger();
    log.With("port", params->listener->Port()).Info("Started tcp server");
    auto stopFlag = std::make_shared<std::atomic<bool>>(false);
    auto stopped = std::make_shared<channel::Signal>();
    Go([listener = params->listener, stopFlag, stopped] { stopWatcher(listener, stopFlag, stopped); });
    uint64_t connectionCounter = 0;
    if (params->ready) params->ready();
    // Out of descriptors, a waiting connection stays in the backlog and accept fails again at
    // once: the loop waits, longer each time, and logs once per interval.
    std::chrono::milliseconds backoff{0};
    bool exhaustedLogged = false;
    std::chrono::steady_clock::time_point lastExhaustedLog{};
    uint64_t failedSinceLog = 0;
    for (;;) {
        auto accepted = params->listener->Accept();
        if (accepted.second) {
            // A stop closes the listener: that ends the loop and is no failure.
            if (*stopFlag) break;
            if (!accepted.second.Is(ErrorKind::Exhausted)) {
                log.With("error", accepted.second).Error("failed to accept connection");
                continue;
            }
            backoff = std::clamp(backoff * 2, kAcceptBackoffMin, kAcceptBackoffMax);
            ++failedSinceLog;
            const auto now = std::chrono::steady_clock::now();
            if (!exhaustedLogged || now - lastExhaustedLog >= kExhaustedLogInterval) {
                log.With("error", accepted.second)
                    .With("failedAccepts", failedSinceLog)
                    .With("retryInMs", static_cast<int64_t>(backoff.count()))
                    .Error("failed to accept connection, out of file descriptors; waiting");
                exhaustedLogged = true;
                lastExhaustedLog = now;
                failedSinceLog = 0;
            }
            stopped->WaitFor(backoff);
            continue;
        }
        if (backoff.count() > 0) {
            log.Info("Accepting connections again");
            backoff = std::chrono::milliseconds{0};
            exhaustedLogged = false;
            failedSinceLog = 0;
        }
        uint64_t id = connectionCounter++;
        Go([conn = accepted.first, params, id] {
            handleConnection(conn, params->rootCert, params->rootKey, params->factory, params->upstreamHost,
                             params->upstreamPort, params->replacements, id);
        });
    }
    serverStopped().Set(true);
    Go([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        serverStopped().Reset();
    });
    params->listener->Close();
    params->listener.reset();
}

bool startWith(tlsutil::CertResult rootPair, tlsutil::CertificateFactoryPtr factory, int port,
               const std::string& upstreamHost, int upstreamPort, ReplaceMap replacements, ReadyCallback ready) {
    logger::Record log = logger::ContextLogger();
    auto [rootCert, rootKey, loadErr] = std::move(rootPair);
    if (loadErr) {
        log.Error(Format("failed to load root cert and key: %v\n", loadErr));
        return false;
    }
    auto [listener, listenErr] = netutil::Listener::Listen("localhost", port);
    if (listenErr) {
        log.Error(Format("Failed to listen port: %v\n", listenErr));
        return false;
    }
    auto params = std::make_shared<ServerParams>();
    params->listener = std::move(listener);
    params->factory = std::move(factory);
    params->rootCert = rootCert;
    params->rootKey = rootKey;
    params->upstreamHost = upstreamHost;
    params->upstreamPort = upstreamPort;
    params->replacements = std::move(replacements);
    params->ready = std::move(ready);
    Go([params] { startTunnixServer(params); });
    return true;
}

tlsutil::CertificateFactoryPtr MakeFactory(const std::string& cacheDir) {
    return tlsutil::NewCachingCertificateFactory(cacheDir, std::make_shared<tlsutil::DefaultCertificateFactory>());
}

// Runs the closing steps of a connection, innermost first, when it ends.
class Closers {
public:
    ~Closers() {
        for (auto it = steps_.rbegin(); it != steps_.rend(); ++it) (*it)();
    }
    void add(std::function<void()> step) { steps_.push_back(std::move(step)); }

private:
    std::vector<std::function<void()>> steps_;
};

}  // namespace

bool StartTunnixServerWithCertFile(const std::string& certPath, const std::string& keyPath, int port,
                                   const std::string& upstreamHost, int upstreamPort, const std::string& cacheDir,
                                   ReplaceMap replacements) {
    auto factory = MakeFactory(cacheDir);
    return startWith(factory->LoadFromFile(certPath, keyPath), factory, port, upstreamHost, upstreamPort,
                     std::move(replacements), nullptr);
}

void StartTunnixServerWithCertData(const std::string& certPem, const std::string& keyPem, int port,
                                   const std::string& upstreamHost, int upstreamPort, const std::string& cacheDir,
                                   ReplaceMap replacements, ReadyCallback ready) {
    auto factory = MakeFactory(cacheDir);
    startWith(factory->ParseCertificateAndKey(certPem, keyPem), factory, port, upstreamHost, upstreamPort,
              std::move(replacements), std::move(ready));
}

void StopTunnixServer() { stopRequest().Set(true); }

void StopTunnixServerSync() {
    logger::Record log = logger::ContextLogger();
    auto [stopped, changed] = serverStopped().Get();
    if (stopped) {
        log.Info("Tunnix server already stopped");
        return;
    }
    stopRequest().Set(true);
    if (!changed->WaitFor(std::chrono::milliseconds(100))) {
        log.Warning("Timeout waiting for server to stop");
        // No request is left behind for a later server.
        stopRequest().Reset();
        return;
    }
    if (serverStopped().Get().first) log.Info("Tunnix server stopped");
}

void wrappedUniversalCopy(netutil::ConnPtr dst, netutil::ConnPtr src, const std::string& direction,
                          const logger::Record& log) {
    std::vector<char> buf(64 * 1024);
    uint64_t written = 0;
    Error failure;
    for (;;) {
        netutil::IoResult r = src->Read(buf.data(), buf.size());
        if (r.n > 0) {
            netutil::IoResult w = dst->Write(buf.data(), r.n);
            written += w.n;
            if (w.err) {
                failure = w.err;
                break;
            }
        }
        if (r.err) {
            if (!r.err.Is(ErrorKind::EndOfStream)) failure = r.err;
            break;
        }
    }
    log.With("written", written)
        .With("direction", direction)
        .With("error", failure ? failure.text() : std::string())
        .Info("Copy finished");
}

void handleConnection(netutil::ConnPtr conn, tlsutil::X509Ptr rootCert, tlsutil::PKeyPtr rootKey,
                      tlsutil::CertificateFactoryPtr factory, const std::string& upstreamHost, int upstreamPort,
                      const ReplaceMap& replacements, uint64_t connectionId) {
    logger::Record log = logger::ContextLogger().With("clientAddress", conn->RemoteAddr()).With("connectionId", connectionId);
    Closers closers;
    closers.add([conn] { conn->Close(); });
    log.Info("New connection accepted");
    // Terminates the client's TLS over a stream with a leaf for the name it asks for; the
    // layer closes with the connection. None when the handshake fails.
    auto terminateTls = [&](const netutil::ConnPtr& stream, const char* failure) -> netutil::ConnPtr {
        auto server = tlsutil::NewMitMTLSServer(stream, rootCert, rootKey, factory);
        closers.add([server] { server->Close(); });
        if (Error e = server->Handshake().second) {
            log.With("error", e).Error(failure);
            return nullptr;
        }
        return server;
    };

    std::string prefix(7, '\0');
    if (Error e = netutil::ReadFull(*conn, prefix.data(), prefix.size())) {
        log.With("error", e).Error("Failed to read prefix from accepted connection");
        return;
    }
    auto prefixed = std::make_shared<netutil::PrefixedConn>(conn, prefix);
    netutil::ConnPtr clientStream;
    if (prefix == "CONNECT") {
        log.Info("Non HTTPS prefix discovered. HTTP proxy mode");
        clientStream = prefixed;
    } else {
        log.Info("Trying SSL handshake on input connection");
        clientStream = terminateTls(prefixed, "Failed to perform Handshake()");
        if (!clientStream) return;
        log.Info("Handshake finished");
    }

    auto [head, headErr] = netutil::ReadUntilDoubleCRLF(*clientStream);
    if (headErr) {
        log.With("error", headErr).Error("Failed to read proxy request");
        return;
    }
    log.With("request", netutil::MaskCredentials(head)).Info("Proxy request");
    std::string host;
    if (!re2::RE2::PartialMatch(head, ConnectPattern(), &host)) {
        log.Error("Invalid request. Cannot extract domain and port");
        return;
    }
    log = log.With("domain", host);

    DomainEntryPtr entry = GetReplacementsForDomain(replacements, host);
    netutil::ConnPtr upstream;
    std::string answer;
    Error upstreamErr;
    if (entry) {
        log.Info("Requests interception mode");
        std::tie(upstream, answer, upstreamErr) = netutil::ConnectOnDemandUpstreamProxy(upstreamHost, upstreamPort, head, log);
    } else {
        log.Info("Direct passthrough mode");
        std::tie(upstream, answer, upstreamErr) = netutil::ConnectUpstreamProxy(upstreamHost, upstreamPort, head);
    }
    if (upstreamErr) {
        log.With("error", upstreamErr).Error("Failed to establish connection with upstream");
        return;
    }
    closers.add([upstream] { upstream->Close(); });

    netutil::IoResult written = clientStream->Write(answer);
    if (written.err || written.n != answer.size()) {
        log.With("error", written.err ? written.err : Error::New("short write")).Error("Failed to write proxy response");
        return;
    }
    if (answer.rfind("HTTP/1.1 200", 0) != 0) {
        log.With("response", netutil::MaskCredentials(answer)).Error("Invalid proxy response. Dropping connection");
        return;
    }

    log.Info("Enabling internal TLS proxy");
    netutil::ConnPtr inner = terminateTls(clientStream, "Failed to perform internal TLS Handshake");
    if (!inner) return;
    log.Info("Internal TLS Handshake finished. Linking connections");

    if (entry) {
        RunInterception(inner, upstream, entry, log);
        log.Info("Interception mode stopped");
        return;
    }
    auto firstDone = std::make_shared<channel::Signal>();
    Go([inner, upstream, log, firstDone] {
        wrappedUniversalCopy(inner, upstream, "server->client", log);
        firstDone->Release();
    });
    Go([inner, upstream, log, firstDone] {
        wrappedUniversalCopy(upstream, inner, "client->server", log);
        firstDone->Release();
    });
    firstDone->Wait();
    log.Info("Passthrough mode stopped");
}

void GenerateRootTLSCert(int bits, const std::string& certPath, const std::string& keyPath,
                         const std::string& commonName) {
    tlsutil::DefaultCertificateFactory factory;
    if (Error e = factory.GenerateRootTLSCert(bits, certPath, keyPath, commonName))
        logger::ContextLogger().Error(Format("failed to create cert factory: %v", e));
}

}  // namespace tunnix
