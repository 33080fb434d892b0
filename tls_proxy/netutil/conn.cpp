#include "tls_proxy/netutil/conn.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace tunnix::netutil {
namespace {

Error ClosedError() { return Error::New("use of closed network connection", ErrorKind::Closed); }

std::string AddressText(const sockaddr_storage& ss) {
    char host[INET6_ADDRSTRLEN] = {};
    int port = 0;
    if (ss.ss_family == AF_INET) {
        auto* in = reinterpret_cast<const sockaddr_in*>(&ss);
        inet_ntop(AF_INET, &in->sin_addr, host, sizeof host);
        port = ntohs(in->sin_port);
        return std::string(host) + ":" + std::to_string(port);
    }
    if (ss.ss_family == AF_INET6) {
        auto* in6 = reinterpret_cast<const sockaddr_in6*>(&ss);
        inet_ntop(AF_INET6, &in6->sin6_addr, host, sizeof host);
        port = ntohs(in6->sin6_port);
        return "[" + std::string(host) + "]:" + std::to_string(port);
    }
    return "local";
}

}  // namespace

std::string SocketErrorText(int err) { return std::strerror(err); }

Error ReadFull(Reader& reader, char* buf, size_t len) {
    size_t got = 0;
    while (got < len) {
        IoResult r = reader.Read(buf + got, len - got);
        got += r.n;
        if (r.err) {
            if (got > 0 && got < len && r.err.Is(ErrorKind::EndOfStream))
                return Error::Wrap("unexpected EOF", r.err);
            return r.err;
        }
    }
    return {};
}

SocketConn::SocketConn(int fd) : fd_(fd) {}

SocketConn::~SocketConn() { ::close(fd_); }

Error SocketConn::waitReady(short events, const Deadline& deadline) {
    if (!deadline) return {};
    for (;;) {
        auto now = std::chrono::steady_clock::now();
        if (now >= *deadline) return Error::New("i/o timeout", ErrorKind::Timeout);
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - now).count() + 1;
        pollfd p{fd_, events, 0};
        int rc = ::poll(&p, 1, static_cast<int>(ms));
        if (rc > 0) return {};
        if (rc < 0 && errno != EINTR) return Error::New(SocketErrorText(errno));
    }
}

IoResult SocketConn::Read(char* buf, size_t len) {
    if (closed_) return {0, ClosedError()};
    Deadline deadline;
    {
        std::lock_guard lock(deadlineMu_);
        deadline = readDeadline_;
    }
    // With a deadline the socket is only read when ready, so no call blocks past it.
    const int flags = deadline ? MSG_DONTWAIT : 0;
    for (;;) {
        if (Error e = waitReady(POLLIN, deadline)) return {0, e};
        ssize_t n = ::recv(fd_, buf, len, flags);
        if (n > 0) return {static_cast<size_t>(n), {}};
        if (n == 0) return {0, closed_ ? ClosedError() : Error::EndOfStream()};
        if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
        if (closed_) return {0, ClosedError()};
        return {0, Error::New("read: " + SocketErrorText(errno))};
    }
}

IoResult SocketConn::Write(const char* data, size_t len) {
    size_t sent = 0;
    Deadline deadline;
    {
        std::lock_guard lock(deadlineMu_);
        deadline = writeDeadline_;
    }
    const int flags = MSG_NOSIGNAL | (deadline ? MSG_DONTWAIT : 0);
    while (sent < len) {
        if (closed_) return {sent, ClosedError()};
        if (Error e = waitReady(POLLOUT, deadline)) return {sent, e};
        ssize_t n = ::send(fd_, data + sent, len - sent, flags);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        if (closed_) return {sent, ClosedError()};
        return {sent, Error::New("write: " + SocketErrorText(errno))};
    }
    return {sent, {}};
}

Error SocketConn::Close() {
    if (closed_.exchange(true)) return ClosedError();
    ::shutdown(fd_, SHUT_RDWR);
    return {};
}

Error SocketConn::CloseWrite() {
    if (::shutdown(fd_, SHUT_WR) != 0) return Error::New("shutdown: " + SocketErrorText(errno));
    return {};
}

std::string SocketConn::LocalAddr() const {
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&ss), &len) != 0) return {};
    return AddressText(ss);
}

std::string SocketConn::RemoteAddr() const {
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    if (::getpeername(fd_, reinterpret_cast<sockaddr*>(&ss), &len) != 0) return {};
    return AddressText(ss);
}

