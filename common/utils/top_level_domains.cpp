#include "common/utils/top_level_domains.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <unordered_set>

namespace common::tools
{
    namespace detail
    {
        // Generated at build time: the labels, lower case, without the dot.
        extern const char* const top_level_domain_labels[];
        extern const unsigned top_level_domain_count;
    }

    namespace
    {
        const std::unordered_set<std::string_view>& domains()
        {
            static const std::unordered_set<std::string_view> set(detail::top_level_domain_labels,
                                                                  detail::top_level_domain_labels + detail::top_level_domain_count);
            return set;
        }
    }

    std::span<const char* const> top_level_domain_labels()
    {
        return {detail::top_level_domain_labels, detail::top_level_domain_count};
    }

    bool host_ends_with_top_level_domain(std::string_view host)
    {
        const size_t dot = host.rfind('.');
        if (dot == std::string_view::npos || dot + 1 >= host.size())
            return false;
        std::string label(host.substr(dot + 1));
        std::transform(label.begin(), label.end(), label.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        return domains().count(label) > 0;
    }
}
