// Parser of the configuration language: JSON plus the relaxed UCL forms (bare keys, "=" or
// no separator, nested objects without a separator, ';' or ',' or a line end between
// entries, '#' and nested '/* */' comments, single-quoted strings, number suffixes, yes/no/on/off).
#include "compat/ucl/ucl_object.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

struct ucl_parser {
    ucl_object_t* top = nullptr;
    std::string error;
};

namespace {

constexpr int kMaxDepth = 128;

struct ParseError {
    std::string message;
};

class Reader {
public:
    Reader(const char* data, size_t len, ucl_duplicate_strategy strategy)
        : p_(data), end_(data + len), begin_(data), strategy_(strategy) {}

    ucl_object_t* parseTop() {
        skipSpace();
        ucl_object_t* result = nullptr;
        if (p_ < end_ && *p_ == '{') {
            ++p_;
            result = parseObjectBody('}', 1);
            guardedExpect(result, '}');
        } else if (p_ < end_ && *p_ == '[') {
            ++p_;
            result = parseArrayBody(1);
        } else {
            result = parseObjectBody('\0', 1);
        }
        try {
            skipSpace();
            if (p_ < end_) fail("trailing characters after the top object");
        } catch (...) {
            ucl_object_unref(result);
            throw;
        }
        return result;
    }

private:
    [[noreturn]] void fail(const std::string& what) {
        size_t line = 1, column = 1;
        for (const char* c = begin_; c < p_ && c < end_; ++c) {
            if (*c == '\n') {
                ++line;
                column = 1;
            } else {
                ++column;
            }
        }
        std::string msg = "error while parsing: line: " + std::to_string(line) +
                          ", column: " + std::to_string(column) + " - '" + what + "'";
        if (p_ < end_) {
            unsigned char c = static_cast<unsigned char>(*p_);
            char buf[16];
            if (c >= 0x20 && c < 0x7f) std::snprintf(buf, sizeof buf, "'%c'", c);
            else std::snprintf(buf, sizeof buf, "0x%02x", c);
            msg += ", character: ";
            msg += buf;
        } else {
            msg += ", at end of input";
        }
        throw ParseError{msg};
    }

    void expect(char c) {
        skipSpace();
        if (p_ >= end_ || *p_ != c) fail(std::string("expected '") + c + "'");
        ++p_;
    }

    // Skips blanks, line ends and comments.
    void skipSpace() { skipInline(); }

    // Skips blanks, line ends and comments; returns true when a line end was passed.
    bool skipInline() {
        bool newline = false;
        while (p_ < end_) {
            char c = *p_;
            if (c == ' ' || c == '\t' || c == '\r') {
                ++p_;
            } else if (c == '\n') {
                newline = true;
                ++p_;
            } else if (c == '#') {
                while (p_ < end_ && *p_ != '\n') ++p_;
            } else if (c == '/' && p_ + 1 < end_ && p_[1] == '*') {
                skipBlockComment();
            } else {
                break;
            }
        }
        return newline;
    }

    void skipBlockComment() {
        int depth = 0;
        do {
            if (p_ + 1 < end_ && p_[0] == '/' && p_[1] == '*') {
                ++depth;
                p_ += 2;
            } else if (p_ + 1 < end_ && p_[0] == '*' && p_[1] == '/') {
                --depth;
                p_ += 2;
            } else if (p_ < end_) {
                ++p_;
            } else {
                fail("unfinished multiline comment");
            }
        } while (depth > 0);
    }

    static bool isKeyChar(char c) {
        unsigned char u = static_cast<unsigned char>(c);
        return std::isalnum(u) || c == '_' || c == '-' || c == '.' || c == '/' || c == '$' || c == '@' ||
               u >= 0x80;
    }

    static bool isAtomEnd(char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',' || c == ';' || c == ']' ||
               c == '}' || c == '#' || c == '{' || c == '[';
    }

    std::string parseKey() {
        if (p_ < end_ && (*p_ == '"' || *p_ == '\'')) return parseQuoted();
        const char* start = p_;
        while (p_ < end_ && isKeyChar(*p_)) ++p_;
        if (p_ == start) fail("invalid character in a key");
        return std::string(start, p_);
    }

    static void appendUtf8(std::string& out, uint32_t cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    uint32_t parseHex4() {
        if (end_ - p_ < 4) fail("bad unicode escape");
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            char c = *p_++;
            v <<= 4;
            if (c >= '0' && c <= '9') v |= c - '0';
            else if (c >= 'a' && c <= 'f') v |= c - 'a' + 10;
            else if (c >= 'A' && c <= 'F') v |= c - 'A' + 10;
            else fail("bad unicode escape");
        }
        return v;
    }

