#pragma once

// The JSON-API send of one pending message to one recipient ("message/send"): the message's
// parts, quotes and forwards, scheduling or the edited message's id go out as one JSON body;
// the message's server ids come back.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/archive/history_message.h"
#include "core/wim/fortel/fortel_packet.h"
#include "core/wim/packets/send_message.h"
#include "core/wim/scheduled_send_state.h"

namespace core::wim
{
    class zendi_send_message : public fortel_packet, protected message_to_send
    {
    public:
        zendi_send_message(wim_packet_params params, const archive::history_message& message, int64_t update_msgid, QString request_id,
                           QString target, QString text, archive::format_data format, std::vector<archive::quote> quotes,
                           std::map<std::string, std::string> mentions, QString caption, archive::format_data caption_format, QString url,
                           std::optional<archive::shared_contact_data> shared_contact, std::optional<archive::geo_data> location,
                           std::optional<archive::poll_data> poll, std::optional<archive::task_data> task,
                           std::optional<smartreply_marker> smartreply, std::optional<int64_t> draft_delete_time);

        int64_t get_msg_id() const { return msg_id_; }
        int64_t get_prev_msg_id() const { return prev_msg_id_; }
        const std::string& get_poll_id() const { return poll_id_; }
        const std::string& get_task_id() const { return task_id_; }
        bool is_duplicate() const { return duplicate_; }
        const scheduled_send_state& get_scheduled_state() const { return scheduled_; }
        const QString& get_request_id() const { return request_id_; }
        // Carried for the caller; this request sends neither.
        const std::map<std::string, std::string>& get_mentions() const { return mentions_; }
        const std::optional<smartreply_marker>& get_smartreply() const { return smartreply_; }

        std::string_view get_method() const override { return "send"; }
        int32_t get_min_api_version() const override { return 129; }
        int32_t get_priority() const override { return 1; }

        int32_t build_request(const std::shared_ptr<http_request_simple>& request) override;
        int32_t execute_request(const std::shared_ptr<http_request_simple>& request) override;
        bool is_status_success() const override;
        int32_t read_results(const rapidjson::Value& results) override;
        int32_t on_empty_results() override;
        int32_t on_status_error() override;

        // The body's "params" object.
        rapidjson::Value make_params(rapidjson::Document::AllocatorType& a) const;

    private:
        int64_t msg_id_ = -1;
        int64_t prev_msg_id_ = -1;
        std::string poll_id_;
        std::string task_id_;
        bool duplicate_ = false;
    };
}
