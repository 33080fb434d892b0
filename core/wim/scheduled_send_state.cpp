#include "core/wim/scheduled_send_state.h"

#include "core/tools/json_helper.h"

namespace core::wim
{
    scheduled_send_state::scheduled_send_state(std::optional<archive::scheduled_meta> scheduling)
        : scheduling_(std::move(scheduling))
    {
    }

    void scheduled_send_state::write_request(rapidjson::Value& node, rapidjson::Document::AllocatorType& a) const
    {
        if (!scheduling_)
            return;
        node.AddMember("scheduledTime", rapidjson::Value(static_cast<int64_t>(scheduling_->time)), a);
        if (scheduling_->has_id())
            node.AddMember("updateScheduledMsgId", rapidjson::Value(static_cast<int64_t>(scheduling_->id)), a);
    }

    bool scheduled_send_state::read_reply(const rapidjson::Value& node)
    {
        const auto* scheduled = tools::find_member(node, "scheduled");
        if (!scheduled || !scheduled->IsObject())
            return false;
        return tools::unserialize_value(*scheduled, "scheduledMsgId", scheduled_msg_id_)
               && tools::unserialize_value(*scheduled, "historyVersion", history_version_)
               && tools::unserialize_value(*scheduled, "queuedMessagesCount", queued_messages_count_);
    }
}
