#pragma once

#include <span>
#include <string_view>

namespace common::tools
{
    // Whether the host's last label is a known top-level domain (compared without regard to
    // ASCII case): a "." and the domain's letters end the host. The list is the root zone's,
    // as the public suffix list of the system carries it at build time.
    bool host_ends_with_top_level_domain(std::string_view host);

    // The labels of the list, lower case and without the dot, in UTF-8.
    std::span<const char* const> top_level_domain_labels();
}
