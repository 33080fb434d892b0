#pragma once

// The scheduling record that a message send carries: the message's scheduling data going out,
// and what the server answered about the dialog's scheduled messages coming back.

#include <cstdint>
#include <optional>

#include <QString>

#include <rapidjson/document.h>

#include "core/archive/history_message.h"

namespace core::wim
{
    class scheduled_send_state
    {
    public:
        // State values set by the sends.
        static constexpr int32_t sent_as_regular = 1;

        explicit scheduled_send_state(std::optional<archive::scheduled_meta> scheduling = {});

        void set_state(int32_t state) { state_ = state; }
        int32_t get_state() const { return state_; }
        bool is_sent_as_regular() const { return state_ == sent_as_regular; }
        bool has_scheduling() const { return scheduling_.has_value(); }
        const std::optional<archive::scheduled_meta>& get_scheduling() const { return scheduling_; }

        const QString& get_history_version() const { return history_version_; }
        int64_t get_scheduled_msg_id() const { return scheduled_msg_id_; }
        int32_t get_queued_messages_count() const { return queued_messages_count_; }

        // "scheduledTime" and, for an update of a scheduled message, "updateScheduledMsgId".
        void write_request(rapidjson::Value& node, rapidjson::Document::AllocatorType& a) const;
        // The reply's "scheduled" object; false at the first missing or wrongly typed member
        // (what was read before stays).
        bool read_reply(const rapidjson::Value& node);

    private:
        int32_t state_ = 0;
        QString history_version_;
        int64_t scheduled_msg_id_ = 0;
        int32_t queued_messages_count_ = 0;
        std::optional<archive::scheduled_meta> scheduling_;
    };
}
