#include "common/files/product_folders.h"

#include "common/config/configuration.h"
#include "common/version/system_info.h"
#include "common/version/version_info.h"

#include <QDir>
#include <QStandardPaths>
#include <QStringList>

#include <cstdlib>

namespace
{
QString stateHome()
{
    const QString fromEnvironment = qEnvironmentVariable("XDG_STATE_HOME");
    if (QDir::isAbsolutePath(fromEnvironment))
        return QDir::cleanPath(fromEnvironment);
    return QDir::homePath() + QStringLiteral("/.local/state");
}

QString systemConfigHome()
{
    const QStringList folders = QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
    return folders.size() > 1 ? folders.last() : QString();
}

// The base folders are taken once, when the program is loaded.
const QString dataBase = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
const QString configBase = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
const QString stateBase = stateHome();

QString productFolderName()
{
    QString name = config::get().string(config::values::product_path);
    if (config::get().is_develop())
        name += QStringLiteral(" develop");
    return name;
}
} // namespace

namespace Utils
{
QString getProductDataPath()
{
    return QStringLiteral("%1/%2").arg(dataBase, productFolderName());
}

QString getLogsPath()
{
    return QStringLiteral("%1/%2/logs").arg(stateBase, productFolderName());
}

QString getSettingsPath()
{
    return QStringLiteral("%1/%2/settings").arg(configBase, productFolderName());
}

QString getReportsPath()
{
    return QStringLiteral("%1/reports").arg(getProductDataPath());
}

QString getExternalConfigFileName()
{
    return QStringLiteral("pellum-config.json");
}

QString getExternalConfigPath()
{
    return QStringLiteral("%1/%2").arg(getProductDataPath(), getExternalConfigFileName());
}

QString getProxyIniPath(bool allUsers)
{
    const QString folder = allUsers ? systemConfigHome() : configBase;
    if (folder.isEmpty())
        return QString();
    return QStringLiteral("%1/%2/proxy.ini").arg(folder, config::get_product_name_short());
}

QString getDesktopEntryName()
{
    return config::get_product_name_short() + QStringLiteral(".desktop");
}

QString getProductVariant()
{
    return QStringLiteral("pellum");
}

bool isPackageInstall()
{
    return false;
}

QString getClientDescription(const QString& userId)
{
    const auto& c = config::get();
    QString description = c.string(config::values::user_agent_app_name);
    description += QStringLiteral(" Desktop ");
    description += userId.isEmpty() ? QStringLiteral("#no_user_id#") : userId;
    description += QLatin1Char(' ') + c.string(config::values::dev_id_win);
    description += QLatin1Char(' ') + common::version_info().get_display_string();
    description += QLatin1Char(' ') + getOsName().replace(QLatin1Char(' '), QLatin1Char('_'));
    description += QStringLiteral(" PC");
    return description;
}
} // namespace Utils

namespace config
{
QString get_app_name()
{
    return get().string(values::app_name_win);
}

QString get_product_name()
{
    return get().string(values::product_name);
}

QString get_product_name_short()
{
    return get().string(values::product_name_short);
}
} // namespace config
