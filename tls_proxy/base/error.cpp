#include "tls_proxy/base/error.h"

namespace tunnix {

Error Error::New(std::string text, ErrorKind kind) {
    Error e;
    e.rep_ = std::make_shared<const Rep>(Rep{std::move(text), kind, {}});
    return e;
}

Error Error::Wrap(std::string text, Error cause) {
    Error e;
    std::vector<Error> causes;
    if (cause) causes.push_back(std::move(cause));
    e.rep_ = std::make_shared<const Rep>(Rep{std::move(text), ErrorKind::Generic, std::move(causes)});
    return e;
}

Error Error::Join(Error first, Error second) {
    if (!first) return second;
    if (!second) return first;
    Error e;
    std::string text = first.text() + "\n" + second.text();
    e.rep_ = std::make_shared<const Rep>(
        Rep{std::move(text), ErrorKind::Generic, {std::move(first), std::move(second)}});
    return e;
}

const std::string& Error::text() const {
    static const std::string empty;
    return rep_ ? rep_->text : empty;
}

bool Error::Is(ErrorKind kind) const {
    if (!rep_) return false;
    if (rep_->kind == kind && kind != ErrorKind::Generic) return true;
    for (const Error& c : rep_->causes)
        if (c.Is(kind)) return true;
    return false;
}

namespace detail {

std::string FormatPieces(std::string_view format, const std::vector<std::string>& args) {
    std::string out;
    out.reserve(format.size() + 32);
    size_t next = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        char c = format[i];
        if (c != '%' || i + 1 >= format.size()) {
            out.push_back(c);
            continue;
        }
        char verb = format[i + 1];
        if (verb == '%') {
            out.push_back('%');
            ++i;
        } else if (verb == 's' || verb == 'd' || verb == 'v' || verb == 'w') {
            out += next < args.size() ? args[next] : std::string("%!") + verb + "(MISSING)";
            ++next;
            ++i;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

}  // namespace detail
}  // namespace tunnix
