#include "core/wim/last_seen.h"

#include "core/collection_helper.h"
#include "core/tools/json_helper.h"
#include "core/archive/coll_util.h"

namespace core::wim
{
    namespace
    {
        int32_t state_from_text(std::string_view text)
        {
            if (text == "absent")
                return last_seen::absent;
            if (text == "blocked")
                return last_seen::blocked;
            if (text == "bot")
                return last_seen::bot;
            return last_seen::none;
        }

        const char* state_text(int32_t state)
        {
            switch (state)
            {
                case last_seen::absent:
                    return "absent";
                case last_seen::blocked:
                    return "blocked";
                case last_seen::bot:
                    return "bot";
                default:
                    return "active";
            }
        }

        void read_time(const rapidjson::Value& node, std::optional<int64_t>& time)
        {
            if (int64_t seconds = 0; tools::unserialize_value(node, "lastseen", seconds))
                time = seconds;
        }
    }

    void last_seen::unserialize(const rapidjson::Value& node)
    {
        state_ = none;
        time_.reset();

        const auto* user_state = tools::find_member(node, "userState");
        if (!user_state)
        {
            read_time(node, time_);
        }
        else if (user_state->IsObject())
        {
            read_time(*user_state, time_);
            if (std::string text; tools::unserialize_value(*user_state, "state", text))
                state_ = state_from_text(text);
        }
        else if (user_state->IsString())
        {
            state_ = state_from_text(tools::string_view_of(*user_state));
            read_time(node, time_);
        }

        if (const auto* is_bot = tools::find_member(node, "bot"))
        {
            if ((is_bot->IsBool() && is_bot->GetBool()) || (is_bot->IsInt64() && is_bot->GetInt64() != 0)
                || (is_bot->IsUint64() && is_bot->GetUint64() != 0))
                state_ = bot;
        }

        if (state_ != none || (time_ && *time_ < 0))
            time_.reset();
    }

    void last_seen::serialize(coll_helper& coll) const
    {
        coll_helper presence(coll->create_collection(), true);
        if (state_ != none)
            presence.set_value_as_string("state", state_text(state_));
        else if (time_)
            presence.set_value_as_int64("time", *time_);
        coll.set_value_as_collection("lastseen", presence.get());
    }

    void last_seen::serialize_json(rapidjson::Value& node, rapidjson::Document::AllocatorType& a) const
    {
        rapidjson::Value presence(rapidjson::kObjectType);
        if (state_ != none)
            tools::add_member(presence, "state", rapidjson::StringRef(state_text(state_)), a);
        else if (time_ && *time_ >= 0)
            tools::add_member(presence, "lastseen", *time_, a);
        if (presence.MemberCount() > 0)
            tools::add_member(node, "userState", presence, a);
    }
}
