#pragma once

#include <cstdint>

#include <QString>

namespace common
{
    // What the GUI hands to the core when it links.
    struct core_gui_settings
    {
        uint32_t recents_avatars_size = 0;
        QString os_version;
        QString locale;
    };
}
