#pragma once

// "buddylist/hideChat": takes a chat out of the chat list up to its last message.

#include <QString>

#include "core/wim/wim_packet.h"

namespace core::wim
{
    class hide_chat : public wim_packet
    {
    public:
        hide_chat(wim_packet_params params, QString contact, int64_t last_msg_id);

        int32_t build_request(const std::shared_ptr<http_request_simple>& request) override;
        int32_t parse_results(const rapidjson::Value& data) override;
        int32_t on_empty_data() override { return 0; }
        std::string_view get_method() const override { return "hideChat"; }
        int32_t get_min_api_version() const override { return 71; }

    private:
        QString contact_;
        int64_t last_msg_id_;
    };

    // "recently/setAttentionAttribute": the user's attention mark on a chat.
    class set_attention_attribute : public wim_packet
    {
    public:
        set_attention_attribute(wim_packet_params params, QString contact, bool value);

        int32_t build_request(const std::shared_ptr<http_request_simple>& request) override;
        int32_t parse_results(const rapidjson::Value& data) override;
        int32_t on_empty_data() override { return 0; }
        std::string_view get_method() const override { return "setAttentionAttribute"; }
        int32_t get_min_api_version() const override { return 71; }

    private:
        QString contact_;
        bool value_;
    };
}
