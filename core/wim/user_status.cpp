#include "core/wim/user_status.h"

#include "core/collection_helper.h"
#include "core/tools/json_helper.h"
#include "core/archive/coll_util.h"

namespace core::wim
{
    bool user_status::unserialize(const rapidjson::Value& node)
    {
        if (!tools::unserialize_value(node, "status", status_) && !tools::unserialize_value(node, "media", status_))
            return false;

        tools::unserialize_value(node, "text", description_);
        int64_t seconds = 0;
        if (tools::unserialize_value(node, "startTime", seconds))
            start_time_ = tools::time_from_seconds(seconds);
        if (tools::unserialize_value(node, "endTime", seconds))
            end_time_ = tools::time_from_seconds(seconds);
        tools::unserialize_flag(node, "isSending", sending_);
        return true;
    }

    void user_status::serialize_members(rapidjson::Value& node, rapidjson::Document::AllocatorType& a) const
    {
        tools::add_member(node, "status", tools::make_string(status_, a), a);
        tools::add_member(node, "text", tools::make_string(description_, a), a);
        tools::add_member(node, "startTime", static_cast<int64_t>(tools::seconds_of(start_time_)), a);
        if (end_time_)
            tools::add_member(node, "endTime", static_cast<int64_t>(tools::seconds_of(*end_time_)), a);
        tools::add_member(node, "isSending", sending_, a);
    }

    void user_status::serialize(rapidjson::Value& parent, rapidjson::Document::AllocatorType& a) const
    {
        rapidjson::Value node(rapidjson::kObjectType);
        serialize_members(node, a);
        tools::add_member(parent, "status", node, a);
    }

    void user_status::serialize(coll_helper& parent) const
    {
        coll_helper coll(parent->create_collection(), true);
        coll.set_value_as_qstring("status", status_);
        coll.set_value_as_qstring("description", description_);
        coll.set_value_as_int64("startTime", tools::seconds_of(start_time_));
        if (end_time_)
            coll.set_value_as_int64("endTime", tools::seconds_of(*end_time_));
        parent.set_value_as_collection("status", coll.get());
    }

    void user_status::unserialize(const coll_helper& coll)
    {
        status_ = coll.get_value_as_qstring("status");
        description_ = coll.get_value_as_qstring("description");
        start_time_ = tools::time_from_seconds(coll.get_value_as_int64("startTime"));
        if (coll.is_value_exist("endTime"))
            end_time_ = tools::time_from_seconds(coll.get_value_as_int64("endTime"));
    }
}