    std::string parseQuoted() {
        char quote = *p_++;
        std::string out;
        while (true) {
            if (p_ >= end_) fail("unfinished string");
            char c = *p_++;
            if (c == quote) break;
            if (c == '\\') {
                if (p_ >= end_) fail("unfinished string");
                char e = *p_++;
                if (quote == '\'') {
                    // Single-quoted strings know only the escaped quote and a line continuation.
                    if (e == '\'') out += '\'';
                    else if (e == '\n') {
                    } else {
                        out += '\\';
                        out += e;
                    }
                    continue;
                }
                switch (e) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    uint32_t cp = parseHex4();
                    if (cp >= 0xD800 && cp < 0xDC00 && end_ - p_ >= 6 && p_[0] == '\\' && p_[1] == 'u') {
                        p_ += 2;
                        uint32_t lo = parseHex4();
                        if (lo >= 0xDC00 && lo < 0xE000) cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                        else fail("bad surrogate pair");
                    }
                    appendUtf8(out, cp);
                    break;
                }
                default: fail("invalid escape sequence");
                }
            } else {
                if (c == '\n' && quote == '"') fail("line end inside a string");
                out += c;
            }
        }
        return out;
    }

    // A heredoc: <<TAG, a line end, the text, and TAG alone on a line.
    std::string parseHeredoc() {
        p_ += 2;
        const char* tagStart = p_;
        while (p_ < end_ && std::isupper(static_cast<unsigned char>(*p_))) ++p_;
        std::string tag(tagStart, p_);
        if (tag.empty() || p_ >= end_ || *p_ != '\n') fail("bad multiline string");
        ++p_;
        const char* textStart = p_;
        while (p_ < end_) {
            const char* lineStart = p_;
            while (p_ < end_ && *p_ != '\n') ++p_;
            if (std::string(lineStart, p_) == tag) {
                std::string text(textStart, lineStart > textStart ? lineStart - 1 : textStart);
                return text;
            }
            if (p_ < end_) ++p_;
        }
        fail("unfinished multiline string");
    }

    static bool parseNumber(const std::string& atom, ucl_object_t* out) {
        const char* s = atom.c_str();
        const char* e = s + atom.size();
        if (atom.empty()) return false;
        const char* digits = s;
        if (*digits == '-' || *digits == '+') ++digits;
        if (digits >= e || !(std::isdigit(static_cast<unsigned char>(*digits)) || *digits == '.')) return false;

        char* stop = nullptr;
        bool isFloat = false;
        int64_t iv = 0;
        double dv = 0;
        if (e - digits > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
            errno = 0;
            long long v = std::strtoll(s, &stop, 16);
            if (errno == ERANGE || stop == digits + 2) return false;
            iv = v;
        } else {
            bool hasFloatChar = false;
            for (const char* c = digits; c < e; ++c) {
                if (*c == '.' || *c == 'e' || *c == 'E') {
                    // 'e' may only be an exponent when a digit or sign follows it.
                    if (*c != '.' && !(c + 1 < e && (std::isdigit(static_cast<unsigned char>(c[1])) ||
                                                      c[1] == '-' || c[1] == '+')))
                        break;
                    hasFloatChar = true;
                }
                if (!(std::isdigit(static_cast<unsigned char>(*c)) || *c == '.' || *c == 'e' || *c == 'E' ||
                      *c == '-' || *c == '+'))
                    break;
            }
            if (hasFloatChar) {
                errno = 0;
                dv = std::strtod(s, &stop);
                if (stop == s) return false;
                isFloat = true;
            } else {
                errno = 0;
                long long v = std::strtoll(s, &stop, 10);
                if (stop == s) return false;
                if (errno == ERANGE) {
                    dv = std::strtod(s, &stop);
                    isFloat = true;
                } else {
                    iv = v;
                }
            }
        }
        std::string suffix(static_cast<const char*>(stop), e);
        if (suffix.empty()) {
            if (isFloat) {
                out->type = UCL_FLOAT;
                out->dv = dv;
            } else {
                out->type = UCL_INT;
                out->iv = iv;
            }
            return true;
        }
        std::string lower;
        for (char c : suffix) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        double value = isFloat ? dv : static_cast<double>(iv);
        struct Mult {
            const char* name;
            double factor;
            bool time;
        };
        static const Mult mults[] = {
            {"k", 1e3, false},  {"m", 1e6, false},     {"g", 1e9, false},     {"kb", 1024.0, false},
            {"mb", 1048576.0, false}, {"gb", 1073741824.0, false}, {"ms", 1e-3, true}, {"s", 1.0, true},
            {"min", 60.0, true}, {"h", 3600.0, true},   {"d", 86400.0, true},  {"w", 604800.0, true},
            {"y", 31536000.0, true},
        };
        for (const auto& m : mults) {
            if (lower != m.name) continue;
            if (m.time) {
                out->type = UCL_TIME;
                out->dv = value * m.factor;
            } else if (isFloat) {
                out->type = UCL_FLOAT;
                out->dv = value * m.factor;
            } else {
                double scaled = static_cast<double>(iv) * m.factor;
                if (std::fabs(scaled) >= 9.2e18) return false;
                out->type = UCL_INT;
                out->iv = static_cast<int64_t>(scaled);
            }
            return true;
        }
        return false;
    }

    ucl_object_t* parseAtom() {
        const char* start = p_;
        while (p_ < end_ && !isAtomEnd(*p_)) {
            if (*p_ == '/' && p_ + 1 < end_ && p_[1] == '*') break;
            ++p_;
        }
        std::string atom(start, p_);
        // Trailing blanks were cut by isAtomEnd; a bare word ends at the first blank.
        if (atom.empty()) fail("value expected");
        auto* obj = ucl_object_new();
        if (atom == "true" || atom == "yes" || atom == "on") {
            obj->type = UCL_BOOLEAN;
            obj->bv = true;
        } else if (atom == "false" || atom == "no" || atom == "off") {
            obj->type = UCL_BOOLEAN;
            obj->bv = false;
        } else if (atom == "null") {
            obj->type = UCL_NULL;
        } else if (!parseNumber(atom, obj)) {
            obj->type = UCL_STRING;
            obj->str = atom;
        }
        return obj;
    }

    ucl_object_t* parseValue(int depth) {
        skipSpace();
        if (p_ >= end_) fail("value expected");
        char c = *p_;
        if (c == '{') {
            ++p_;
            ucl_object_t* obj = parseObjectBody('}', depth + 1);
            guardedExpect(obj, '}');
            return obj;
        }
        if (c == '[') {
            ++p_;
            return parseArrayBody(depth + 1);
        }
        if (c == '"' || c == '\'' || (c == '<' && p_ + 1 < end_ && p_[1] == '<')) {
            std::string text = c == '<' ? parseHeredoc() : parseQuoted();
            auto* obj = ucl_object_typed_new(UCL_STRING);
            obj->str = std::move(text);
            return obj;
        }
        return parseAtom();
    }

    void guardedExpect(ucl_object_t* obj, char c) {
        try {
            expect(c);
        } catch (...) {
            ucl_object_unref(obj);
            throw;
        }
    }

    ucl_object_t* parseArrayBody(int depth) {
        if (depth > kMaxDepth) fail("nesting too deep");
        auto* arr = ucl_object_typed_new(UCL_ARRAY);
        try {
            while (true) {
                skipSpace();
                if (p_ >= end_) fail("unfinished array");
                if (*p_ == ']') {
                    ++p_;
                    return arr;
                }
                arr->elems.push_back(parseValue(depth));
                skipSpace();
                if (p_ < end_ && (*p_ == ',' || *p_ == ';')) {
                    ++p_;
                } else if (p_ < end_ && *p_ != ']') {
                    fail("delimiter expected in an array");
                }
            }
        } catch (...) {
            ucl_object_unref(arr);
            throw;
        }
    }

    void addMember(ucl_object_t* obj, const std::string& key, ucl_object_t* value) {
        if (strategy_ == UCL_DUPLICATE_ERROR && obj->index.count(key)) {
            ucl_object_unref(value);
            fail("duplicate element for key '" + key + "'");
        }
        ucl_detail::addMember(obj, value, key, strategy_ == UCL_DUPLICATE_REWRITE);
    }

    ucl_object_t* parseObjectBody(char term, int depth) {
        if (depth > kMaxDepth) fail("nesting too deep");
        auto* obj = ucl_object_typed_new(UCL_OBJECT);
        try {
            while (true) {
                skipSpace();
                while (p_ < end_ && (*p_ == ',' || *p_ == ';')) {
                    ++p_;
                    skipSpace();
                }
                if (p_ >= end_) {
                    if (term == '\0') return obj;
                    fail("unfinished object");
                }
                if (*p_ == term) return obj;
                if (*p_ == '.') {
                    const char* s = p_;
                    ++p_;
                    while (p_ < end_ && isKeyChar(*p_)) ++p_;
                    std::string name(s, p_);
                    p_ = s;
                    fail("macros are not supported: '" + name + "'");
                }
                std::string key = parseKey();
                skipInline();
                bool separator = false;
                if (p_ < end_ && (*p_ == ':' || *p_ == '=')) {
                    ++p_;
                    separator = true;
                }
                skipInline();
                if (p_ >= end_) fail("value expected");
                if (!separator && *p_ != '{' && *p_ != '[' && (*p_ == ',' || *p_ == ';' || *p_ == term))
                    fail("value expected");
                ucl_object_t* value = parseValue(depth);
                addMember(obj, key, value);
                bool newline = skipInline();
                if (p_ < end_ && (*p_ == ',' || *p_ == ';')) {
                    ++p_;
                } else if (p_ < end_ && *p_ != term && !newline && value->type != UCL_OBJECT &&
                           value->type != UCL_ARRAY) {
                    fail("delimiter expected after a value");
                }
            }
        } catch (...) {
            ucl_object_unref(obj);
            throw;
        }
    }

    const char* p_;
    const char* end_;
    const char* begin_;
    ucl_duplicate_strategy strategy_;
};

