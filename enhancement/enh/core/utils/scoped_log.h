// Named loggers of the library. Every logger takes its level, verbosity, console stream and
// optional log file from the environment when it is first created:
//   ULO_ENH_LOG_LEVEL      kTrace, kDebug, kInfo, kWarn, kError, kCritical, kOff, _kUndefined
//   ULO_ENH_LOG_VERBOSITY  kMax, kMedium, kMin, _kUndefined
//   ULO_ENH_LOG_OUTSTREAM  STDOUT or STDERR (anything else discards)
//   ULO_ENH_LOG_FSTREAM    a file that records are appended to
#pragma once

#include "enhancement/enh/core/utils/export.h"

#include <memory>
#include <string>

namespace spdlog {
class logger;
namespace sinks {
class sink;
}
}  // namespace spdlog

namespace ulo::enh {

enum class LogLevel : int32_t { kTrace = 0, kDebug, kInfo, kWarn, kError, kCritical, kOff, _kUndefined };
enum class LogVerbosity : int32_t { kMax = 0, kMedium, kMin, _kUndefined };

ENH_EXPORT LogLevel logLevelFromName(const std::string& name);
ENH_EXPORT LogVerbosity logVerbosityFromName(const std::string& name);

class ENH_EXPORT ScopedLog {
public:
    explicit ScopedLog(const std::string& scope);
    ~ScopedLog();
    ScopedLog(const ScopedLog&) = delete;
    ScopedLog& operator=(const ScopedLog&) = delete;

    LogLevel level() const { return level_; }
    LogVerbosity verbosity() const { return verbosity_; }
    bool admits(LogLevel l) const { return static_cast<int>(level_) <= static_cast<int>(l); }

    void debug(const char* file, int line, const char* function, const std::string& message);
    void info(const char* file, int line, const char* function, const std::string& message);
    void error(const char* file, int line, const char* function, const std::string& message);

private:
    void write(int spdlogLevel, const char* file, int line, const char* function, const std::string& message);

    LogVerbosity verbosity_ = LogVerbosity::kMedium;
    LogLevel level_ = LogLevel::kOff;
    std::shared_ptr<spdlog::logger> logger_;
    std::shared_ptr<spdlog::sinks::sink> fileSink_;
};

// A shared handle on the one ScopedLog of a scope name, created on first use in the process.
class ENH_EXPORT FastScopedLog {
public:
    explicit FastScopedLog(const std::string& scope);
    ScopedLog* operator->() const { return log_.get(); }
    ScopedLog& operator*() const { return *log_; }

private:
    std::shared_ptr<ScopedLog> log_;
};

}  // namespace ulo::enh

// Writes one record when the logger admits the level; the message is built only then.
#define ENH_LOG_AT(log, method, lvl, file, message)                              \
    do {                                                                          \
        if ((log)->admits(::ulo::enh::LogLevel::lvl))                             \
            (log)->method(file, __LINE__, __PRETTY_FUNCTION__, (message));        \
    } while (0)
#define ENH_LOG_DEBUG(log, file, message) ENH_LOG_AT(log, debug, kDebug, file, message)
#define ENH_LOG_INFO(log, file, message) ENH_LOG_AT(log, info, kInfo, file, message)
#define ENH_LOG_ERROR(log, file, message) ENH_LOG_AT(log, error, kError, file, message)
