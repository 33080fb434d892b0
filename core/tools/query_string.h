#pragma once

// A query of "key=value" pairs in key order, joined by "&"; the values are taken as they are.

#include <map>
#include <string>

namespace core::tools
{
    inline std::string join_query(const std::map<std::string, std::string>& pairs)
    {
        std::string out;
        for (const auto& [key, value] : pairs)
        {
            if (!out.empty())
                out += '&';
            out.append(key).append("=").append(value);
        }
        return out;
    }
}
