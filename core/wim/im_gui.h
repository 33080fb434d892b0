#pragma once

// How the session engine's code posts to the GUI: through the core dispatcher when it exists
// (a collection made without it, in tools that run the engine's code alone, goes nowhere).

#include <cstdint>
#include <string_view>

#include "core/collection_helper.h"

namespace core::wim
{
    coll_helper make_gui_collection();
    void post_to_gui(std::string_view message, int64_t seq, const coll_helper& collection);
}