bool addData(ucl_parser* parser, const char* data, size_t len, ucl_duplicate_strategy strategy) {
    if (!parser) return false;
    if (!parser->error.empty()) return false;
    try {
        Reader reader(data ? data : "", data ? len : 0, strategy);
        ucl_object_t* obj = reader.parseTop();
        if (parser->top && parser->top->type == UCL_OBJECT && obj->type == UCL_OBJECT) {
            // A further chunk adds its keys to the first chunk's top object.
            for (auto* m : obj->members) {
                ucl_object_ref(m);
                ucl_object_insert_key(parser->top, m, m->key.c_str(), m->key.size(), true);
                // The chain behind m now belongs to the new home only through m itself.
            }
            ucl_object_unref(obj);
        } else {
            ucl_object_unref(parser->top);
            parser->top = obj;
        }
        return true;
    } catch (const ParseError& e) {
        parser->error = e.message;
        return false;
    } catch (const std::bad_alloc&) {
        parser->error = "out of memory";
        return false;
    }
}

}  // namespace

extern "C" {

ucl_parser* ucl_parser_new(int) { return new ucl_parser; }

unsigned ucl_parser_get_default_priority(ucl_parser*) { return 0; }

bool ucl_parser_add_chunk_full(ucl_parser* parser, const unsigned char* data, size_t len, unsigned,
                               ucl_duplicate_strategy strat, ucl_parse_type parse_type) {
    if (parser && parse_type != UCL_PARSE_UCL && parse_type != UCL_PARSE_AUTO) {
        parser->error = "unsupported parse type";
        return false;
    }
    return addData(parser, reinterpret_cast<const char*>(data), len, strat);
}

bool ucl_parser_add_chunk(ucl_parser* parser, const unsigned char* data, size_t len) {
    return addData(parser, reinterpret_cast<const char*>(data), len, UCL_DUPLICATE_APPEND);
}

bool ucl_parser_add_string(ucl_parser* parser, const char* data, size_t len) {
    if (data && len == 0) len = std::strlen(data);
    return addData(parser, data, len, UCL_DUPLICATE_APPEND);
}

bool ucl_parser_add_file(ucl_parser* parser, const char* filename) {
    if (!parser) return false;
    if (!filename) {
        parser->error = "cannot open file: no file name";
        return false;
    }
    std::ifstream in(filename, std::ios::binary);
    if (!in) {
        parser->error = std::string("cannot open file ") + filename + ": " + std::strerror(errno);
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    std::string s = text.str();
    return addData(parser, s.data(), s.size(), UCL_DUPLICATE_APPEND);
}

ucl_object_t* ucl_parser_get_object(ucl_parser* parser) {
    if (!parser || !parser->error.empty() || !parser->top) return nullptr;
    return ucl_object_ref(parser->top);
}

const char* ucl_parser_get_error(ucl_parser* parser) {
    if (!parser || parser->error.empty()) return nullptr;
    return parser->error.c_str();
}

void ucl_parser_free(ucl_parser* parser) {
    if (!parser) return;
    ucl_object_unref(parser->top);
    delete parser;
}

}  // extern "C"
