#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "callservice_sdk/sdk/export.h"

namespace calls::sdk {

enum class LogLevel : int32_t {
    Error = 0,
    Warning = 1,
    Info = 2,
    Debug = 3,
    Trace = 4,
};

using LogWriter = std::function<void(LogLevel, const std::string&)>;

// Lines of level L are produced while the threshold is at least L (initially Debug).
QUENNET_API void setLogLevel(LogLevel level);
// Receives every produced line without a line end; an empty writer sends lines to stdout.
QUENNET_API void setLogWriter(LogWriter writer);

} // namespace calls::sdk
