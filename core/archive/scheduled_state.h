#pragma once

#include <cstdint>
#include <string>

#include "core/archive/history_message.h"

namespace core::archive
{
    // A chat's messages scheduled for later sending, as the server keeps them.
    struct scheduled_state
    {
        std::string history_version;
        uint32_t queued_count = 0;
        history_block messages;

        void serialize(tools::binary_stream& out) const;
        // Each failure keeps what was read before it.
        void unserialize(const tools::binary_stream& in);

        // The chat's "_scheduled" file, written and read whole.
        static void save(const std::wstring& path, const scheduled_state& state);
        static scheduled_state load(const std::wstring& path);
    };
}
