#pragma once
// Byte streams of the proxy library: the connection interface that TCP sockets, TLS layers
// and the adapters share, with deadlines, and the TCP listener and dialer.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "tls_proxy/base/error.h"

namespace tunnix::netutil {

struct IoResult {
    size_t n = 0;
    Error err;
};

class Reader {
public:
    virtual ~Reader() = default;
    // Reads at least one byte, or fails; the end of the stream is an EndOfStream error.
    virtual IoResult Read(char* buf, size_t len) = 0;
};

using Deadline = std::optional<std::chrono::steady_clock::time_point>;

class Conn : public Reader {
public:
    // Writes all bytes or fails.
    virtual IoResult Write(const char* data, size_t len) = 0;
    virtual Error Close() = 0;
    virtual std::string LocalAddr() const = 0;
    virtual std::string RemoteAddr() const = 0;
    virtual Error SetDeadline(Deadline deadline) = 0;
    virtual Error SetReadDeadline(Deadline deadline) = 0;
    virtual Error SetWriteDeadline(Deadline deadline) = 0;

    IoResult Write(const std::string& data) { return Write(data.data(), data.size()); }
};

using ConnPtr = std::shared_ptr<Conn>;

// Reads exactly len bytes.
Error ReadFull(Reader& reader, char* buf, size_t len);

// A connected stream socket. Close shuts the socket down, which wakes blocked reads and
// writes on other threads; the descriptor itself is released with the object.
class SocketConn : public Conn {
public:
    explicit SocketConn(int fd);
    ~SocketConn() override;
    SocketConn(const SocketConn&) = delete;
    SocketConn& operator=(const SocketConn&) = delete;

    IoResult Read(char* buf, size_t len) override;
    using Conn::Write;
    IoResult Write(const char* data, size_t len) override;
    Error Close() override;
    std::string LocalAddr() const override;
    std::string RemoteAddr() const override;
    Error SetDeadline(Deadline deadline) override;
    Error SetReadDeadline(Deadline deadline) override;
    Error SetWriteDeadline(Deadline deadline) override;

    // Ends the sending direction only; the peer reads the end of the stream.
    Error CloseWrite();
    int fd() const { return fd_; }

private:
    Error waitReady(short events, const Deadline& deadline);
    int fd_;
    std::atomic<bool> closed_{false};
    mutable std::mutex deadlineMu_;
    Deadline readDeadline_;
    Deadline writeDeadline_;
};

// Opens a TCP connection to "host:port" (the first address that accepts).
std::pair<ConnPtr, Error> Dial(const std::string& host, int port);

class Listener {
public:
    ~Listener();
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    // Listens on the host's first address, IPv4 preferred; port 0 lets the system choose.
    static std::pair<std::unique_ptr<Listener>, Error> Listen(const std::string& host, int port);

    std::pair<ConnPtr, Error> Accept();
    // Makes a pending Accept fail; safe from any thread.
    Error Close();
    int Port() const { return port_; }

private:
    Listener(int fd, int port) : fd_(fd), port_(port) {}
    int fd_;
    int port_;
    std::atomic<bool> closed_{false};
};

std::string SocketErrorText(int err);

}  // namespace tunnix::netutil
