#pragma once

#include <cstdint>

namespace core::smartreply
{
    // Kinds of suggestions; the GUI and the core pass them as their numbers.
    enum class type : int32_t
    {
        invalid = 0,
        sticker = 1,
        sticker_by_text = 2,
        text = 3,
    };
}
