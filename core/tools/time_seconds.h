#pragma once

#include <chrono>
#include <cstdint>

namespace core::tools
{
    // Points in time that the service sends in whole seconds since the epoch.
    using system_time = std::chrono::system_clock::time_point;

    inline system_time time_from_seconds(int64_t seconds)
    {
        return system_time(std::chrono::duration_cast<system_time::duration>(std::chrono::seconds(seconds)));
    }

    // Whole seconds, truncated.
    inline int64_t seconds_of(system_time time)
    {
        return std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
    }
}
