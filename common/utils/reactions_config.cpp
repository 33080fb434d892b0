#include "common/utils/reactions_config.h"

namespace Utils
{
    namespace
    {
        int32_t intOr(const QVariantMap& map, const char* key, int32_t fallback)
        {
            const auto it = map.constFind(QLatin1String(key));
            return it == map.cend() ? fallback : it->toInt(); // a value that is no number gives 0
        }

        bool boolOr(const QVariantMap& map, const char* key, bool fallback)
        {
            const auto it = map.constFind(QLatin1String(key));
            return it == map.cend() ? fallback : it->toBool();
        }
    }

    ReactionsConfig parseReactionsConfig(const QVariantMap& map, int apiVersion)
    {
        const QVariantMap config = map.value(QStringLiteral("config")).toMap();
        const QVariantMap onboarding = map.value(QStringLiteral("onboarding")).toMap();
        const QVariantMap indicators = map.value(QStringLiteral("indicators")).toMap();

        ReactionsConfig result;
        result.valid = map.contains(QStringLiteral("enabled"));
        result.enabled = boolOr(map, "enabled", false);
        result.recentReactionsEnabled = boolOr(config, "enable-recent-reactions", true);
        result.reactionsSubscriptionTtl = intOr(config, "reactions-subscription-ttl", 300);
        result.adminBadgeShownCount = intOr(onboarding, "admin-badge-shown-count", 1);
        result.userTooltipShownCount = intOr(onboarding, "user-tooltip-shown-count", 1);
        result.adminTooltipShownCount = intOr(onboarding, "admin-tooltip-shown-count", 1);
        result.indicatorsSubscriptionTtl = intOr(indicators, "indicators-subscription-ttl", 86400);
        result.indicatorsEnabled = result.enabled && boolOr(indicators, "enabled", false) && apiVersion >= 147;
        result.scrollToMessageButtonEnabled = result.indicatorsEnabled && boolOr(indicators, "show-scroll-to-message-button", false) && apiVersion >= 149;
        return result;
    }
}
