#pragma once

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QString>
#include <QVariant>

#include <memory>

// The local options of the main client: a fixed table of keys with built-in defaults, kept in
// "app.ini" of the product data folder. Any thread may read or write; a write goes to the file
// at once and is announced by valueChanged.
class AppConfig : public QObject
{
    Q_OBJECT

public:
    AppConfig();
    ~AppConfig() override;

    // Loads "<folder>/app.ini" (created empty when missing); later calls are refused.
    void init(const QString& folder);
    bool isInitialized() const;

    QVariant value(const QString& key, const QVariant& defaultValue = QVariant()) const;
    // True when the value changed; the file is written before the call returns.
    bool setValue(const QString& key, const QVariant& value);

    static QMap<QString, QVariant> defaultValues();

    bool isArtificialCrashEnabled() const;
    bool isAutoUpdatesEnabled() const;
    int autoUpdatesIntervalSecs() const;
    int configsDownloadIntervalSecs() const;
    bool keepUserDesktopEntry() const;
    bool isNetCompressionEnabled() const;
    bool isKappelDevProject() const;
    // The remote configuration service's application key, of the release or the development project.
    QString kappelAppKey(bool devProject) const;
    int openGlGpuAccelerationMode() const;
    bool isPacketsVerboseLogEnabled() const;
    int requestsConnectTimeoutSecs() const;
    int requestsExecuteTimeoutSecs() const;
    bool showDevContextMenuActions() const;
    bool showMessageIds() const;
    bool skipGdprWindow() const;
    bool skipReleaseNotes() const;
    bool skipUserAgreementWindow() const;
    bool sendStatsWhenLoggedOut() const;
    bool useSystemCrashHandler() const;
    bool isUiTesting() const;
    QString gostProxyDebugHostsRegex() const;
    bool isGostProxyEnabled() const;
    bool isGostProxyLogVerbose() const;
    QByteArray webviewCustomChromiumFlags() const;
    int webviewGpuAccelerationMode() const;

Q_SIGNALS:
    void valueChanged(const QString& key, const QVariant& value, QPrivateSignal);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// The process-wide options, created on the first call.
AppConfig& GetAppConfig();

namespace Utils
{
// Host names of services that the VPN detection and the analytics sender use.
QString getAnalyticsTrackerHost();
QString getKappelHost();
QString getUpdateServerHost();
} // namespace Utils
