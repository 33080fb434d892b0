#pragma once
// The proxy library's one logger. Records are key=value lines:
//   [time=<RFC 3339>] level=<name> msg=<text> file=<source:line> <fields sorted by key>
// They go to standard output until the host program installs a writer of its own.

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tls_proxy/base/error.h"

namespace tunnix::logger {

enum class Level : int { Panic = 0, Fatal = 1, Error = 2, Warning = 3, Info = 4, Debug = 5, Trace = 6 };

const char* LevelName(Level level);
// The level for a LOG_LEVEL text: "debug", "warn", "error" and "fatal" (any case) name their
// level; everything else, the empty text included, gives info.
Level parseLogLevel(std::string_view text);
// parseLogLevel of the environment variable LOG_LEVEL.
Level getLogLevel();
// The level fixed when the library was loaded.
Level CurrentLevel();

using Field = std::pair<std::string, std::string>;

// Where a record was written. The compiler builtins fill it at the call site; they work with
// every compiler the project builds with (clang 14's library has no std::source_location).
struct SourceLocation {
    const char* file = "";
    unsigned line = 0;
    static constexpr SourceLocation current(const char* file = __builtin_FILE(),
                                            unsigned line = __builtin_LINE()) noexcept {
        return SourceLocation{file, line};
    }
};

// A value as written into a line: bare when it consists only of ASCII letters, digits and
// "-._/@^+", otherwise double-quoted with backslash escapes.
std::string QuoteValue(std::string_view value);

// One formatted line, ended by a line feed.
std::string FormatLine(Level level, std::string_view msg, std::string_view file, unsigned line,
                       std::vector<Field> fields, bool timestamps,
                       std::chrono::system_clock::time_point now);

// A log record under construction: the base record plus fields added along the way.
class Record {
public:
    Record() = default;

    template <typename T>
    Record With(std::string key, const T& value) const {
        Record r = *this;
        r.set(std::move(key), ToText(value));
        return r;
    }

    void Error(std::string_view msg, SourceLocation loc = SourceLocation::current()) const {
        log(Level::Error, msg, loc);
    }
    void Warning(std::string_view msg, SourceLocation loc = SourceLocation::current()) const {
        log(Level::Warning, msg, loc);
    }
    void Info(std::string_view msg, SourceLocation loc = SourceLocation::current()) const {
        log(Level::Info, msg, loc);
    }
    void Debug(std::string_view msg, SourceLocation loc = SourceLocation::current()) const {
        log(Level::Debug, msg, loc);
    }

    const std::vector<Field>& fields() const { return fields_; }

private:
    void set(std::string key, std::string value);
    void log(Level level, std::string_view msg, const SourceLocation& loc) const;
    std::vector<Field> fields_;
};

// The record that every record of the library starts from: the field appName only.
Record ContextLogger();

// Replaces the output and the line format. A writer receives each line (with its line feed);
// calls never overlap. No writer sends the lines to standard output.
using WriterFunc = std::function<void(std::string_view line)>;
void SetWriterFunc(WriterFunc writer, bool timestamps);

}  // namespace tunnix::logger
