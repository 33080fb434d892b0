#pragma once

#include <cstdint>
#include <optional>

#include <rapidjson/document.h>

namespace core
{
    class coll_helper;
}

namespace core::wim
{
    // A contact's presence: its user state, or the time it was last seen.
    class last_seen
    {
    public:
        enum state_value : int32_t
        {
            none = 0,  // the time applies
            absent = 1,
            blocked = 2,
            bot = 3,
        };

        // Reads "userState" (an object or a text), "lastseen" and "bot" of one contact.
        void unserialize(const rapidjson::Value& node);
        // Adds the child collection "lastseen".
        void serialize(coll_helper& coll) const;
        // Adds "userState" to an object when there is something to tell.
        void serialize_json(rapidjson::Value& node, rapidjson::Document::AllocatorType& a) const;

        int32_t get_state() const { return state_; }
        void set_state(int32_t state) { state_ = state; }
        const std::optional<int64_t>& get_time() const { return time_; }
        void set_time(std::optional<int64_t> time) { time_ = time; }

        bool operator==(const last_seen& other) const = default;

    private:
        int32_t state_ = none;
        std::optional<int64_t> time_;
    };
}
