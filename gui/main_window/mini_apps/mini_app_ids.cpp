#include "gui/main_window/mini_apps/mini_app_ids.h"

#include "common/config/configuration.h"
#include "gui/utils/features.h"

#include <QtCore/QLoggingCategory>

namespace Logic::MiniApps
{
    QString vuziAppId() { return QStringLiteral("vuzi"); }
    QString tasksAppId() { return QStringLiteral("tasks"); }

    bool hasSelfAuth(const QString& _appId)
    {
        if (Features::isGroupPolicyEnabled())
        {
            qWarning("MiniApps::hasSelfAuth: not available in this build");
            return false;
        }
        const auto& config = config::get();
        if (_appId == vuziAppId())
            return config.is_on(config::features::vuzi_self_auth);
        if (_appId == QLatin1String("calendar"))
            return config.is_on(config::features::calendar_self_auth);
        if (_appId == QLatin1String("cloud"))
            return config.is_on(config::features::cloud_self_auth);
        return false;
    }
}
