#pragma once

#include <QtCore/QVariantMap>

#include <cstdint>

namespace Utils
{
    // The remotely switched and tuned settings of message reactions.
    struct ReactionsConfig
    {
        bool valid = true;
        bool enabled = false;
        bool recentReactionsEnabled = true;
        int32_t reactionsSubscriptionTtl = 300;
        int32_t adminBadgeShownCount = 1;
        int32_t userTooltipShownCount = 1;
        int32_t adminTooltipShownCount = 1;
        int32_t indicatorsSubscriptionTtl = 86400;
        bool indicatorsEnabled = false;
        bool scrollToMessageButtonEnabled = false;
    };

    // Reads the record from a map (a JSON object); the indicators need client API version 147,
    // the scroll-to-message button 149.
    ReactionsConfig parseReactionsConfig(const QVariantMap& map, int apiVersion);
}
