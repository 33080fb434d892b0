#include "gui/utils/autostart.h"

#include "gui/utils/product_values.h"
#include "common/app_config/app_config.h"
#include "common/files/product_folders.h"
#include "common/version/system_info.h"

#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QSettings>
#include <QtCore/QStandardPaths>

namespace
{
    QSettings& registry()
    {
        static QSettings store(QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
                                   .absoluteFilePath(QStringLiteral("tessary/registry.ini")),
                               QSettings::IniFormat);
        return store;
    }

    QString keyPath(const char* value)
    {
        return QStringLiteral("SOFTWARE/%1/%2").arg(Utils::getDesktopEntryName(), QLatin1String(value));
    }
}

namespace Utils
{
    bool createProductKeyIfMissing()
    {
        const QString key = QStringLiteral("SOFTWARE/%1").arg(getDesktopEntryName());
        if (registry().childGroups().contains(QStringLiteral("SOFTWARE")))
            return true;
        qInfo("[registry] create key \"%s\"", qUtf8Printable(key));
        registry().setValue(key + QStringLiteral("/created"), 1);
        registry().sync();
        if (registry().status() != QSettings::NoError)
        {
            qWarning("[registry] failed to create key \"%s\": error %d", qUtf8Printable(key), int(registry().status()));
            return false;
        }
        return true;
    }

    void setAutoStart(bool enable, bool onlyIfUnset)
    {
        if (onlyIfUnset && registry().contains(keyPath("startup")))
            return;
        registry().setValue(keyPath("startup"), enable ? 1 : 0);
        registry().sync();
    }

    bool isAutoStartEnabled()
    {
        const QVariant value = registry().value(keyPath("startup"));
        if (value.typeId() == QMetaType::QString && value.toString() != QLatin1String("0") && value.toString() != QLatin1String("1"))
        {
            qInfo("replace registry old startup value %s", qUtf8Printable(value.toString()));
            registry().setValue(keyPath("startup"), value.toString() == QLatin1String("true") ? 1 : 0);
        }
        return registry().value(keyPath("startup"), 0).toInt() != 0;
    }
}

namespace Utils
{
    void setRegistryValue(const char* name, int value)
    {
        registry().setValue(keyPath(name), value);
        registry().sync();
    }

    AutoUpdateAllowed isAutoUpdateAllowed()
    {
        if (!GetAppConfig().value(QStringLiteral("dev/autoupdates"), false).toBool())
            return {false, QStringLiteral("disabled in app settings")};
        if (registry().value(keyPath("updates"), 0).toUInt() != 1)
            return {false, QStringLiteral("disabled in registry")};
        return {true, {}};
    }
}
