#pragma once

#include <cstdint>
#include <string_view>

namespace core
{
    // Statistics events the core sends itself.
    enum class stats_event : int32_t
    {
        app_crashed = 0,
        app_session_started = 1,
        ulogostproxy_start_failed = 4,
        ulogostproxy_stopped = 5,
        logout = 20,
        auth_login_try = 78,
        app_launch = 113,
    };

    // The name of a statistics event by its number; empty for a number outside the table.
    std::string_view stats_event_name(int32_t event);
    inline std::string_view stats_event_name(stats_event event) { return stats_event_name(static_cast<int32_t>(event)); }
}
