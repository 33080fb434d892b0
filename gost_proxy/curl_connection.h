#pragma once
// One connect-only easy handle of the GOST-capable libcurl used as a raw byte pipe: libcurl
// opens the connection (and does the TLS handshake for "https"); bytes then move through
// curl_easy_send and curl_easy_recv. Used on one curl thread only.

#include <QByteArray>
#include <QString>

#include <memory>

#include "gost_proxy/cp_curl.h"

class CurlConnection {
public:
    enum ConnectResult { Connected = 0, Failed = 1, SslFailed = 2 };

    CurlConnection();
    ~CurlConnection();
    CurlConnection(const CurlConnection&) = delete;
    CurlConnection& operator=(const CurlConnection&) = delete;

    int connect(const QString& target, const QString& scheme);
    // Appends everything that can be read now; `closed` tells that the peer has closed.
    bool read(QByteArray& data, bool& closed);
    // Sends all bytes, waiting at most 10 s whenever the socket cannot take more.
    bool write(const QByteArray& data);
    curl_socket_t socket() const;
    QString errorString() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
