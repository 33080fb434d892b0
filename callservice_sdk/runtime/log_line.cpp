#include "callservice_sdk/runtime/log_line.h"

#include <exception>
#include <iostream>

namespace calls::sdk {
namespace {

LogWriter& writer()
{
    static LogWriter instance;
    return instance;
}

} // namespace

std::atomic<int32_t>& logThreshold()
{
    static std::atomic<int32_t> threshold{static_cast<int32_t>(LogLevel::Debug)};
    return threshold;
}

void setLogLevel(LogLevel level)
{
    logThreshold().store(static_cast<int32_t>(level), std::memory_order_relaxed);
}

void setLogWriter(LogWriter newWriter)
{
    writer() = std::move(newWriter);
}

LogLine::~LogLine()
{
    const LogWriter& out = writer();
    if (out) {
        out(m_level, m_text.str());
        return;
    }
    std::cout << m_text.str();
    std::cout << "\n";
    std::cout.flush();
}

void logException(const char* text)
{
    try {
        throw;
    } catch (const std::exception& e) {
        SDK_LOG(Error, "logException") << text << " because of " << e.what();
    } catch (...) {
        SDK_LOG(Error, "logException") << text << " because of unknown exception";
    }
}

} // namespace calls::sdk
