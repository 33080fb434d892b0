#include "enhancement/enh/core/utils/scoped_log.h"

#include "enhancement/enh/core/utils/text_utils.h"

#include <spdlog/details/os.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/null_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <cstdlib>
#include <functional>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

namespace ulo::enh {

namespace {

const EnumNames& levelNames() {
    static const EnumNames names("kTrace, kDebug, kInfo, kWarn, kError, kCritical, kOff, _kUndefined");
    return names;
}

const EnumNames& verbosityNames() {
    static const EnumNames names("kMax, kMedium, kMin, _kUndefined");
    return names;
}

// Prints the writing thread's id in lower-case hexadecimal with the prefix 0x.
class thread_id_hex_formatter : public spdlog::custom_flag_formatter {
public:
    void format(const spdlog::details::log_msg& msg, const std::tm&, spdlog::memory_buf_t& dest) override {
        char buf[32];
        int n = std::snprintf(buf, sizeof buf, "0x%zx", static_cast<size_t>(msg.thread_id));
        dest.append(buf, buf + n);
    }
    std::unique_ptr<custom_flag_formatter> clone() const override {
        return std::make_unique<thread_id_hex_formatter>();
    }
};

const char* patternFor(LogVerbosity v) {
    switch (v) {
    case LogVerbosity::kMax: return "%^[ulo_enh] [%Y-%m-%d %H:%M:%S.%e] [thread %*] [%n] [%L] %v%$";
    case LogVerbosity::kMedium: return "%^[ulo_enh] [%Y-%m-%d %H:%M:%S.%e] [%n] [%L] %v%$";
    default: return "%^[ulo_enh] [%n] [%L] %v%$";
    }
}

uint64_t fnv1a(const std::string& s) {
    uint64_t h = 14695981039346656037ull;
    for (unsigned char c : s) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

struct LogTables {
    // spdlog's registry is made first, so that it outlives these tables: the loggers drop
    // themselves from it when the tables go.
    LogTables() { spdlog::details::registry::instance(); }
    std::mutex creatorsMutex;
    std::unordered_map<uint64_t, std::function<std::shared_ptr<ScopedLog>()>> creators;
    std::shared_mutex createdMutex;
    std::unordered_map<uint64_t, std::shared_ptr<ScopedLog>> created;
};

LogTables& tables() {
    static LogTables t;
    return t;
}

}  // namespace

LogLevel logLevelFromName(const std::string& name) {
    return static_cast<LogLevel>(levelNames().valueOf(name));
}

LogVerbosity logVerbosityFromName(const std::string& name) {
    return static_cast<LogVerbosity>(verbosityNames().valueOf(name));
}

ScopedLog::ScopedLog(const std::string& scope) {
    if (spdlog::get(scope))
        throw std::runtime_error(
            "You can't create two ScopedLog instances with the same scope name.Consider using 'FastScopedLog' or "
            "'static ScopedLog'");

    // Settings first, so that a bad value leaves nothing registered behind.
    const char* levelText = std::getenv("ULO_ENH_LOG_LEVEL");
    const char* verbosityText = std::getenv("ULO_ENH_LOG_VERBOSITY");
    const char* out = std::getenv("ULO_ENH_LOG_OUTSTREAM");
    const char* file = std::getenv("ULO_ENH_LOG_FSTREAM");
    LogLevel level = levelText ? logLevelFromName(levelText) : LogLevel::kOff;
    LogVerbosity verbosity = verbosityText ? logVerbosityFromName(verbosityText) : LogVerbosity::kMedium;

    spdlog::sink_ptr sink;
    if (out && std::string(out) == "STDOUT")
        sink = std::make_shared<spdlog::sinks::stdout_color_sink_mt>(spdlog::color_mode::automatic);
    else if (out && std::string(out) == "STDERR")
        sink = std::make_shared<spdlog::sinks::stderr_color_sink_mt>(spdlog::color_mode::automatic);
    else
        sink = std::make_shared<spdlog::sinks::null_sink_mt>();
    if (file) fileSink_ = std::make_shared<spdlog::sinks::basic_file_sink_mt>(file, false);

    auto logger = std::make_shared<spdlog::logger>(scope, sink);
    if (fileSink_) logger->sinks().push_back(fileSink_);
    logger->set_level(level >= LogLevel::_kUndefined ? spdlog::level::off
                                                     : static_cast<spdlog::level::level_enum>(level));
    for (auto& s : logger->sinks()) {
        auto formatter = std::make_unique<spdlog::pattern_formatter>(spdlog::pattern_time_type::local, "\r\n");
        formatter->add_flag<thread_id_hex_formatter>('*').set_pattern(patternFor(verbosity));
        s->set_formatter(std::move(formatter));
    }
    spdlog::register_logger(logger);
    logger_ = std::move(logger);
    level_ = level;
    verbosity_ = verbosity;
}

ScopedLog::~ScopedLog() {
    if (!logger_) return;
    logger_->flush();
    // The library may be unloaded before the process ends: spdlog's registry must not keep a
    // logger whose code goes with it.
    spdlog::drop(logger_->name());
}

void ScopedLog::write(int spdlogLevel, const char* file, int line, const char* function,
                      const std::string& message) {
    auto lvl = static_cast<spdlog::level::level_enum>(spdlogLevel);
    switch (verbosity_) {
    case LogVerbosity::kMax: logger_->log(lvl, "[fn {}] [source {}:{}]: {}", function, file, line, message); break;
    case LogVerbosity::kMedium: logger_->log(lvl, "[fn {}]: {}", function, message); break;
    default: logger_->log(lvl, ": {}", message); break;
    }
}

void ScopedLog::debug(const char* file, int line, const char* function, const std::string& message) {
    write(spdlog::level::debug, file, line, function, message);
}

void ScopedLog::info(const char* file, int line, const char* function, const std::string& message) {
    write(spdlog::level::info, file, line, function, message);
}

void ScopedLog::error(const char* file, int line, const char* function, const std::string& message) {
    write(spdlog::level::err, file, line, function, message);
}

FastScopedLog::FastScopedLog(const std::string& scope) {
    auto& t = tables();
    const uint64_t key = fnv1a(scope);
    {
        std::lock_guard lock(t.creatorsMutex);
        t.creators.try_emplace(key, [scope] { return std::make_shared<ScopedLog>(scope); });
    }
    {
        std::shared_lock lock(t.createdMutex);
        auto it = t.created.find(key);
        if (it != t.created.end()) {
            log_ = it->second;
            return;
        }
    }
    std::unique_lock lock(t.createdMutex);
    auto it = t.created.find(key);
    if (it != t.created.end()) {
        log_ = it->second;
        return;
    }
    std::function<std::shared_ptr<ScopedLog>()> creator;
    {
        std::lock_guard creatorsLock(t.creatorsMutex);
        creator = t.creators.at(key);
    }
    log_ = creator();
    t.created.emplace(key, log_);
}

}  // namespace ulo::enh
