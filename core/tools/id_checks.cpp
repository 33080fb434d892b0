#include "core/tools/id_checks.h"

#include <algorithm>

namespace core::tools
{
    namespace
    {
        bool is_ascii_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
    }

    bool is_email(std::string_view text)
    {
        if (text.empty())
            return false;
        bool at_seen = false;
        bool name_seen = false;
        bool domain_other_than_dot = false;
        bool domain_dot = false;
        for (const char c : text)
        {
            const auto byte = static_cast<unsigned char>(c);
            if (byte >= 0x80 && byte <= 0xFE)
                return false;
            if (c == '@')
            {
                if (at_seen)
                    return false;
                at_seen = true;
                continue;
            }
            if (!is_ascii_alnum(c) && c != '_' && c != '-' && c != '.')
                return false;
            if (!at_seen)
            {
                name_seen = true;
            }
            else if (c == '.')
            {
                domain_dot = true;
            }
            else
            {
                domain_other_than_dot = true;
            }
        }
        return at_seen && name_seen && domain_other_than_dot && domain_dot;
    }

    bool is_digits(std::string_view text)
    {
        return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    }

    bool is_phone_number(std::string_view text)
    {
        if (text.empty())
            return false;
        if (text.front() == '+')
            text.remove_prefix(1);
        return is_digits(text);
    }
}
