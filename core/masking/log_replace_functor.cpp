#include "core/masking/log_replace_functor.h"

#include "core/tools/binary_stream.h"
#include "core/wim/wim_packet.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QString>

#include <algorithm>
#include <cctype>

namespace core
{
    namespace
    {
        bool holds_at(std::string_view text, size_t pos, std::string_view what)
        {
            return pos <= text.size() && text.size() - pos >= what.size() && text.compare(pos, what.size(), what) == 0;
        }

        void hide(std::string& text, size_t pos)
        {
            if (text[pos] != ' ')
                text[pos] = '*';
        }

        struct encoded_texts
        {
            std::string quote = wim::wim_packet::url_encode("\""); // %22
            std::string close_bracket = wim::wim_packet::url_encode("]"); // %5D
            std::string escaped_quote = wim::wim_packet::url_encode("\\\""); // %5C%22
        };

        const encoded_texts& encoded()
        {
            static const encoded_texts texts;
            return texts;
        }

        // Hides a JSON value up to its terminator; see the rules in the comments below.
        void walk_string(std::string& t, size_t& p, std::string_view terminator, std::string_view escape)
        {
            const size_t length = t.size();
            const bool array = terminator == "]";
            int64_t depth = array ? 1 : 0;
            bool in_string = false;
            bool escaped = false;
            bool hold = false;
            int64_t skip = 0;
            if (terminator.size() > length || p > length - terminator.size())
                return;
            do {
                // A terminator inside an escape sequence does not end the value.
                if (!hold && holds_at(t, p, terminator))
                    return;
                if (skip > 0) {
                    --skip;
                    hold = skip > 0;
                } else if (p <= length - escape.size() && holds_at(t, p, escape)) {
                    // An empty escape text matches everywhere: the terminator is then tested
                    // at the first position only.
                    skip = int64_t(escape.size()) - 1;
                    hold = true;
                }
                if (array) {
                    char c = t[p];
                    if (c == '\\' && p + 1 < length && t[p + 1] == '"') {
                        escaped = true;
                    } else if (c == '"') {
                        if (!escaped) {
                            in_string = !in_string;
                            ++p;
                        }
                        escaped = false;
                        if (p >= length)
                            return;
                        c = t[p];
                    }
                    if (!in_string) {
                        if (c == '[')
                            ++depth;
                        else if (c == ']')
                            --depth;
                        if (depth == 0) {
                            p += terminator.size();
                            return;
                        }
                        ++p;
                        continue;
                    }
                }
                hide(t, p);
                ++p;
            } while (p <= length - terminator.size());
        }

        QString collapse_hidden(QString text)
        {
            static const QRegularExpression quoted_hidden(QStringLiteral("\"[* ]+\""));
            static const QRegularExpression stars_before_dot(QStringLiteral("\\*{5,}\\."));
            static const QRegularExpression stars_after_dot(QStringLiteral("\\.\\*{5,}"));
            text.replace(quoted_hidden, QStringLiteral("\"*\""));
            text.replace(stars_before_dot, QStringLiteral("****."));
            text.replace(stars_after_dot, QStringLiteral(".****"));
            return text;
        }
    }

    void log_replace_functor::add_marker(std::string_view name, range_evaluator evaluator)
    {
        if (!name.empty())
            plain_.push_back({std::string(name) + '=', std::move(evaluator)});
    }

    void log_replace_functor::add_raw_marker(std::string_view text, range_evaluator evaluator)
    {
        if (!text.empty())
            plain_.push_back({std::string(text), std::move(evaluator)});
    }

    void log_replace_functor::add_json_marker(std::string_view name, range_evaluator evaluator)
    {
        const std::string key = '"' + std::string(name) + '"';
        json_.push_back({key + ":\"", evaluator});
        json_.push_back({key + ": \"", evaluator});
        url_json_.push_back({wim::wim_packet::url_encode(key + ":\""), std::move(evaluator)});
    }

    void log_replace_functor::add_json_array_marker(std::string_view name, range_evaluator evaluator)
    {
        const std::string key = '"' + std::string(name) + '"';
        json_.push_back({key + ":[", evaluator});
        json_.push_back({key + ": [", evaluator});
        url_json_.push_back({wim::wim_packet::url_encode(key + ":["), evaluator});
        url_json_.push_back({wim::wim_packet::url_encode(key + ": ["), std::move(evaluator)});
    }

    void log_replace_functor::add_message_markers()
    {
        add_json_array_marker("snippets");
        add_json_marker("text");
        add_json_marker("message");
        add_json_marker("original_url", tail_from_last_range_evaluator{'/'});
        for (const char* name : {"id", "preview_url", "url", "snippet", "title", "caption", "callbackData"})
            add_json_marker(name);
    }

    bool log_replace_functor::empty() const
    {
        return plain_.empty() && json_.empty() && url_json_.empty();
    }

