#pragma once

#include <string>

namespace core::tools
{
    // A new random UUID in its 36-character form without braces (lower-case hexadecimal).
    std::string generate_guid();
}
