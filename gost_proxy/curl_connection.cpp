#include "gost_proxy/curl_connection.h"

#include <poll.h>

#include <cstring>

namespace {

constexpr size_t kReadBufferSize = 12288;
constexpr int kWriteStallMs = 10000;
constexpr long kNoSuchLongOption = 289;
// CURLOPT_REDIR_PROTOCOLS by number: the GOST-capable library takes the bit mask form.
constexpr long kRedirProtocols = 182;

}  // namespace

struct CurlConnection::Private {
    CURL* easy = nullptr;
    curl_socket_t socket = 0;
    char readBuffer[kReadBufferSize] = {};
    char errorBuffer[CURL_ERROR_SIZE + 1] = {};
    QString errorString;

    QString libcurlError() const { return QString::fromUtf8(errorBuffer); }
};

CurlConnection::CurlConnection() : d(std::make_unique<Private>()) { d->easy = CpCurl::curl_easy_init(); }

CurlConnection::~CurlConnection() {
    if (d->easy) CpCurl::curl_easy_cleanup(d->easy);
}

int CurlConnection::connect(const QString& target, const QString& scheme) {
    if (!d->easy) {
        d->errorString = QStringLiteral("invalid handle");
        return Failed;
    }
    const QByteArray url = QStringLiteral("%1://%2").arg(scheme, target).toUtf8();
    CpCurl::curl_easy_setopt(d->easy, CURLOPT_URL, url.constData());
    CpCurl::curl_easy_setopt(d->easy, CURLOPT_CONNECT_ONLY, 1L);
    CpCurl::curl_easy_setopt(d->easy, CURLOPT_TCP_KEEPALIVE, 1L);
    CpCurl::curl_easy_setopt(d->easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    CpCurl::curl_easy_setopt(d->easy, CURLOPT_ERRORBUFFER, d->errorBuffer);
    CpCurl::curl_easy_setopt(d->easy, CURLOPT_TIMEOUT_MS, 86400000L);
    CpCurl::curl_easy_setopt(d->easy, CURLOPT_NOPROXY, "*");
    CpCurl::curl_easy_setopt(d->easy, static_cast<CURLoption>(kNoSuchLongOption), 1L);
    CpCurl::curl_easy_setopt(d->easy, static_cast<CURLoption>(kRedirProtocols), static_cast<long>(CURLPROTO_HTTPS));
    CpCurl::curl_easy_setopt(d->easy, CURLOPT_FTPSSLAUTH, static_cast<long>(CURLFTPAUTH_TLS));

    CURLcode rc = CpCurl::curl_easy_perform(d->easy);
    if (rc == CURLE_OK) {
        curl_socket_t socket = CURL_SOCKET_BAD;
        rc = CpCurl::curl_easy_getinfo(d->easy, CURLINFO_ACTIVESOCKET, &socket);
        if (rc == CURLE_OK) {
            d->socket = socket;
            return Connected;
        }
    }
    d->errorString = d->libcurlError();
    return rc == CURLE_SSL_CONNECT_ERROR ? SslFailed : Failed;
}

bool CurlConnection::read(QByteArray& data, bool& closed) {
    for (;;) {
        size_t n = 0;
        CURLcode rc = CpCurl::curl_easy_recv(d->easy, d->readBuffer, kReadBufferSize, &n);
        if (rc == CURLE_AGAIN) {
            closed = false;
            return true;
        }
        if (rc != CURLE_OK) {
            d->errorString = d->libcurlError();
            return false;
        }
        data.append(d->readBuffer, static_cast<qsizetype>(n));
        if (n != kReadBufferSize) break;
    }
    closed = data.isEmpty();
    return true;
}

bool CurlConnection::write(const QByteArray& data) {
    size_t sent = 0;
    const size_t size = static_cast<size_t>(data.size());
    for (;;) {
        size_t n = 0;
        CURLcode rc = CpCurl::curl_easy_send(d->easy, data.constData() + sent, size - sent, &n);
        sent += n;
        if (rc == CURLE_AGAIN) {
            pollfd p{d->socket, POLLOUT, 0};
            if (::poll(&p, 1, kWriteStallMs) == 0) {
                d->errorString = QStringLiteral("socket write timeout");
                return false;
            }
            continue;
        }
        if (rc != CURLE_OK) {
            d->errorString = d->libcurlError();
            return false;
        }
        if (sent >= size) return true;
    }
}

curl_socket_t CurlConnection::socket() const { return d->socket; }

QString CurlConnection::errorString() const { return d->errorString; }