Error SocketConn::SetDeadline(Deadline deadline) {
    std::lock_guard lock(deadlineMu_);
    readDeadline_ = writeDeadline_ = deadline;
    return {};
}

Error SocketConn::SetReadDeadline(Deadline deadline) {
    std::lock_guard lock(deadlineMu_);
    readDeadline_ = deadline;
    return {};
}

Error SocketConn::SetWriteDeadline(Deadline deadline) {
    std::lock_guard lock(deadlineMu_);
    writeDeadline_ = deadline;
    return {};
}

namespace {

struct AddrInfoList {
    addrinfo* list = nullptr;
    ~AddrInfoList() { if (list) freeaddrinfo(list); }
};

Error Resolve(const std::string& host, int port, bool passive, AddrInfoList& out) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    if (passive) hints.ai_flags = AI_PASSIVE;
    std::string service = std::to_string(port);
    int rc = getaddrinfo(host.empty() ? nullptr : host.c_str(), service.c_str(), &hints, &out.list);
    if (rc != 0) return Error::New("lookup " + host + ": " + gai_strerror(rc));
    return {};
}

}  // namespace

std::pair<ConnPtr, Error> Dial(const std::string& host, int port) {
    std::string address = host + ":" + std::to_string(port);
    AddrInfoList addrs;
    if (Error e = Resolve(host, port, false, addrs)) return {nullptr, Error::Wrap("dial tcp " + address + ": " + e.text(), e)};
    int lastErr = ECONNREFUSED;
    for (addrinfo* ai = addrs.list; ai; ai = ai->ai_next) {
        int fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
        if (fd < 0) {
            lastErr = errno;
            continue;
        }
        int rc;
        do {
            rc = ::connect(fd, ai->ai_addr, ai->ai_addrlen);
        } while (rc != 0 && errno == EINTR);
        if (rc == 0) {
            int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            return {std::make_shared<SocketConn>(fd), {}};
        }
        lastErr = errno;
        ::close(fd);
    }
    return {nullptr, Error::New("dial tcp " + address + ": connect: " + SocketErrorText(lastErr))};
}

Listener::~Listener() { ::close(fd_); }

std::pair<std::unique_ptr<Listener>, Error> Listener::Listen(const std::string& host, int port) {
    std::string address = host + ":" + std::to_string(port);
    // The port field of an address holds 16 bits: a larger number would wrap to another port.
    if (port < 0 || port > 65535) return {nullptr, Error::New("listen tcp " + address + ": invalid port " + std::to_string(port))};
    AddrInfoList addrs;
    if (Error e = Resolve(host, port, true, addrs)) return {nullptr, Error::Wrap("listen tcp " + address + ": " + e.text(), e)};
    std::vector<addrinfo*> ordered;
    for (addrinfo* ai = addrs.list; ai; ai = ai->ai_next)
        if (ai->ai_family == AF_INET) ordered.push_back(ai);
    for (addrinfo* ai = addrs.list; ai; ai = ai->ai_next)
        if (ai->ai_family != AF_INET) ordered.push_back(ai);
    if (ordered.empty()) return {nullptr, Error::New("listen tcp " + address + ": no address")};
    addrinfo* ai = ordered.front();
    int fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
    if (fd < 0) return {nullptr, Error::New("listen tcp " + address + ": socket: " + SocketErrorText(errno))};
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(fd, ai->ai_addr, ai->ai_addrlen) != 0 || ::listen(fd, SOMAXCONN) != 0) {
        int err = errno;
        ::close(fd);
        return {nullptr, Error::New("listen tcp " + address + ": bind: " + SocketErrorText(err))};
    }
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&ss), &len);
    int bound = ss.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port)
                                         : ntohs(reinterpret_cast<sockaddr_in*>(&ss)->sin_port);
    return {std::unique_ptr<Listener>(new Listener(fd, bound)), Error()};
}

std::pair<ConnPtr, Error> Listener::Accept() {
    for (;;) {
        if (closed_) return {nullptr, ClosedError()};
        int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
            int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            return {std::make_shared<SocketConn>(fd), {}};
        }
        if (errno == EINTR) continue;
        if (closed_) return {nullptr, ClosedError()};
        const int err = errno;
        return {nullptr, Error::New("accept: " + SocketErrorText(err),
                                    err == EMFILE || err == ENFILE ? ErrorKind::Exhausted : ErrorKind::Generic)};
    }
}

Error Listener::Close() {
    if (closed_.exchange(true)) return ClosedError();
    ::shutdown(fd_, SHUT_RDWR);
    return {};
}

}  // namespace tunnix::netutil