    std::string log_replace_functor::mask(std::string_view text) const
    {
        std::string t(text);
        const size_t length = t.size();
        if (length == 0)
            return t;

        enum class mode
        {
            plain,
            json,
            url_json,
        };

        const auto find_marker = [&t, length](const std::vector<marker>& list, size_t p) -> const marker* {
            for (const auto& m : list)
                if (m.text.size() < length - p && holds_at(t, p, m.text))
                    return &m;
            return nullptr;
        };

        size_t p = 0;
        while (p < length - 1) {
            const marker* m = nullptr;
            mode kind = mode::plain;
            if ((m = find_marker(plain_, p))) {
                kind = mode::plain;
            } else if ((m = find_marker(json_, p))) {
                kind = mode::json;
            } else if ((m = find_marker(url_json_, p))) {
                kind = mode::url_json;
            } else {
                ++p;
                continue;
            }
            p += m->text.size();

            if (m->evaluator) {
                const std::string_view rest = std::string_view(t).substr(p);
                for (const auto& [first, last] : m->evaluator(rest)) {
                    for (int64_t i = std::max<int64_t>(int64_t(p) + first, 0); i < int64_t(length) && i <= int64_t(p) + last; ++i)
                        hide(t, size_t(i));
                }
                continue;
            }

            switch (kind) {
            case mode::plain:
                while (p < length && t[p] != '&' && t[p] != ' ')
                    hide(t, p++);
                break;
            case mode::json:
                if (m->text.back() == '[')
                    walk_string(t, p, "]", {});
                else
                    walk_string(t, p, "\"", "\\\"");
                break;
            case mode::url_json:
                if (m->text.back() == 'B')
                    walk_string(t, p, encoded().close_bracket, {});
                else
                    walk_string(t, p, encoded().quote, encoded().escaped_quote);
                break;
            }
        }

        return collapse_hidden(QString::fromUtf8(t.data(), qsizetype(t.size()))).toStdString();
    }

    void log_replace_functor::operator()(tools::binary_stream& stream) const
    {
        const int64_t size = stream.available();
        if (size <= 0)
            return;
        const std::string masked = mask(std::string_view(stream.read_available(), size_t(size)));
        stream.reset();
        stream.write(masked);
    }

    // ------------------------------------------------------------------------------------------
    // range evaluators

    std::vector<log_range> aimsid_range_evaluator::operator()(std::string_view s) const
    {
        const auto [first, last] = aimsid_single_range_evaluator()(s);
        return {{int64_t(first), int64_t(last)}};
    }

    std::pair<uint64_t, uint64_t> aimsid_single_range_evaluator::operator()(std::string_view s) const
    {
        uint64_t first = 0;
        uint64_t last = 0;
        int dots = 0;
        for (size_t i = 0; i < s.size(); ++i) {
            if (s[i] == '.') {
                if (++dots == 2)
                    first = i + 1;
            } else if (dots == 2 && (s[i] == ':' || s[i] == '%')) {
                last = i - 1;
                break;
            }
        }
        return {first, last};
    }

    namespace
    {
        struct jwt_dots
        {
            bool valid = false;
            size_t d1 = 0;
            size_t d2 = 0;
        };

        jwt_dots find_jwt_dots(std::string_view s)
        {
            jwt_dots out;
            out.d1 = s.find('.');
            if (out.d1 == std::string_view::npos || out.d1 + 1 >= s.size())
                return out;
            out.d2 = s.find('.', out.d1 + 1);
            out.valid = out.d2 != std::string_view::npos;
            return out;
        }

        // The first half of the signature and one character more.
        bool jwt_signature_range(std::string_view s, const jwt_dots& dots, log_range& range)
        {
            const size_t e = s.find_first_of(" \"&", dots.d2);
            const int64_t g = e == std::string_view::npos ? int64_t(s.size() - dots.d2) / 2 : (int64_t(e) - int64_t(dots.d2) - 1) / 2;
            if (g <= 0)
                return false;
            range = {int64_t(dots.d2) + 1, int64_t(dots.d2) + 1 + g};
            return true;
        }
    }

    std::vector<log_range> jwt_payload_and_signature_range_evaluator::operator()(std::string_view s) const
    {
        const auto dots = find_jwt_dots(s);
        if (!dots.valid)
            return {{0, 0}};
        std::vector<log_range> out;
        const int64_t h = (int64_t(dots.d2) - int64_t(dots.d1) - 1) / 2;
        if (h > 0)
            out.emplace_back(int64_t(dots.d1) + h, int64_t(dots.d2) - 1);
        log_range signature;
        if (jwt_signature_range(s, dots, signature))
            out.push_back(signature);
        if (out.empty())
            out.emplace_back(0, 0);
        return out;
    }

    std::vector<log_range> jwt_signature_range_evaluator::operator()(std::string_view s) const
    {
        const auto dots = find_jwt_dots(s);
        log_range signature;
        if (dots.valid && jwt_signature_range(s, dots, signature))
            return {signature};
        return {{0, 0}};
    }

