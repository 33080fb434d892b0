#pragma once

#include <chrono>
#include <cstdint>

namespace calls::sdk {

// The timestamp written into every header: system time in 100-nanosecond units since 1970.
inline int64_t nowTimestamp()
{
    using Ticks = std::chrono::duration<int64_t, std::ratio<1, 10000000>>;
    return std::chrono::duration_cast<Ticks>(std::chrono::system_clock::now().time_since_epoch()).count();
}

} // namespace calls::sdk
