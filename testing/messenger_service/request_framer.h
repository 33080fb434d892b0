#pragma once
// Follows the HTTP/1.1 requests of one connection as their bytes arrive, before the HTTP server
// reads them, and says when a request's body goes beyond what its route takes: a declared
// Content-Length at once, a chunked body as soon as its chunks add up to more.

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>

#include <functional>

namespace messenger_service {

class request_framer {
public:
    // The largest body a request may carry, from its method, its target and its headers (names in
    // lower case).
    using limit_function =
        std::function<qint64(const QByteArray& method, const QByteArray& target, const QHash<QByteArray, QByteArray>& headers)>;

    enum class verdict {
        go_on,
        body_too_large,  // 413
        head_too_large,  // 431
        malformed,       // 400: a length or chunk size that cannot be read
    };

    static constexpr qsizetype max_head = 64 * 1024;

    explicit request_framer(limit_function limit) : limit_(std::move(limit)) {}

    // Takes the next bytes of the connection; once it says anything but go_on, it stays so.
    verdict feed(QByteArrayView data);

private:
    enum class state { head, body, chunk_size, chunk_data, chunk_end, trailer };

    verdict take_head(const QByteArray& head);
    verdict fail(verdict v) { return failed_ = v; }

    limit_function limit_;
    state state_ = state::head;
    verdict failed_ = verdict::go_on;
    QByteArray line_;       // the head, chunk-size line or trailer line gathered so far
    qint64 remaining_ = 0;  // bytes of the body, the chunk or the chunk's line end still to come
    qint64 limit_now_ = 0;  // the current request's largest body
    qint64 chunked_ = 0;    // chunk bytes of the current request so far
};

}  // namespace messenger_service
