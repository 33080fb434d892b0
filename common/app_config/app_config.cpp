#include "common/app_config/app_config.h"

#include "common/config/configuration.h"
#include "common/files/file_utils.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSettings>
#include <QUrl>

namespace
{
const QString artificialCrash = QStringLiteral("dev/artificial_crash");
const QString autoUpdates = QStringLiteral("dev/autoupdates");
const QString autoUpdatesInterval = QStringLiteral("dev/autoupdates_interval_secs");
const QString configsDownloadInterval = QStringLiteral("dev/configs_download_interval_secs");
const QString keepUserDesktop = QStringLiteral("dev/keep_user_desktop_entry");
const QString netCompression = QStringLiteral("dev/net_compression");
const QString kappelDevProject = QStringLiteral("dev/kappel_dev_project");
const QString kappelReleaseKeyOption = QStringLiteral("kappel/app_key");
const QString kappelDevKeyOption = QStringLiteral("kappel/dev_app_key");
const QString openGlMode = QStringLiteral("opengl/gpu_acceleration_mode");
const QString packetsVerboseLog = QStringLiteral("dev/packets_verbose_log");
const QString connectTimeout = QStringLiteral("dev/requests_connect_timeout_secs");
const QString executeTimeout = QStringLiteral("dev/requests_execute_timeout_secs");
const QString devContextMenu = QStringLiteral("dev/show_dev_context_menu_actions");
const QString messageIds = QStringLiteral("dev/show_message_ids");
const QString skipGdpr = QStringLiteral("dev/skip_gdpr_window");
const QString skipNotes = QStringLiteral("dev/skip_release_notes");
const QString skipAgreement = QStringLiteral("dev/skip_user_agreement_window");
const QString statsLoggedOut = QStringLiteral("stats/send_when_logged_out");
const QString systemCrashHandler = QStringLiteral("dev/system_crash_handler");
const QString uiTesting = QStringLiteral("dev/ui_testing");
const QString gostDebugHosts = QStringLiteral("network/ulogostproxy_debug_hosts_regex");
const QString gostEnabled = QStringLiteral("network/ulogostproxy_enabled");
const QString gostVerbose = QStringLiteral("network/ulogostproxy_log_verbose");
const QString chromiumFlags = QStringLiteral("webview/custom_chromium_flags");
const QString webviewMode = QStringLiteral("webview/gpu_acceleration_mode");

// The host name of the analytics tracking service's server-to-server interface.
const QString analyticsTrackerHost = QStringLiteral("tracker.analytics.tessary.example");

QString hostOfUrl(const QString& url)
{
    return QUrl::fromUserInput(url, QString(), QUrl::UserInputResolutionOptions()).host(QUrl::FullyDecoded);
}
} // namespace

struct AppConfig::Private
{
    mutable QMutex mutex;
    QMap<QString, QVariant> values;
    QString filePath;
    bool initialized = false;
};

AppConfig::AppConfig()
    : d(std::make_unique<Private>())
{
}

AppConfig::~AppConfig() = default;

QMap<QString, QVariant> AppConfig::defaultValues()
{
    return {
        {artificialCrash, false},
        {autoUpdates, true},
        {autoUpdatesInterval, 86400},
        {configsDownloadInterval, 0},
        {keepUserDesktop, false},
        {netCompression, true},
        {kappelDevProject, false},
        {kappelReleaseKeyOption, QStringLiteral("7b3e1c55-9a60-4d2f-b817-e5a90c2f46d1")},
        {kappelDevKeyOption, QStringLiteral("mpz_poxpd_ez")},
        {openGlMode, 0},
        {packetsVerboseLog, false},
        {connectTimeout, 5},
        {executeTimeout, 8},
        {devContextMenu, false},
        {messageIds, false},
        {skipGdpr, false},
        {skipNotes, false},
        {skipAgreement, false},
        {statsLoggedOut, true},
        {systemCrashHandler, false},
        {uiTesting, false},
        {gostDebugHosts, QString(QLatin1String(""))},
        {gostEnabled, true},
        {gostVerbose, false},
        {chromiumFlags, QString(QLatin1String(""))},
        {webviewMode, 0},
    };
}

void AppConfig::init(const QString& folder)
{
    QMutexLocker locker(&d->mutex);
    if (d->initialized)
    {
        qWarning("initialized already");
        return;
    }

    d->filePath = QStringLiteral("%1/%2").arg(folder, QStringLiteral("app.ini"));

    // A writer killed between creating the settings lock file and writing its owner into it
    // leaves the lock empty; Qt takes such a lock for stale only after 30 s, so the first change
    // would block every option read that long. At start nothing else is writing the file.
    const QFileInfo lock(d->filePath + QStringLiteral(".lock"));
    if (lock.isFile() && lock.size() == 0)
        QFile::remove(lock.filePath());
    if (!QFile::exists(d->filePath))
    {
        QFile file(d->filePath);
        if (!file.open(QIODevice::WriteOnly))
            qWarning("failed to create config file \"%s\"", qUtf8Printable(d->filePath));
    }

    d->values = defaultValues();
    const QMap<QString, QVariant> fromFile = Utils::readIniFile(d->filePath);
    for (auto it = fromFile.cbegin(); it != fromFile.cend(); ++it)
    {
        if (d->values.contains(it.key()))
            d->values.insert(it.key(), it.value());
    }
    d->initialized = true;
}

