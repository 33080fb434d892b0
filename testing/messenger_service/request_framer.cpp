#include "testing/messenger_service/request_framer.h"

#include <QList>

#include <algorithm>

namespace messenger_service {

namespace {

constexpr qsizetype kMaxLine = 1024;

// A decimal length of digits only; -1 when it is none or too large.
qint64 decimal(const QByteArray& text)
{
    const QByteArray t = text.trimmed();
    if (t.isEmpty() || t.size() > 18)
        return -1;
    qint64 value = 0;
    for (const char c : t) {
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

// A chunk size line: hex digits, optionally followed by ";extensions"; -1 when it is none.
qint64 chunk_size(const QByteArray& line)
{
    const QByteArray t = line.left(line.indexOf(';') < 0 ? line.size() : line.indexOf(';')).trimmed();
    if (t.isEmpty() || t.size() > 15)
        return -1;
    bool ok = false;
    const qint64 value = t.toLongLong(&ok, 16);
    return ok && value >= 0 ? value : -1;
}

}  // namespace

request_framer::verdict request_framer::feed(QByteArrayView data)
{
    if (failed_ != verdict::go_on)
        return failed_;
    qsizetype i = 0;
    while (i < data.size()) {
        const QByteArrayView rest = data.sliced(i);
        switch (state_) {
        case state::head: {
            // Blank lines between requests are skipped.
            if (line_.isEmpty() && (rest.front() == '\r' || rest.front() == '\n')) {
                ++i;
                break;
            }
            const qsizetype before = line_.size();
            line_.append(rest.first(std::min<qsizetype>(rest.size(), max_head + 4 - before)));
            // The head ends with an empty line; bare line feeds are taken as the HTTP parser takes them.
            const qsizetype from = std::max<qsizetype>(0, before - 3);
            const qsizetype crlf = line_.indexOf("\r\n\r\n", from);
            const qsizetype lf = line_.indexOf("\n\n", from);
            const bool bare = lf >= 0 && (crlf < 0 || lf < crlf);
            const qsizetype end = bare ? lf : crlf;
            if (end < 0) {
                if (line_.size() > max_head)
                    return fail(verdict::head_too_large);
                i = data.size();
                break;
            }
            i += end + (bare ? 2 : 4) - before;
            const QByteArray head = line_.left(end);
            line_.clear();
            if (const verdict v = take_head(head); v != verdict::go_on)
                return fail(v);
            break;
        }
        case state::body:
        case state::chunk_data:
        case state::chunk_end: {
            const qint64 n = std::min<qint64>(remaining_, rest.size());
            remaining_ -= n;
            i += n;
            if (remaining_ > 0)
                break;
            if (state_ == state::body) {
                state_ = state::head;
            } else if (state_ == state::chunk_data) {
                state_ = state::chunk_end;
                remaining_ = 2;  // the chunk's CRLF
            } else {
                state_ = state::chunk_size;
            }
            break;
        }
        case state::chunk_size:
        case state::trailer: {
            const qsizetype end = rest.indexOf('\n');
            const qsizetype take = end < 0 ? rest.size() : end + 1;
            line_.append(rest.first(take));
            i += take;
            if (line_.size() > (state_ == state::trailer ? max_head : kMaxLine))
                return fail(state_ == state::trailer ? verdict::head_too_large : verdict::malformed);
            if (end < 0)
                break;
            const QByteArray line = line_.trimmed();
            line_.clear();
            if (state_ == state::trailer) {
                if (line.isEmpty())
                    state_ = state::head;
                break;
            }
            const qint64 size = chunk_size(line);
            if (size < 0)
                return fail(verdict::malformed);
            if (size == 0) {
                state_ = state::trailer;
                break;
            }
            chunked_ += size;
            if (chunked_ > limit_now_)
                return fail(verdict::body_too_large);
            remaining_ = size;
            state_ = state::chunk_data;
            break;
        }
        }
    }
    return verdict::go_on;
}

request_framer::verdict request_framer::take_head(const QByteArray& head)
{
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> request_line = lines.front().trimmed().split(' ');
    const QByteArray method = request_line.value(0);
    const QByteArray target = request_line.value(1);
    QHash<QByteArray, QByteArray> headers;
    qint64 length = 0;
    bool has_length = false;
    bool chunked = false;
    for (qsizetype n = 1; n < lines.size(); ++n) {
        const QByteArray& line = lines[n];
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        headers.insert(name, value);
        if (name == "content-length") {
            const qint64 declared = decimal(value);
            if (declared < 0 || (has_length && declared != length))
                return verdict::malformed;
            length = declared;
            has_length = true;
        } else if (name == "transfer-encoding") {
            chunked = chunked || value.toLower().contains("chunked");
        }
    }
    limit_now_ = limit_ ? limit_(method, target, headers) : 0;
    if (chunked) {
        chunked_ = 0;
        state_ = state::chunk_size;
        return verdict::go_on;
    }
    if (length > limit_now_)
        return verdict::body_too_large;
    remaining_ = length;
    state_ = length > 0 ? state::body : state::head;
    return verdict::go_on;
}

}  // namespace messenger_service
