#pragma once
// A plain HTTP client for the service tests: Qt's network access manager driven to completion
// with a bounded wait.

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QUrl>
#include <QUrlQuery>

#include <functional>
#include <utility>

namespace messenger_service::test {

struct http_result {
    int http = 0;  // 0 when the transfer failed
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray body;

    QJsonObject json() const;
    // The classic envelope {"response":{"statusCode","statusText","data"}}.
    int status_code() const;
    QJsonObject data() const;
};

class http_client {
public:
    using headers = QList<std::pair<QByteArray, QByteArray>>;

    http_result get(const QUrl& url, int timeout_ms = 10000);
    http_result get(const QUrl& url, const headers& extra, int timeout_ms = 10000);
    http_result post(const QUrl& url, const QByteArray& body, const QByteArray& content_type,
                     const headers& extra = {}, int timeout_ms = 10000);
    // Starts a request and returns at once; finish() waits for it.
    QNetworkReply* start_get(const QUrl& url, const headers& extra = {});
    QNetworkReply* start_post(const QUrl& url, const QByteArray& body, const QByteArray& content_type,
                              const headers& extra = {});
    static http_result finish(QNetworkReply* reply, int timeout_ms = 10000);
    void set_tls(const QSslConfiguration& tls) { tls_ = tls; }

private:
    QNetworkRequest request(const QUrl& url) const;

    QNetworkAccessManager nam_;
    std::optional<QSslConfiguration> tls_;
};

// Form body the way the client writes it: every value percent-encoded but for "-._~".
QByteArray form(const QList<std::pair<QString, QString>>& fields);

// Runs the event loop until the condition holds or the time is up; returns the condition.
bool wait_until(const std::function<bool()>& condition, int timeout_ms = 10000);

}  // namespace messenger_service::test