bool AppConfig::isInitialized() const
{
    QMutexLocker locker(&d->mutex);
    return d->initialized;
}

QVariant AppConfig::value(const QString& key, const QVariant& defaultValue) const
{
    QMutexLocker locker(&d->mutex);
    if (!d->initialized)
    {
        qWarning("failed to read key \"%s\": not initialized", qPrintable(key));
        return QVariant();
    }
    return d->values.value(key, defaultValue);
}

bool AppConfig::setValue(const QString& key, const QVariant& value)
{
    {
        QMutexLocker locker(&d->mutex);
        if (!d->initialized)
        {
            qWarning("failed to set key \"%s\": not initialized", qPrintable(key));
            return false;
        }
        const auto it = d->values.find(key);
        if (it == d->values.end())
        {
            qWarning("unknown key \"%s\"", qPrintable(key));
            return false;
        }
        if (it.value() == value)
            return false;

        it.value() = value;
        QSettings file(d->filePath, QSettings::IniFormat);
        file.setValue(key, value);
        file.sync();
    }
    Q_EMIT valueChanged(key, value, QPrivateSignal());
    return true;
}

bool AppConfig::isArtificialCrashEnabled() const
{
    return value(artificialCrash).toBool();
}

bool AppConfig::isAutoUpdatesEnabled() const
{
    return value(autoUpdates).toBool();
}

int AppConfig::autoUpdatesIntervalSecs() const
{
    return value(autoUpdatesInterval).toInt();
}

int AppConfig::configsDownloadIntervalSecs() const
{
    return value(configsDownloadInterval).toInt();
}

bool AppConfig::keepUserDesktopEntry() const
{
    return value(keepUserDesktop).toBool();
}

bool AppConfig::isNetCompressionEnabled() const
{
    return value(netCompression).toBool();
}

QString AppConfig::kappelAppKey(bool devProject) const
{
    return value(devProject ? kappelDevKeyOption : kappelReleaseKeyOption).toString();
}

bool AppConfig::isKappelDevProject() const
{
    return value(kappelDevProject).toBool();
}

int AppConfig::openGlGpuAccelerationMode() const
{
    return value(openGlMode).toInt();
}

bool AppConfig::isPacketsVerboseLogEnabled() const
{
    return value(packetsVerboseLog).toBool();
}

int AppConfig::requestsConnectTimeoutSecs() const
{
    return value(connectTimeout).toInt();
}

int AppConfig::requestsExecuteTimeoutSecs() const
{
    return value(executeTimeout).toInt();
}

bool AppConfig::showDevContextMenuActions() const
{
    return value(devContextMenu).toBool();
}

bool AppConfig::showMessageIds() const
{
    return value(messageIds).toBool();
}

bool AppConfig::skipGdprWindow() const
{
    return value(skipGdpr).toBool();
}

bool AppConfig::skipReleaseNotes() const
{
    return value(skipNotes).toBool();
}

bool AppConfig::skipUserAgreementWindow() const
{
    return value(skipAgreement).toBool();
}

bool AppConfig::sendStatsWhenLoggedOut() const
{
    return value(statsLoggedOut).toBool();
}

bool AppConfig::useSystemCrashHandler() const
{
    return value(systemCrashHandler).toBool();
}

bool AppConfig::isUiTesting() const
{
    return value(uiTesting).toBool();
}

QString AppConfig::gostProxyDebugHostsRegex() const
{
    return value(gostDebugHosts).toString();
}

bool AppConfig::isGostProxyEnabled() const
{
    return value(gostEnabled).toBool();
}

bool AppConfig::isGostProxyLogVerbose() const
{
    return value(gostVerbose).toBool();
}

QByteArray AppConfig::webviewCustomChromiumFlags() const
{
    return value(chromiumFlags).toByteArray();
}

int AppConfig::webviewGpuAccelerationMode() const
{
    return value(webviewMode).toInt();
}

AppConfig& GetAppConfig()
{
    static AppConfig config;
    return config;
}

namespace Utils
{
QString getAnalyticsTrackerHost()
{
    return analyticsTrackerHost;
}

QString getKappelHost()
{
    return hostOfUrl(config::get().url(config::urls::kappel));
}

QString getUpdateServerHost()
{
    return hostOfUrl(config::get().url(config::urls::update_win_release));
}
} // namespace Utils
