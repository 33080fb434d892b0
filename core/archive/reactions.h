#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <QHash>
#include <QString>

#include "core/archive/json_values.h"
#include "core/tools/binary_stream.h"

namespace core
{
    class coll_helper;
}

namespace core::archive
{
    struct reaction_counter
    {
        std::string reaction;
        int64_t count = 0;

        bool operator==(const reaction_counter& other) const = default;
    };

    // Which parts of a record are news when it is written into the reactions cache.
    enum class reactions_update_kind : int32_t
    {
        whole = 0,
        counters = 1,
        own_reaction = 2,
    };

    // The reactions of one message.
    struct reactions_data
    {
        int64_t msg_id = 0;
        std::string chat_id;
        std::string my_reaction;
        std::vector<reaction_counter> reactions;
        int64_t version = 0;
        int32_t update_kind = 0;

        void serialize(tools::binary_stream& out) const;
        // True when the pack reads and msg_id is not 0.
        bool unserialize(const tools::binary_stream& in);

        void serialize(coll_helper& coll) const;

        bool unserialize_v1(const json::value& node);
        bool unserialize_own(const json::value& node);
        bool unserialize_v2(const json::value& node);

        void set_my_reaction(const std::string& reaction);
        bool remove_my_reaction();

        // A stable sort by the rank of each reaction; unranked reactions go last in their order.
        static void sort_reactions(std::vector<reaction_counter>& counters, const QHash<QString, int>& order);

        bool operator==(const reactions_data& other) const = default;
    };

    // Whether a message has reactions, with the reactions when the server sent them.
    struct reactions_state
    {
        bool exist = false;
        std::optional<reactions_data> data;

        void unserialize(const json::value& node);
    };
}
