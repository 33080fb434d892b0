#include "tls_proxy/logger/logger.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <system_error>

namespace tunnix::logger {
namespace {

std::string ExecutableName() {
    std::error_code ec;
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || path.filename().empty()) return "UnknownApp";
    return path.filename().string();
}

// Serialises writer calls; the writer itself is called with the line only.
struct CustomWriter {
    std::mutex mu;
    WriterFunc func;
    void write(std::string_view line) {
        std::lock_guard lock(mu);
        func(line);
    }
};

struct State {
    std::mutex mu;
    Level level = getLogLevel();
    bool timestamps = true;
    std::shared_ptr<CustomWriter> writer;  // none: standard output
    Record base = Record().With("appName", ExecutableName());
};

State& state() {
    static State s;
    return s;
}

// Set up when the library is loaded, so the level comes from the environment at load time.
[[maybe_unused]] const bool kInitialised = (state(), true);

std::string Rfc3339(std::chrono::system_clock::time_point now) {
    std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[64];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
    std::string out = buf;
    long off = tm.tm_gmtoff;
    if (off == 0) return out + "Z";
    char sign = off < 0 ? '-' : '+';
    off = off < 0 ? -off : off;
    std::snprintf(buf, sizeof buf, "%c%02ld:%02ld", sign, off / 3600, (off % 3600) / 60);
    return out + buf;
}

bool IsBareChar(unsigned char c) {
    return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '/' || c == '@' || c == '^' ||
           c == '+';
}

// Length of a valid UTF-8 sequence starting at s[i], or 0.
size_t Utf8Length(std::string_view s, size_t i) {
    auto b = static_cast<unsigned char>(s[i]);
    size_t n = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 && b < 0xE0 ? 2 : 0;
    if (n == 0 || i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
    return n;
}

}  // namespace

const char* LevelName(Level level) {
    switch (level) {
        case Level::Panic: return "panic";
        case Level::Fatal: return "fatal";
        case Level::Error: return "error";
        case Level::Warning: return "warning";
        case Level::Info: return "info";
        case Level::Debug: return "debug";
        case Level::Trace: return "trace";
    }
    return "unknown";
}

Level parseLogLevel(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower == "debug") return Level::Debug;
    if (lower == "warn") return Level::Warning;
    if (lower == "error") return Level::Error;
    if (lower == "fatal") return Level::Fatal;
    return Level::Info;
}

Level getLogLevel() {
    const char* env = std::getenv("LOG_LEVEL");
    return parseLogLevel(env ? env : "");
}

Level CurrentLevel() { return state().level; }

std::string QuoteValue(std::string_view value) {
    if (std::all_of(value.begin(), value.end(), [](char c) { return IsBareChar(static_cast<unsigned char>(c)); }))
        return std::string(value);
    std::string out = "\"";
    for (size_t i = 0; i < value.size(); ++i) {
        auto c = static_cast<unsigned char>(value[i]);
        switch (c) {
            case '"': out += "\\\""; continue;
            case '\\': out += "\\\\"; continue;
            case '\n': out += "\\n"; continue;
            case '\r': out += "\\r"; continue;
            case '\t': out += "\\t"; continue;
            case '\a': out += "\\a"; continue;
            case '\b': out += "\\b"; continue;
            case '\f': out += "\\f"; continue;
            case '\v': out += "\\v"; continue;
            default: break;
        }
        if (c >= 0x20 && c < 0x7F) {
            out.push_back(static_cast<char>(c));
        } else if (size_t n = c >= 0x80 ? Utf8Length(value, i) : 0; n > 0) {
            out.append(value.substr(i, n));
            i += n - 1;
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        }
    }
    out += "\"";
    return out;
}

std::string FormatLine(Level level, std::string_view msg, std::string_view file, unsigned line,
                       std::vector<Field> fields, bool timestamps,
                       std::chrono::system_clock::time_point now) {
    std::string out;
    out.reserve(128);
    auto append = [&out](std::string_view key, std::string_view value) {
        if (!out.empty()) out.push_back(' ');
        out.append(key);
        out.push_back('=');
        out += QuoteValue(value);
    };
    if (timestamps) append("time", Rfc3339(now));
    append("level", LevelName(level));
    if (!msg.empty()) append("msg", msg);
    std::string base = std::filesystem::path(std::string(file)).filename().string();
    append("file", base + ":" + std::to_string(line));
    std::stable_sort(fields.begin(), fields.end(),
                     [](const Field& a, const Field& b) { return a.first < b.first; });
    for (const Field& f : fields) append(f.first, f.second);
    out.push_back('\n');
    return out;
}

void Record::set(std::string key, std::string value) {
    for (Field& f : fields_) {
        if (f.first == key) {
            f.second = std::move(value);
            return;
        }
    }
    fields_.emplace_back(std::move(key), std::move(value));
}

void Record::log(Level level, std::string_view msg, const SourceLocation& loc) const {
    State& s = state();
    if (static_cast<int>(level) > static_cast<int>(s.level)) return;
    std::unique_lock lock(s.mu);
    std::string line = FormatLine(level, msg, loc.file, loc.line, fields_, s.timestamps,
                                  std::chrono::system_clock::now());
    if (s.writer) {
        s.writer->write(line);
    } else {
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fflush(stdout);
    }
}

Record ContextLogger() { return state().base; }

void SetWriterFunc(WriterFunc writer, bool timestamps) {
    State& s = state();
    std::lock_guard lock(s.mu);
    s.timestamps = timestamps;
    if (writer) {
        auto w = std::make_shared<CustomWriter>();
        w->func = std::move(writer);
        s.writer = std::move(w);
    } else {
        s.writer.reset();
    }
}

}  // namespace tunnix::logger
