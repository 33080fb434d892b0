#include "core/wim/retry_policy.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QRandomGenerator>

#include "core/configuration/features.h"

namespace core::wim
{
    namespace
    {
        // Integers of the setting are clamped into 32 bits instead of wrapping.
        int32_t to_int32(const QVariant& value)
        {
            bool ok = false;
            const double number = value.toDouble(&ok);
            if (!ok || std::isnan(number))
                return 0;
            const double clamped = std::clamp(std::trunc(number), double(std::numeric_limits<int32_t>::min()),
                                              double(std::numeric_limits<int32_t>::max()));
            return static_cast<int32_t>(clamped);
        }

        double to_double(const QVariant& value)
        {
            bool ok = false;
            const double number = value.toDouble(&ok);
            return ok && std::isfinite(number) ? number : 0.0;
        }
    }

    retry_policy default_policy()
    {
        return {};
    }

    retry_policy policy_from_map(const QVariantMap& map)
    {
        retry_policy policy;
        if (const auto it = map.constFind(QStringLiteral("base_delay_msec")); it != map.cend())
            policy.base_delay_msec = to_int32(*it);
        if (const auto it = map.constFind(QStringLiteral("backoff_factor")); it != map.cend())
            policy.backoff_factor = to_double(*it);
        if (const auto it = map.constFind(QStringLiteral("jitter_factor")); it != map.cend())
            policy.jitter_factor = to_double(*it);
        if (const auto it = map.constFind(QStringLiteral("max_delay_msec")); it != map.cend())
            policy.max_delay_msec = to_int32(*it);
        if (const auto it = map.constFind(QStringLiteral("max_resend_count")); it != map.cend())
            policy.max_resend_count = to_int32(*it);
        return policy;
    }

    retry_policy configured_policy()
    {
        return policy_from_map(get_packet_resend_config());
    }

    int32_t next_delay(int32_t previous_msec, const retry_policy& policy)
    {
        if (previous_msec == 0)
            return policy.base_delay_msec;

        constexpr double int32_max = std::numeric_limits<int32_t>::max();
        constexpr double int32_min = std::numeric_limits<int32_t>::min();
        const auto truncated = [&](double v) { return static_cast<int64_t>(std::clamp(std::trunc(v), int32_min, int32_max)); };

        const double previous = previous_msec;
        const int64_t low = truncated((1.0 - policy.jitter_factor) * previous);
        const int64_t high = truncated((1.0 + policy.jitter_factor) * previous);
        int64_t random_part = low;
        if (high > low)
        {
            const uint64_t x = QRandomGenerator::global()->generate();
            random_part = low + static_cast<int64_t>((static_cast<uint64_t>(high - low) * x) >> 32);
        }

        const double candidate = previous * policy.backoff_factor + static_cast<double>(random_part);
        const double capped = std::min(candidate, static_cast<double>(policy.max_delay_msec));
        // The cap comes before the conversion, so a large setting never wraps the wait.
        return static_cast<int32_t>(std::clamp(std::trunc(capped), 0.0, int32_max));
    }
}
