#pragma once

#include <string>
#include <string_view>

namespace core::wim
{
    // The base of the server requests.
    class wim_packet
    {
    public:
        // Percent-encodes the UTF-8 bytes of a text: ASCII letters, digits and "-._~" stay,
        // every other byte becomes "%" and two upper-case hexadecimal digits.
        static std::string url_encode(std::string_view text);
    };
}
