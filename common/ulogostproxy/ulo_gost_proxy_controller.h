#pragma once

// The main client's side of the GOST proxy program: starts it as a child process, hands it its
// settings over a local socket, reads back its port, its GOST support and its root
// certificate, stops it, and tells the owner when the connection to it is lost.

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>
#include <QtNetwork/QSslCertificate>

#include <cstdint>
#include <functional>
#include <memory>

struct UloGostProxySettings
{
    QString cert_pem_path;
    QString key_pem_path;
    int32_t port = 0;
    QByteArray replacement_config;
    QString cache_dir;
    QString log_dir;
    bool verbose = false;
    QVariantMap user_proxy_settings;
    QString ca_certificates;
    QStringList gost_hosts_raw;
    QStringList gost_hosts_regex;
    QStringList debug_hosts_regex;
    QString qt_ssl_backend;
};

// The proxy's status as the rest of the client sees it.
struct UloGostProxyConfig
{
    bool isRunning = false;
    int32_t port = 0;
    QSslCertificate certificate;
    bool isGostSupported = false;
    QStringList gostHostsRegex;

    QString toJson() const;
    static UloGostProxyConfig fromJson(const QString& text);
};

// The status line marker of a failed TLS handshake of the GOST proxy.
QByteArray gostHandshakeFailedMarker();

class UloGostProxyControllerPrivate;

class UloGostProxyController
{
public:
    enum class ExitStatus : int32_t
    {
        None = 0,
        Normal = 1,
        Crashed = 2,
        Killed = 3,
    };

    UloGostProxyController(const QString& programPath, std::function<void()> onConnectionLost);
    ~UloGostProxyController();
    UloGostProxyController(const UloGostProxyController&) = delete;
    UloGostProxyController& operator=(const UloGostProxyController&) = delete;

    // Block until the worker thread has run the job.
    bool start(const UloGostProxySettings& settings);
    void stop();

    bool isRunning() const;
    int32_t port() const;
    QSslCertificate certificate() const;
    bool isGostSupported() const;
    ExitStatus exitStatus() const;

private:
    std::unique_ptr<UloGostProxyControllerPrivate> d;
};