    std::vector<log_range> tail_from_last_range_evaluator::operator()(std::string_view s) const
    {
        int64_t first = 0;
        int64_t last = int64_t(s.size()) - 1;
        for (size_t i = 0; i < s.size(); ++i) {
            if (s[i] == delimiter)
                first = int64_t(i) + 1;
            if (std::isspace(static_cast<unsigned char>(s[i])) || s[i] == '"') {
                last = int64_t(i) - 1;
                break;
            }
        }
        return {{first, last}};
    }

    std::vector<log_range> poll_responses_ranges_evaluator::operator()(std::string_view s) const
    {
        std::vector<log_range> out;
        bool in_string = false;
        bool skip_next = false;
        size_t i = 0;
        while (i < s.size()) {
            const size_t unit = (s[i] == '%' && i + 2 < s.size()) ? 3 : 1;
            const std::string_view u = s.substr(i, unit);
            if (skip_next) {
                skip_next = false;
            } else if (!in_string) {
                if (u == "%5D")
                    break;
                if (u == "%22") {
                    in_string = true;
                    out.emplace_back(int64_t(i + unit), 0);
                }
            } else if (u == "%22") {
                in_string = false;
                out.back().second = int64_t(i) - 1;
            } else if (u == "%5C") {
                skip_next = true;
            }
            i += unit;
        }
        return out;
    }

    std::vector<log_range> speechtotext_fileid_range_evaluator::operator()(std::string_view s) const
    {
        if (s.empty() || s.front() == '?')
            return {};
        const size_t q = s.find('?');
        if (q == std::string_view::npos)
            return {{0, int64_t(s.size()) - 1}};
        return {{0, int64_t(q) - 1}};
    }

    std::string_view session_id_header_name()
    {
        return "X-Corvex-Aimsid";
    }

    std::string mask_secret_header_lines(std::string_view block)
    {
        static constexpr std::string_view whole_value[] = { "authorization", "proxy-authorization", "cookie", "set-cookie" };
        const auto same = [](std::string_view a, std::string_view b) {
            return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                       return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
                   });
        };
        std::string out(block);
        size_t line = 0;
        while (line < out.size())
        {
            size_t end = out.find('\n', line);
            if (end == std::string::npos)
                end = out.size();
            size_t value_end = end;
            while (value_end > line && (out[value_end - 1] == '\r' || out[value_end - 1] == '\n'))
                --value_end;
            const size_t colon = out.find(':', line);
            const std::string_view whole(out.data() + line, value_end - line);
            if (whole.starts_with("Added cookie ") || whole.starts_with("Replaced cookie "))
            {
                // The transfer library's note on a cookie it stored: name="value" follows.
                const size_t open = whole.find('"');
                const size_t close = open == std::string_view::npos ? open : whole.find('"', open + 1);
                if (close != std::string_view::npos)
                    for (size_t i = line + open + 1; i < line + close; ++i)
                        hide(out, i);
            }
            else if (colon != std::string::npos && colon < value_end)
            {
                std::string_view name(out.data() + line, colon - line);
                while (!name.empty() && name.back() == ' ')
                    name.remove_suffix(1);
                size_t value = colon + 1;
                while (value < value_end && out[value] == ' ')
                    ++value;
                const std::string_view text(out.data() + value, value_end - value);
                if (same(name, session_id_header_name()))
                {
                    const auto [first, last] = aimsid_single_range_evaluator()(text);
                    // A value that is not shaped like a session id is hidden as a whole.
                    const bool shaped = first > 0 && last >= first;
                    for (size_t i = shaped ? first : 0; i < (shaped ? last + 1 : text.size()); ++i)
                        hide(out, value + i);
                }
                else if (std::any_of(std::begin(whole_value), std::end(whole_value), [&](std::string_view n) { return same(name, n); }))
                {
                    for (size_t i = value; i < value_end; ++i)
                        hide(out, i);
                }
            }
            line = end + 1;
        }
        return out;
    }

    std::string_view qrcode_token_prefix()
    {
        return "QR_";
    }

    std::vector<log_range> qrcode_token_range_evaluator::operator()(std::string_view s) const
    {
        if (s.size() < 3)
            return {{0, 0}};
        const size_t b = s.find(qrcode_token_prefix());
        if (b == std::string_view::npos)
            return {{0, 0}};
        size_t c = s.find_first_of(" \"&", b);
        if (c == std::string_view::npos)
            c = s.size();
        if (b + 3 < s.size() && b + 7 < c)
            return {{int64_t(b) + 3, int64_t(c) - 4}};
        return {{0, 0}};
    }

    std::vector<log_range> ulocalls_internal_params_range_evaluator::operator()(std::string_view s) const
    {
        static constexpr std::string_view key = "\\\"clientAppKey\\\":";
        if (s.size() <= 16)
            return {{0, 0}};
        const size_t at = s.find(key);
        if (at == std::string_view::npos)
            return {{0, 0}};
        const size_t start = at + 19;
        if (start > s.size() - 2)
            return {{0, 0}};
        const size_t end = s.find("\\\"", start);
        if (end == std::string_view::npos)
            return {{0, 0}};
        return {{int64_t(start), int64_t(end) - 1}};
    }
}
