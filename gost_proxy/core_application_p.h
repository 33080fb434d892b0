#pragma once
// The private state of the program's application object: the settings of the last start,
// the control channel's reader, and the running HTTP proxy.

#include <QByteArray>
#include <QLocalServer>
#include <QLocalSocket>
#include <QObject>
#include <QTimer>
#include <QVariantMap>

#include <memory>

#include "gost_proxy/http_proxy_server.h"
#include "gost_proxy/server_settings.h"

class CoreApplication;

class CoreApplicationPrivate : public QObject {
    Q_OBJECT
public:
    explicit CoreApplicationPrivate(CoreApplication* owner);
    ~CoreApplicationPrivate() override;

    // Loads the GOST-capable libcurl, applies the settings and starts both proxies.
    bool start(const QVariantMap& map);
    bool applySettings(const QVariantMap& map);
    bool checkRootCertificate();
    bool startTunnix();
    void stopProxies();

    bool startControlChannel(const QString& name);
    void onReadyRead();
    void onFrameStalled();
    void refuseOtherClients();
    void closeControlSocket();
    void onDisconnected();
    void handleRequest();
    void onAboutToQuit();

    CoreApplication* owner;
    ServerSettings settings;
    qint32 pendingLength = 0;
    QByteArray frameBuffer;
    std::unique_ptr<QLocalServer> controlServer;
    std::unique_ptr<QLocalSocket> controlSocket;
    // Runs while a frame has begun but is not complete; a client that stops in the middle of
    // one gets its connection closed.
    QTimer frameTimer;
    std::unique_ptr<HttpProxyServer> httpProxyServer;
};

// Makes the named TLS back-end of Qt the active one; the start goes on in every case.
void selectSslBackend(const QString& name);
