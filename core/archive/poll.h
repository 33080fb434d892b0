#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/archive/json_values.h"

namespace core
{
    class coll_helper;
}

namespace core::archive
{
    namespace tlv_form
    {
        class writer;
        class pack_view;
    }

    struct poll_answer
    {
        int64_t votes = 0;
        std::string text;
        std::string answer_id;

        bool operator==(const poll_answer& other) const = default;
    };

    // The poll of a message or of a quoted message.
    struct poll_data
    {
        std::string id;
        std::string type;
        std::string my_answer_id;
        std::vector<poll_answer> answers;
        bool closed = false;
        bool can_stop = false;

        // Adds the sub-collection "poll".
        void serialize(coll_helper& coll) const;
        // False only when the value is not an object.
        bool unserialize(const json::value& node);
        // The GUI's poll: id, type and the answers' texts and votes.
        bool unserialize(const coll_helper& coll);

        // The stored pack keeps the id, the type and the answers' texts only.
        void serialize(tlv_form::writer& w) const;
        static poll_data from_pack(const tlv_form::pack_view& pack);

        bool operator==(const poll_data& other) const = default;
    };
}
