#include "testing/messenger_service/http_front.h"

#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTcpSocket>

#include <zlib.h>

namespace messenger_service {

namespace {

constexpr qsizetype kMaxBody = 32 * 1024 * 1024;

QByteArray method_name(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get: return "GET";
    case QHttpServerRequest::Method::Post: return "POST";
    case QHttpServerRequest::Method::Put: return "PUT";
    case QHttpServerRequest::Method::Delete: return "DELETE";
    case QHttpServerRequest::Method::Head: return "HEAD";
    default: return "OTHER";
    }
}

// Inflates a gzip body; nothing when it is broken or larger than the limit.
std::optional<QByteArray> gunzip(const QByteArray& data)
{
    z_stream z{};
    if (inflateInit2(&z, MAX_WBITS + 16) != Z_OK)
        return std::nullopt;
    QByteArray out;
    char buffer[16384];
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    z.avail_in = static_cast<uInt>(data.size());
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        rc = inflate(&z, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END)
            break;
        out.append(buffer, static_cast<qsizetype>(sizeof buffer - z.avail_out));
        if (out.size() > kMaxBody || (rc == Z_OK && z.avail_in == 0 && z.avail_out != 0)) {
            rc = Z_DATA_ERROR;
            break;
        }
    }
    inflateEnd(&z);
    if (rc != Z_STREAM_END)
        return std::nullopt;
    return out;
}

QByteArray error_body(const QString& text)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("error"), text}}).toJson(QJsonDocument::Compact);
}

}  // namespace

QString incoming_request::param(const QString& name) const
{
    if (query.hasQueryItem(name))
        return query.queryItemValue(name, QUrl::FullyDecoded);
    return form.queryItemValue(name, QUrl::FullyDecoded);
}

bool incoming_request::has_param(const QString& name) const
{
    return query.hasQueryItem(name) || form.hasQueryItem(name);
}

http_front::http_front(request_handler on_request, gone_handler on_gone, QObject* parent)
    : QAbstractHttpServer(parent), on_request_(std::move(on_request)), on_gone_(std::move(on_gone))
{
}

http_front::~http_front()
{
    // Sockets go away with the base class; they must not call back into a half-destroyed front.
    for (const socket_entry& entry : std::as_const(sockets_)) {
        disconnect(entry.disconnected);
        disconnect(entry.destroyed);
    }
    held_requests_.clear();
    held_answers_.clear();
    responders_.clear();
}

quint16 http_front::start(const QHostAddress& address, quint16 port, const QSslConfiguration* tls)
{
    if (tls)
        sslSetup(*tls);
    tls_ = tls != nullptr;
    return listen(address, port);
}

bool http_front::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket)
{
    incoming_request in;
    in.method = method_name(request.method());
    in.path = request.url().path();
    in.query = request.query();
    QByteArray content_type;
    QByteArray encoding;
    for (const auto& [name, value] : request.headers()) {
        const QByteArray key = name.toLower();
        in.headers.insert(key, value);
        if (key == "content-type")
            content_type = value.toLower();
        else if (key == "content-encoding")
            encoding = value.trimmed().toLower();
        else if (key == "host") {
            static const QRegularExpression plain_host(
                QStringLiteral("^([A-Za-z0-9.-]+|\\[[0-9A-Fa-f:.]+\\])(:[0-9]{1,5})?$"));
            const QString host = QString::fromLatin1(value.trimmed());
            if (plain_host.match(host).hasMatch())
                in.host = host;
        }
    }

    const quint64 id = next_id_++;
    responders_.emplace(id, std::make_unique<QHttpServerResponder>(makeResponder(request, socket)));
    auto entry = sockets_.find(socket);
    if (entry == sockets_.end()) {
        // A poll whose client has gone must never be answered: its socket is about to go.
        entry = sockets_.insert(socket, socket_entry{});
        entry->disconnected = connect(socket, &QTcpSocket::disconnected, this, [this, socket] { forget_socket(socket); });
        entry->destroyed = connect(socket, &QObject::destroyed, this, [this, socket] { forget_socket(socket); });
    }
    entry->ids.append(id);

    in.body = request.body();
    if (encoding == "gzip") {
        auto plain = gunzip(in.body);
        if (!plain) {
            write(id, 400, error_body(QStringLiteral("the gzip body cannot be read")));
            return true;
        }
        in.body = *plain;
    } else if (!encoding.isEmpty() && encoding != "identity") {
        write(id, 415, error_body(QStringLiteral("unsupported Content-Encoding: ") + QString::fromLatin1(encoding)));
        return true;
    }
    if (!content_type.startsWith("application/json") && !content_type.startsWith("application/octet-stream") && !in.body.isEmpty())
        in.form = QUrlQuery(QString::fromUtf8(in.body));

    if (paused_)
        held_requests_.emplace_back(id, std::move(in));
    else
        on_request_(id, in);
    return true;
}

