#pragma once

// "getCommonChats": the chats the account shares with a contact.

#include <cstdint>
#include <vector>

#include <QString>

#include "core/wim/fortel/fortel_packet.h"

namespace core::wim
{
    struct common_chat
    {
        QString sn;
        QString name;
        int32_t members_count = 0;

        // One element of "chats": "sn", "name" and "membersCount", each only with its own type.
        void unserialize(const rapidjson::Value& node);
    };

    class get_common_chats : public fortel_packet
    {
    public:
        get_common_chats(wim_packet_params params, QString contact);

        std::string_view get_method() const override { return "getCommonChats"; }
        int32_t get_min_api_version() const override { return 71; }
        int32_t build_request(const std::shared_ptr<http_request_simple>& request) override;
        int32_t read_results(const rapidjson::Value& results) override;

        // In reply order.
        const std::vector<common_chat>& get_result() const { return result_; }

    private:
        QString contact_;
        std::vector<common_chat> result_;
    };
}
