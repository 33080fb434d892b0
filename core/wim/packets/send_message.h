#pragma once

// The classic send of one pending message to one recipient ("im/sendIM" or "im/sendSticker"):
// text, sticker, quotes and forwards, mentions, captioned file, shared contact, location, poll,
// task and scheduling go out as form fields; the message's server ids come back.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/archive/history_message.h"
#include "core/wim/scheduled_send_state.h"
#include "core/wim/wim_packet.h"

namespace core::wim
{
    // The suggestion a message was picked from.
    struct smartreply_marker
    {
        int64_t msgid = -1;
        int32_t type = 0;
    };

    // False for the send errors after which resending is pointless.
    bool is_send_error_recoverable(int32_t error);

    // The names of the suggestion kinds: 1 "sticker-smartreply", 2 "sticker-by-text",
    // 3 "text-smartreply"; empty for others.
    std::string_view smartreply_type_name(int32_t type);

    // What a pending message sends, the same for the classic and the JSON-API request.
    struct message_to_send
    {
        message_to_send(const archive::history_message& message, int64_t update_msgid, QString request_id, QString target, QString text,
                        archive::format_data format, std::vector<archive::quote> quotes, std::map<std::string, std::string> mentions,
                        QString caption, archive::format_data caption_format, QString url,
                        std::optional<archive::shared_contact_data> shared_contact, std::optional<archive::geo_data> location,
                        std::optional<archive::poll_data> poll, std::optional<archive::task_data> task,
                        std::optional<smartreply_marker> smartreply, std::optional<int64_t> draft_delete_time);

        int64_t update_msgid_;
        QString request_id_;
        QString target_;
        QString text_;
        archive::format_data format_;
        std::vector<archive::quote> quotes_;
        std::map<std::string, std::string> mentions_;
        QString caption_;
        archive::format_data caption_format_;
        QString url_;
        std::optional<archive::shared_contact_data> shared_contact_;
        std::optional<archive::geo_data> location_;
        std::optional<archive::poll_data> poll_;
        std::optional<archive::task_data> task_;
        std::optional<smartreply_marker> smartreply_;
        std::optional<int64_t> draft_delete_time_;
        scheduled_send_state scheduled_;
    };

    class send_message : public wim_packet, protected message_to_send
    {
    public:
        send_message(wim_packet_params params, const archive::history_message& message, int64_t update_msgid, int32_t message_type,
                     QString request_id, QString target, QString text, archive::format_data format,
                     std::vector<archive::quote> quotes, std::map<std::string, std::string> mentions, QString caption,
                     archive::format_data caption_format, QString url, std::optional<archive::shared_contact_data> shared_contact,
                     std::optional<archive::geo_data> location, std::optional<archive::poll_data> poll,
                     std::optional<archive::task_data> task, std::optional<smartreply_marker> smartreply,
                     std::optional<int64_t> draft_delete_time);

        int64_t get_hist_msg_id() const { return hist_msg_id_; }
        int64_t get_before_hist_msg_id() const { return before_hist_msg_id_; }
        const std::string& get_poll_id() const { return poll_id_; }
        const std::string& get_task_id() const { return task_id_; }
        const scheduled_send_state& get_scheduled_state() const { return scheduled_; }

        std::string_view get_method() const override;
        int32_t get_min_api_version() const override { return 71; }
        int32_t get_priority() const override { return 1; }
        bool is_post() const override { return true; }
        bool is_status_success() const override;

        int32_t build_request(const std::shared_ptr<http_request_simple>& request) override;
        int32_t execute_request(const std::shared_ptr<http_request_simple>& request) override;
        int32_t parse_results(const rapidjson::Value& data) override;
        int32_t on_status_error() override;

    private:
        int32_t message_type_;
        int64_t hist_msg_id_ = -1;
        int64_t before_hist_msg_id_ = -1;
        std::string poll_id_;
        std::string task_id_;
    };
}