void http_front::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket)
{
    makeResponder(request, socket).write(error_body(QStringLiteral("not found")), "application/json",
                                         QHttpServerResponder::StatusCode::NotFound);
}

void http_front::answer(quint64 id, int http_status, const QByteArray& json)
{
    if (paused_) {
        if (responders_.count(id))
            held_answers_.push_back(held_answer{id, http_status, json});
        return;
    }
    write(id, http_status, json);
}

std::unique_ptr<QHttpServerResponder> http_front::take_responder(quint64 id)
{
    auto it = responders_.find(id);
    if (it == responders_.end())
        return nullptr;
    std::unique_ptr<QHttpServerResponder> responder = std::move(it->second);
    responders_.erase(it);
    auto entry = sockets_.find(responder->socket());
    if (entry != sockets_.end())
        entry->ids.removeOne(id);
    return responder;
}

void http_front::write(quint64 id, int http_status, const QByteArray& json)
{
    write_bytes(id, http_status, json, "application/json", {});
}

void http_front::write_bytes(quint64 id, int http_status, const QByteArray& body, const QByteArray& content_type,
                             const QList<QPair<QByteArray, QByteArray>>& headers)
{
    if (losing_.remove(id))
        return cut_off(id, http_status, body, 0);
    std::unique_ptr<QHttpServerResponder> responder = take_responder(id);
    if (!responder)
        return;
    if (headers.isEmpty()) {
        responder->write(body, {{"Content-Type", content_type}}, static_cast<QHttpServerResponder::StatusCode>(http_status));
        return;
    }
    responder->writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(http_status));
    responder->writeHeader("Content-Type", content_type);
    responder->writeHeader("Content-Length", QByteArray::number(body.size()));
    for (const auto& [name, value] : headers)
        responder->writeHeader(name, value);
    responder->writeBody(body);
}

void http_front::answer_bytes(quint64 id, int http_status, const QByteArray& body, const QByteArray& content_type,
                              const QList<QPair<QByteArray, QByteArray>>& headers)
{
    if (paused_) {
        if (responders_.count(id))
            held_answers_.push_back(held_answer{id, http_status, body, content_type, headers});
        return;
    }
    write_bytes(id, http_status, body, content_type, headers);
}

void http_front::cut_off(quint64 id, int http_status, const QByteArray& body, qsizetype sent)
{
    std::unique_ptr<QHttpServerResponder> responder = take_responder(id);
    if (!responder)
        return;
    QTcpSocket* socket = responder->socket();
    if (sent > 0) {
        responder->writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(http_status));
        responder->writeHeader("Content-Type", "application/octet-stream");
        responder->writeHeader("Content-Length", QByteArray::number(body.size()));
        responder->writeBody(body.constData(), std::min(sent, body.size()));
    }
    // A graceful close: what was written still reaches the client, then the connection ends.
    socket->disconnectFromHost();
}

void http_front::set_paused(bool paused)
{
    paused_ = paused;
    while (!paused_ && !held_answers_.empty()) {
        held_answer a = std::move(held_answers_.front());
        held_answers_.pop_front();
        write_bytes(a.id, a.status, a.json, a.content_type, a.headers);
    }
    while (!paused_ && !held_requests_.empty()) {
        auto [id, request] = std::move(held_requests_.front());
        held_requests_.pop_front();
        if (responders_.count(id))
            on_request_(id, request);
    }
}

void http_front::forget_socket(QTcpSocket* socket)
{
    auto entry = sockets_.find(socket);
    if (entry == sockets_.end())
        return;
    disconnect(entry->disconnected);
    disconnect(entry->destroyed);
    const QList<quint64> ids = entry->ids;
    sockets_.erase(entry);
    for (quint64 id : ids) {
        responders_.erase(id);
        std::erase_if(held_answers_, [id](const held_answer& a) { return a.id == id; });
        std::erase_if(held_requests_, [id](const auto& r) { return r.first == id; });
        on_gone_(id);
    }
}

}  // namespace messenger_service
