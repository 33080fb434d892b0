#pragma once

#include <string_view>

namespace core::tools
{
    // Names the calling thread for debuggers and system tools. Linux keeps at most 15 bytes
    // of a thread's name, so longer names are cut to their first 15 bytes.
    void set_current_thread_name(std::string_view name);
}
