#pragma once

#include <cstdint>
#include <string>

#include "core/archive/json_values.h"
#include "core/archive/thread_parent_topic.h"
#include "core/tools/binary_stream.h"

namespace core
{
    class coll_helper;
}

namespace core::archive
{
    // The state of one thread: its counters, the user's read marks, whether the user follows it
    // and what it hangs on.
    struct thread_update
    {
        std::string thread_id;
        thread_parent_topic parent_topic;
        int64_t last_read = 0;
        int64_t last_read_mention = 0;
        int32_t replies_count = 0;
        int32_t unread_messages_count = 0;
        int32_t unread_mentions_me_count = 0;
        bool subscriber = false;

        void serialize(json::value& node, json::allocator& a) const;
        // 0 when read; 1 when "parentTopic" is present but not a valid topic (nothing else is read).
        int32_t unserialize(const json::value& node);

        void serialize(coll_helper& coll) const;

        void serialize(tools::binary_stream& out) const;
        // True when the pack reads, the topic is valid and the thread id is not empty.
        bool unserialize(const tools::binary_stream& in);

        bool operator==(const thread_update& other) const = default;
    };
}
