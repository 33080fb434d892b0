#pragma once

#include <cstdint>
#include <string>

#include "core/archive/json_values.h"
#include "core/tools/binary_stream.h"

namespace core
{
    class coll_helper;
}

namespace core::archive
{
    // What a thread hangs on: a message of a chat, a task or a call.
    class thread_parent_topic
    {
    public:
        enum type_value : int32_t
        {
            none = 0,
            message = 1,
            task = 2,
            call = 3,
        };

        int32_t type = none;
        std::string chat_id;
        int64_t message_id = -1;
        std::string task_id;
        std::string conference_id;

        // Type 1 needs a chat id, 2 a task id, 3 a conference id; other types are never valid.
        bool is_valid() const;

        void serialize(json::value& node, json::allocator& a) const;
        bool unserialize(const json::value& node);

        // Adds the sub-collection "parentTopic".
        void serialize(coll_helper& coll) const;
        // Reads the sub-collection "parentTopic"; every field is set, present or not.
        bool unserialize(const coll_helper& coll);

        void serialize(tools::binary_stream& out) const;
        // False for a malformed pack (nothing changes), else whether the topic read is valid.
        bool unserialize(const tools::binary_stream& in);
        bool unserialize(std::string_view bytes);

        bool operator==(const thread_parent_topic& other) const = default;
    };

    // "message", "task", "call"; empty for other values. An unknown text reads as 0.
    std::string_view parent_topic_type_name(int32_t type);
    int32_t parent_topic_type_from_name(std::string_view name);
}
