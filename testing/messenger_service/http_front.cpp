#include "testing/messenger_service/http_front.h"

#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QRegularExpression>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <zlib.h>

namespace messenger_service {

namespace {

// A refused connection is read and dropped until its client goes, for this long at most.
constexpr int kRefusedDrainMs = 10000;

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

enum class inflate_result { ok, broken, too_large };

// Inflates a gzip body into `out`.
inflate_result gunzip(const QByteArray& data, qint64 limit, QByteArray& out)
{
    z_stream z{};
    if (inflateInit2(&z, MAX_WBITS + 16) != Z_OK)
        return inflate_result::broken;
    out.clear();
    bool too_large = false;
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
        if (out.size() > limit) {
            too_large = true;
            break;
        }
        if (rc == Z_OK && z.avail_in == 0 && z.avail_out != 0) {
            rc = Z_DATA_ERROR;
            break;
        }
    }
    inflateEnd(&z);
    if (too_large)
        return inflate_result::too_large;
    return rc == Z_STREAM_END ? inflate_result::ok : inflate_result::broken;
}

QByteArray error_body(const QString& text)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("error"), text}}).toJson(QJsonDocument::Compact);
}

QByteArray raw_answer(int status, const QByteArray& reason, const QByteArray& body)
{
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\nContent-Type: application/json\r\nContent-Length: " +
           QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// Plain connections: each socket is watched before the HTTP server gets it.
class guarded_tcp_server : public QTcpServer {
public:
    guarded_tcp_server(std::function<void(QTcpSocket*)> guard, QObject* parent) : QTcpServer(parent), guard_(std::move(guard)) {}

protected:
    void incomingConnection(qintptr handle) override
    {
        auto* socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(handle)) {
            delete socket;
            return;
        }
        guard_(socket);
        addPendingConnection(socket);
    }

private:
    std::function<void(QTcpSocket*)> guard_;
};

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
    tls_ = tls != nullptr;
    // The servers are our own so that every connection is watched before the HTTP server reads
    // from it: a TLS connection from the start of its handshake on.
    QTcpServer* server = nullptr;
    if (tls) {
        auto* ssl = new QSslServer(this);
        ssl->setSslConfiguration(*tls);
        connect(ssl, &QSslServer::startedEncryptionHandshake, this, [this](QSslSocket* socket) { guard(socket); });
        server = ssl;
    } else {
        server = new guarded_tcp_server([this](QTcpSocket* socket) { guard(socket); }, this);
    }
    if (!server->listen(address, port)) {
        delete server;
        return 0;
    }
    bind(server);
    return server->serverPort();
}

qint64 http_front::body_limit_for(const QByteArray& method, const QByteArray& target, const QHash<QByteArray, QByteArray>& headers) const
{
    return body_limit_ ? body_limit_(method, target, headers) : default_body_limit;
}

void http_front::guard(QTcpSocket* socket)
{
    auto framer = std::make_shared<request_framer>(
        [this](const QByteArray& method, const QByteArray& target, const QHash<QByteArray, QByteArray>& headers) {
            return body_limit_for(method, target, headers);
        });
    auto refused = std::make_shared<bool>(false);
    // Connected before the HTTP server's own reader, so this runs first on every arrival.
    connect(socket, &QIODevice::readyRead, socket, [this, socket, framer, refused] {
        if (!*refused) {
            const request_framer::verdict v = framer->feed(socket->peek(socket->bytesAvailable()));
            if (v == request_framer::verdict::go_on)
                return;
            *refused = true;
            // The HTTP server reads no more of this connection; what it holds of the request is
            // dropped, and the refusal is the connection's last answer.
            disconnect(socket, &QIODevice::readyRead, this, nullptr);
            const QByteArray answer =
                v == request_framer::verdict::body_too_large
                    ? raw_answer(413, "Payload Too Large", error_body(QStringLiteral("the request body is too large for this address")))
                : v == request_framer::verdict::head_too_large
                    ? raw_answer(431, "Request Header Fields Too Large", error_body(QStringLiteral("the request head is too large")))
                    : raw_answer(400, "Bad Request", error_body(QStringLiteral("the request body's length cannot be read")));
            socket->write(answer);
            QTimer::singleShot(kRefusedDrainMs, socket, [socket] { socket->abort(); });
        }
        // Whatever else the client sends is read and dropped, never kept.
        if (socket->isTransactionStarted())
            socket->commitTransaction();
        socket->skip(socket->bytesAvailable());
    });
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
        QByteArray plain;
        const inflate_result inflated =
            gunzip(in.body, body_limit_for(in.method, request.url().toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority), in.headers), plain);
        if (inflated == inflate_result::too_large) {
            write(id, 413, error_body(QStringLiteral("the request body is too large for this address")));
            return true;
        }
        if (inflated == inflate_result::broken) {
            write(id, 400, error_body(QStringLiteral("the gzip body cannot be read")));
            return true;
        }
        in.body = std::move(plain);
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
