#pragma once

// How long a server request waits before it is sent again after a failed attempt, how the wait
// grows and how many attempts are allowed. Every request carries a copy.

#include <cstdint>

#include <QVariantMap>

namespace core::wim
{
    struct retry_policy
    {
        int32_t base_delay_msec = 1000;
        double backoff_factor = 1.2;
        double jitter_factor = 0.2;
        int32_t max_delay_msec = 1800000;
        // Attempts allowed; 0 means no limit.
        int32_t max_resend_count = 0;
    };

    retry_policy default_policy();

    // Each field from the value of its key ("base_delay_msec", "backoff_factor", ...), or its
    // default when the key is absent; a value that is no number gives 0.
    retry_policy policy_from_map(const QVariantMap& map);

    // The policy of the remote setting "packet_resend_config", read anew on every call.
    retry_policy configured_policy();

    // The wait before the next resend: the base delay after no wait, else the previous wait grown
    // by the backoff factor plus the previous wait give or take the jitter share, capped.
    int32_t next_delay(int32_t previous_msec, const retry_policy& policy);
}
