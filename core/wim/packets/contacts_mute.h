#pragma once

// How a chat notifies the user: muted for a while ("contacts/mute"), and whether its unread
// messages count ("contacts/counter").

#include <QString>

#include "core/wim/fortel/fortel_packet.h"

namespace core::wim
{
    class contacts_mute : public fortel_packet
    {
    public:
        contacts_mute(wim_packet_params params, QString contact, int64_t duration, bool tie_counter);

        std::string_view get_method() const override { return "contacts/mute"; }
        int32_t get_min_api_version() const override { return 102; }
        int32_t build_request(const std::shared_ptr<http_request_simple>& request) override;
        int32_t on_empty_results() override { return 0; }

    private:
        QString contact_;
        int64_t duration_;
        bool tie_counter_;
    };

    class contacts_counter : public fortel_packet
    {
    public:
        contacts_counter(wim_packet_params params, QString contact, bool enable);

        std::string_view get_method() const override { return "contacts/counter"; }
        int32_t get_min_api_version() const override { return 106; }
        int32_t build_request(const std::shared_ptr<http_request_simple>& request) override;
        int32_t on_empty_results() override { return 0; }

    private:
        QString contact_;
        bool enable_;
    };
}
