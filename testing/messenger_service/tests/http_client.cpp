#include "testing/messenger_service/tests/http_client.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkRequest>
#include <QThread>
#include <QTimer>

namespace messenger_service::test {

QJsonObject http_result::json() const
{
    return QJsonDocument::fromJson(body).object();
}

int http_result::status_code() const
{
    return json().value(QLatin1String("response")).toObject().value(QLatin1String("statusCode")).toInt(-1);
}

QJsonObject http_result::data() const
{
    return json().value(QLatin1String("response")).toObject().value(QLatin1String("data")).toObject();
}

QNetworkRequest http_client::request(const QUrl& url) const
{
    QNetworkRequest r(url);
    if (tls_)
        r.setSslConfiguration(*tls_);
    return r;
}

QNetworkReply* http_client::start_get(const QUrl& url, const headers& extra)
{
    QNetworkRequest r = request(url);
    for (const auto& [name, value] : extra)
        r.setRawHeader(name, value);
    return nam_.get(r);
}

QNetworkReply* http_client::start_post(const QUrl& url, const QByteArray& body, const QByteArray& content_type,
                                       const headers& extra)
{
    QNetworkRequest r = request(url);
    r.setHeader(QNetworkRequest::ContentTypeHeader, content_type);
    for (const auto& [name, value] : extra)
        r.setRawHeader(name, value);
    return nam_.post(r, body);
}

http_result http_client::finish(QNetworkReply* reply, int timeout_ms)
{
    if (!reply->isFinished()) {
        QEventLoop loop;
        QTimer::singleShot(timeout_ms, &loop, &QEventLoop::quit);
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
    }
    http_result result;
    if (!reply->isFinished()) {
        reply->abort();
        result.error = QNetworkReply::TimeoutError;
    } else {
        result.error = reply->error();
        result.http = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        result.body = reply->readAll();
    }
    reply->deleteLater();
    return result;
}

http_result http_client::get(const QUrl& url, int timeout_ms)
{
    return finish(start_get(url), timeout_ms);
}

http_result http_client::get(const QUrl& url, const headers& extra, int timeout_ms)
{
    return finish(start_get(url, extra), timeout_ms);
}

http_result http_client::post(const QUrl& url, const QByteArray& body, const QByteArray& content_type,
                              const headers& extra, int timeout_ms)
{
    return finish(start_post(url, body, content_type, extra), timeout_ms);
}

QByteArray form(const QList<std::pair<QString, QString>>& fields)
{
    QByteArray out;
    for (const auto& [name, value] : fields) {
        if (!out.isEmpty())
            out += '&';
        out += name.toUtf8() + '=' + QUrl::toPercentEncoding(value);
    }
    return out;
}

bool wait_until(const std::function<bool()>& condition, int timeout_ms)
{
    QDeadlineTimer deadline(timeout_ms);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
    return true;
}

}  // namespace messenger_service::test
