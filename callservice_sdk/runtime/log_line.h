#pragma once

#include <atomic>
#include <sstream>
#include <string>

#include "callservice_sdk/sdk/log.h"

namespace calls::sdk {

std::atomic<int32_t>& logThreshold();

inline bool logEnabled(LogLevel level)
{
    return logThreshold().load(std::memory_order_relaxed) >= static_cast<int32_t>(level);
}

// One line under construction; delivered to the writer (or stdout) when destroyed.
class LogLine {
public:
    explicit LogLine(LogLevel level) : m_level(level) {}
    ~LogLine();
    LogLine(const LogLine&) = delete;
    LogLine& operator=(const LogLine&) = delete;

    template <typename T>
    LogLine& operator<<(const T& value)
    {
        m_text << value;
        return *this;
    }
    LogLine& operator<<(bool value)
    {
        m_text << (value ? '1' : '0');
        return *this;
    }

private:
    LogLevel m_level;
    std::ostringstream m_text;
};

// Logs the exception being handled; only for use inside a catch handler.
void logException(const char* text);

} // namespace calls::sdk

// The threshold is tested before any inserted value is evaluated. A for statement (not an if)
// keeps an else after the macro bound to the caller's own if.
#define SDK_LOG(level, name)                                                                       \
    for (bool sdkLogOnce = ::calls::sdk::logEnabled(::calls::sdk::LogLevel::level); sdkLogOnce;    \
         sdkLogOnce = false)                                                                       \
    ::calls::sdk::LogLine(::calls::sdk::LogLevel::level) << name << "(): "

#define SDK_TRACE(name)                                                                            \
    for (bool sdkLogOnce = ::calls::sdk::logEnabled(::calls::sdk::LogLevel::Trace); sdkLogOnce;    \
         sdkLogOnce = false)                                                                       \
    ::calls::sdk::LogLine(::calls::sdk::LogLevel::Trace) << name

// A line about one actor: "actor[ <id> ]: ..." follows the function name.
#define SDK_ACTOR_LOG(level, name, id) SDK_LOG(level, name) << "actor[ " << (id)
