#include "tls_proxy/netutil/upstream.h"

#include "tls_proxy/netutil/stream.h"

namespace tunnix::netutil {

std::tuple<ConnPtr, std::string, Error> ConnectUpstreamProxy(const std::string& host, int port,
                                                            const std::string& connectHead) {
    std::string address = Format("%s:%d", host, port);
    auto [conn, err] = Dial(host, port);
    if (err) return {nullptr, {}, Error::Join(err, Errorf("failed to connect to proxy. host: %s", address))};
    IoResult w = conn->Write(connectHead);
    if (w.err || w.n != connectHead.size()) {
        conn->Close();
        return {nullptr, {}, Error::Join(w.err, Errorf("failed to write proxy connect request. host: %s", address))};
    }
    auto [head, readErr] = ReadUntilDoubleCRLF(*conn);
    if (readErr) {
        conn->Close();
        return {nullptr, {}, Error::Join(readErr, Errorf("failed to read proxy response. host: %s", address))};
    }
    return {conn, head, {}};
}

void limitedWaitGroup::increment() {
    std::lock_guard lock(mu_);
    if (value_ < limit_) ++value_;
}

void limitedWaitGroup::Done() {
    {
        std::lock_guard lock(mu_);
        if (value_ > 0) --value_;
    }
    cv_.notify_all();
}

void limitedWaitGroup::Add(int delta) {
    {
        std::lock_guard lock(mu_);
        value_ += delta;
        if (value_ < 0) value_ = 0;
    }
    cv_.notify_all();
}

void limitedWaitGroup::Wait() {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [this] { return value_ == 0; });
}

int limitedWaitGroup::value() const {
    std::lock_guard lock(mu_);
    return value_;
}

OnDemandConn::OnDemandConn(std::string host, int port, std::string connectRequest, logger::Record log)
    : Host(std::move(host)), Port(port), ConnectRequest(std::move(connectRequest)), log(std::move(log)) {
    // Reads wait until the first write has reached an upstream.
    httpRequestWaiter.increment();
}

std::shared_ptr<OnDemandConn> NewOnDemandConn(const std::string& host, int port,
                                              const std::string& connectHead, const logger::Record& log) {
    return std::make_shared<OnDemandConn>(host, port, connectHead, log);
}

std::tuple<ConnPtr, std::string, Error> ConnectOnDemandUpstreamProxy(const std::string& host, int port,
                                                                    const std::string& connectHead,
                                                                    const logger::Record& log) {
    return {NewOnDemandConn(host, port, connectHead, log), kOnDemandAnswer, {}};
}

std::pair<ConnPtr, Error> OnDemandConn::connect() {
    std::lock_guard lock(mu);
    if (upstream) return {upstream, {}};
    if (closed) return {nullptr, Errorf("cannot reconnect a closed connection. host: %s", Host)};
    log.With("request", MaskCredentials(ConnectRequest)).Info("Establishing on demand connection to upstream");
    auto [conn, answer, err] = ConnectUpstreamProxy(Host, Port, ConnectRequest);
    if (err) return {nullptr, err};
    if (answer.rfind("HTTP/1.1 200", 0) != 0) {
        conn->Close();
        return {nullptr, Errorf("invalid proxy response. host: %s. response: %s", Host, answer)};
    }
    Error failures;
    if (deadline) failures = Error::Join(failures, conn->SetDeadline(deadline));
    if (readDeadline) failures = Error::Join(failures, conn->SetReadDeadline(readDeadline));
    if (writeDeadline) failures = Error::Join(failures, conn->SetWriteDeadline(writeDeadline));
    if (failures) {
        conn->Close();
        log.With("error", failures).Error("Failed to connect to upstream");
        return {nullptr, failures};
    }
    upstream = conn;
    log.Info("Upstream connected");
    return {upstream, {}};
}

void OnDemandConn::resetUpstreamLocked(const Error& cause) {
    // The upstream ending its stream, or this side closing it, is the normal end of a tunnel.
    if (cause.Is(ErrorKind::EndOfStream) || cause.Is(ErrorKind::Closed))
        log.With("error", cause).Info("Resetting upstream connection");
    else
        log.With("error", cause).Error("Resetting upstream connection");
    if (upstream) {
        upstream->Close();
        upstream.reset();
    }
    writeHappened = false;
    httpRequestWaiter.increment();
}

void OnDemandConn::resetUpstream(const Error& cause, const ConnPtr& failed) {
    std::lock_guard lock(mu);
    // A failure of an upstream that was already replaced must not drop its successor.
    if (failed && upstream != failed) return;
    resetUpstreamLocked(cause);
}

IoResult OnDemandConn::Write(const char* data, size_t len) {
    auto [conn, err] = connect();
    if (err) return {0, err};
    IoResult r = conn->Write(data, len);
    {
        std::lock_guard lock(mu);
        if (!writeHappened) {
            writeHappened = true;
            httpRequestWaiter.Done();
        }
    }
    if (r.err) resetUpstream(r.err, conn);
    return r;
}

IoResult OnDemandConn::Read(char* buf, size_t len) {
    {
        std::lock_guard lock(mu);
        if (closed) return {0, Error::New("failed to read from closed connection", ErrorKind::Closed)};
    }
    httpRequestWaiter.Wait();
    ConnPtr conn;
    {
        std::lock_guard lock(mu);
        conn = upstream;
    }
    if (!conn) return {0, Error::New("upstream connection is not available")};
    IoResult r = conn->Read(buf, len);
    if (r.err) resetUpstream(r.err, conn);
    return r;
}

Error OnDemandConn::Close() {
    std::lock_guard lock(mu);
    if (closed) return {};
    log.Info("On demand upstream connection closed");
    closed = true;
    Error result;
    if (upstream) {
        result = upstream->Close();
        upstream.reset();
    }
    // Wake a read that waits for the first write, so it fails instead of waiting forever.
    writeHappened = true;
    httpRequestWaiter.Done();
    return result;
}

std::string OnDemandConn::LocalAddr() const {
    std::lock_guard lock(mu);
    return upstream ? upstream->LocalAddr() : std::string();
}

std::string OnDemandConn::RemoteAddr() const {
    std::lock_guard lock(mu);
    return upstream ? upstream->RemoteAddr() : std::string();
}

Error OnDemandConn::setDeadline(Which which, Deadline value) {
    std::lock_guard lock(mu);
    Deadline* slot = which == Which::Both ? &deadline : which == Which::Read ? &readDeadline : &writeDeadline;
    *slot = value;
    if (!upstream) return {};
    Error err = which == Which::Both ? upstream->SetDeadline(value)
                : which == Which::Read ? upstream->SetReadDeadline(value)
                                       : upstream->SetWriteDeadline(value);
    if (err) resetUpstreamLocked(err);
    return err;
}

Error OnDemandConn::SetDeadline(Deadline d) { return setDeadline(Which::Both, d); }
Error OnDemandConn::SetReadDeadline(Deadline d) { return setDeadline(Which::Read, d); }
Error OnDemandConn::SetWriteDeadline(Deadline d) { return setDeadline(Which::Write, d); }

}  // namespace tunnix::netutil
