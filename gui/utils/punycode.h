#pragma once

#include <cstdint>

namespace Utils
{
    // Status values of punycodeEncode.
    enum PunycodeStatus : int32_t
    {
        PunycodeOk = 0,
        PunycodeInvalidArgument = 1,
        PunycodeTooLong = 2,        // more than 200 code points
        PunycodeBadSurrogate = 3,
        PunycodeOverflow = 4,
        PunycodeBufferTooSmall = 5, // the result is the length needed
        PunycodeNotTerminated = 6,  // the label fills the destination; no zero after it
    };

    // Encodes one label of a host name with Punycode (RFC 3492), without the "xn--" prefix.
    // A source length of -1 reads up to the first zero unit. The status must be 0 or below on
    // entry, else nothing is done and 0 is returned. Returns the encoded length (on status 5 the
    // length needed; on statuses 1 to 4, 0). Variation selectors and specials (U+FE00-U+FFFF)
    // count towards the length limit and are left out of the label.
    int32_t punycodeEncode(const char16_t* source, int32_t sourceLength, char16_t* destination, int32_t capacity, int32_t* status);
}
