#pragma once
// The HTTP side of the service: takes requests apart into plain values, keeps each request's
// responder until the service answers it (long polls wait here), forgets a responder whose
// client has gone, and holds requests and answers while answering is paused.

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QSet>
#include <QSslConfiguration>
#include <QString>
#include <QUrlQuery>

#include "testing/messenger_service/request_framer.h"

#include <deque>
#include <functional>
#include <map>
#include <memory>

class QHttpServerResponder;
class QTcpSocket;

namespace messenger_service {

struct incoming_request {
    QByteArray method;  // "GET", "POST", ...
    QString path;
    QUrlQuery query;
    QUrlQuery form;     // a form body's fields (empty for other bodies)
    QByteArray body;    // the body, already decompressed
    QString host;       // the Host header, when it is a plain host[:port]
    QHash<QByteArray, QByteArray> headers;  // every header, names in lower case

    QByteArray header(const QByteArray& lower_case_name) const { return headers.value(lower_case_name); }

    // A parameter from the query or, when absent there, from the form body.
    QString param(const QString& name) const;
    bool has_param(const QString& name) const;
};

class http_front : public QAbstractHttpServer {
public:
    using request_handler = std::function<void(quint64 id, const incoming_request& request)>;
    using gone_handler = std::function<void(quint64 id)>;
    // The largest request body a route takes (see request_framer); bodies beyond it are refused
    // with 413 before they are read, and a compressed body may not inflate beyond it either.
    using body_limit = request_framer::limit_function;
    static constexpr qint64 default_body_limit = 1024 * 1024;

    http_front(request_handler on_request, gone_handler on_gone, QObject* parent = nullptr);
    ~http_front() override;

    // Takes effect for connections made afterwards.
    void set_body_limit(body_limit limit) { body_limit_ = std::move(limit); }
    qint64 body_limit_for(const QByteArray& method, const QByteArray& target, const QHash<QByteArray, QByteArray>& headers) const;

    // Listens with TLS when `tls` is given; returns the port, 0 on failure.
    quint16 start(const QHostAddress& address, quint16 port, const QSslConfiguration* tls);
    bool tls() const { return tls_; }

    // Answers a request; an id whose client has gone is ignored.
    void answer(quint64 id, int http_status, const QByteArray& json);
    // Answers with any body and extra header lines.
    void answer_bytes(quint64 id, int http_status, const QByteArray& body, const QByteArray& content_type,
                      const QList<QPair<QByteArray, QByteArray>>& headers = {});
    // Writes the status line, the headers (with the whole body's length) and `sent` bytes of
    // the body, then drops the connection: the client sees a transfer cut short. Without
    // `sent` bytes nothing at all is written (clients may then send the request again).
    void cut_off(quint64 id, int http_status, const QByteArray& body, qsizetype sent);
    // The answer to this request, when it comes, is not written: the connection drops instead,
    // as when the server handled a request and went down before it could answer.
    void lose_answer(quint64 id) { losing_.insert(id); }
    void set_paused(bool paused);
    bool paused() const { return paused_; }
    int open_requests() const { return static_cast<int>(responders_.size()); }

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    void forget_socket(QTcpSocket* socket);
    // Watches a new connection's bytes before the server reads them.
    void guard(QTcpSocket* socket);
    void write(quint64 id, int http_status, const QByteArray& json);
    void write_bytes(quint64 id, int http_status, const QByteArray& body, const QByteArray& content_type,
                     const QList<QPair<QByteArray, QByteArray>>& headers);
    std::unique_ptr<QHttpServerResponder> take_responder(quint64 id);

    struct held_answer {
        quint64 id;
        int status;
        QByteArray json;
        QByteArray content_type = "application/json";
        QList<QPair<QByteArray, QByteArray>> headers;
    };

    request_handler on_request_;
    body_limit body_limit_;
    gone_handler on_gone_;
    bool tls_ = false;
    bool paused_ = false;
    quint64 next_id_ = 1;
    std::map<quint64, std::unique_ptr<QHttpServerResponder>> responders_;
    QSet<quint64> losing_;
    struct socket_entry {
        QList<quint64> ids;  // requests of this connection not answered yet
        QMetaObject::Connection disconnected;
        QMetaObject::Connection destroyed;
    };
    QHash<QTcpSocket*, socket_entry> sockets_;
    std::deque<std::pair<quint64, incoming_request>> held_requests_;
    std::deque<held_answer> held_answers_;
};

}  // namespace messenger_service
