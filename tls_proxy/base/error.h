#pragma once
// Error values of the proxy library: every operation returns one. An error carries its text
// and, when it wraps another error, that cause, so callers can still ask what lies beneath
// (the end of a stream, a closed connection, a timeout).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace tunnix {

// Exhausted: the process or the system is out of file descriptors; it passes when some are freed.
enum class ErrorKind { Generic, EndOfStream, Closed, Timeout, Exhausted };

class Error {
public:
    Error() = default;

    static Error New(std::string text, ErrorKind kind = ErrorKind::Generic);
    // An error whose text is `text` and that keeps `cause` attached.
    static Error Wrap(std::string text, Error cause);
    // Both errors joined: the texts are separated by a line feed, both stay attached.
    static Error Join(Error first, Error second);

    static Error EndOfStream() { return New("EOF", ErrorKind::EndOfStream); }

    explicit operator bool() const { return rep_ != nullptr; }
    const std::string& text() const;
    // True when this error or one of its causes is of the given kind.
    bool Is(ErrorKind kind) const;

private:
    struct Rep {
        std::string text;
        ErrorKind kind = ErrorKind::Generic;
        std::vector<Error> causes;
    };
    std::shared_ptr<const Rep> rep_;
};

// Text form of a value, as the library writes values into messages and log fields.
inline std::string ToText(const std::string& s) { return s; }
inline std::string ToText(std::string_view s) { return std::string(s); }
inline std::string ToText(const char* s) { return s ? std::string(s) : std::string(); }
inline std::string ToText(bool b) { return b ? "true" : "false"; }
inline std::string ToText(const Error& e) { return e ? e.text() : std::string("<nil>"); }
template <typename T>
    requires std::is_arithmetic_v<T>
std::string ToText(T v) { return std::to_string(v); }

namespace detail {
std::string FormatPieces(std::string_view format, const std::vector<std::string>& args);
template <typename T> void CollectCause(Error& out, const T&) { (void)out; }
inline void CollectCause(Error& out, const Error& e) { if (!out) out = e; }
}  // namespace detail

// Fills a message in the style of the library's quoted formats: each placeholder (%s, %d, %v
// or %w) takes the next argument in its text form; "%%" is a percent sign.
template <typename... Args>
std::string Format(std::string_view format, const Args&... args) {
    return detail::FormatPieces(format, {ToText(args)...});
}

// Like Format, and the first Error among the arguments stays attached as the cause (%w).
template <typename... Args>
Error Errorf(std::string_view format, const Args&... args) {
    Error cause;
    (detail::CollectCause(cause, args), ...);
    std::string text = Format(format, args...);
    if (cause) return Error::Wrap(std::move(text), cause);
    return Error::New(std::move(text));
}

}  // namespace tunnix
