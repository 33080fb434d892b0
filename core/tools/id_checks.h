#pragma once

#include <string_view>

namespace core::tools
{
    // Whether an account id looks like an e-mail address: one "@" with a name of letters,
    // digits, "_", "-" and "." before it and a domain of letters, digits, "-", "_" and at
    // least one "." after it.
    bool is_email(std::string_view text);
    // Only decimal digits; true for an empty text.
    bool is_digits(std::string_view text);
    // An optional "+" followed by decimal digits; false for an empty text.
    bool is_phone_number(std::string_view text);
}
