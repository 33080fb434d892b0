#pragma once
// The tunnel to the upstream HTTP proxy: opened at once (direct passthrough mode) or on the
// first write (interception mode, where the proxy answers the client itself first).

#include <condition_variable>
#include <mutex>
#include <string>
#include <tuple>

#include "tls_proxy/logger/logger.h"
#include "tls_proxy/netutil/conn.h"

namespace tunnix::netutil {

// The answer given to the client for an on-demand tunnel.
inline constexpr const char* kOnDemandAnswer = "HTTP/1.1 200 OK Connection Established\r\n\r\n";

// Sends the CONNECT head unchanged and returns the connection with the upstream's answer head.
std::tuple<ConnPtr, std::string, Error> ConnectUpstreamProxy(const std::string& host, int port,
                                                            const std::string& connectHead);

// A wait group whose count stays between 0 and its limit.
class limitedWaitGroup {
public:
    explicit limitedWaitGroup(int limit) : limit_(limit) {}
    void increment();
    void Done();
    void Add(int delta);
    void Wait();
    int value() const;

private:
    mutable std::mutex mu_;
    std::condition_variable cv_;
    int limit_;
    int value_ = 0;
};

class OnDemandConn : public Conn {
public:
    OnDemandConn(std::string host, int port, std::string connectRequest, logger::Record log);

    IoResult Read(char* buf, size_t len) override;
    using Conn::Write;
    IoResult Write(const char* data, size_t len) override;
    Error Close() override;
    std::string LocalAddr() const override;
    std::string RemoteAddr() const override;
    Error SetDeadline(Deadline deadline) override;
    Error SetReadDeadline(Deadline deadline) override;
    Error SetWriteDeadline(Deadline deadline) override;

private:
    std::pair<ConnPtr, Error> connect();
    // Drops the upstream that failed (when it is still the current one) and makes reads wait
    // for the next write.
    void resetUpstream(const Error& cause, const ConnPtr& failed);
    void resetUpstreamLocked(const Error& cause);
    enum class Which { Both, Read, Write };
    Error setDeadline(Which which, Deadline value);

    const std::string Host;
    const int Port;
    const std::string ConnectRequest;
    const logger::Record log;

    mutable std::mutex mu;
    ConnPtr upstream;
    bool closed = false;
    bool writeHappened = false;
    Deadline deadline;
    Deadline readDeadline;
    Deadline writeDeadline;
    limitedWaitGroup httpRequestWaiter{1};
};

std::shared_ptr<OnDemandConn> NewOnDemandConn(const std::string& host, int port,
                                              const std::string& connectHead, const logger::Record& log);

// Returns an on-demand tunnel and the answer for the client; opens nothing yet.
std::tuple<ConnPtr, std::string, Error> ConnectOnDemandUpstreamProxy(const std::string& host, int port,
                                                                    const std::string& connectHead,
                                                                    const logger::Record& log);

}  // namespace tunnix::netutil
