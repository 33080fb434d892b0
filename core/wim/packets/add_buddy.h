#pragma once

// The account's server-side contact list: adding a contact to a group ("buddylist/addBuddy"),
// removing it from every group ("buddylist/removeBuddy"), and the name it is listed under
// ("buddylist/setBuddyAttribute"). None reads anything of the reply but its status.

#include <QString>

#include "core/wim/wim_packet.h"

namespace core::wim
{
    class add_buddy : public wim_packet
    {
    public:
        add_buddy(wim_packet_params params, QString contact, QString group, QString message);

        std::string_view get_method() const override { return "addBuddy"; }
        int32_t get_min_api_version() const override { return 71; }
        int32_t build_request(const std::shared_ptr<http_request_simple>& request) override;
        int32_t parse_results(const rapidjson::Value& data) override;

    private:
        QString contact_;
        QString group_;
        QString message_;
    };

    class remove_buddy : public wim_packet
    {
    public:
        remove_buddy(wim_packet_params params, QString contact);

        std::string_view get_method() const override { return "removeBuddy"; }
        int32_t get_min_api_version() const override { return 71; }
        int32_t build_request(const std::shared_ptr<http_request_simple>& request) override;
        int32_t parse_results(const rapidjson::Value& data) override;

    private:
        QString contact_;
    };

    class set_buddy_attribute : public wim_packet
    {
    public:
        set_buddy_attribute(wim_packet_params params, QString contact, QString friendly);

        std::string_view get_method() const override { return "setBuddyAttribute"; }
        int32_t get_min_api_version() const override { return 71; }
        int32_t build_request(const std::shared_ptr<http_request_simple>& request) override;
        int32_t parse_results(const rapidjson::Value& data) override;

    private:
        QString contact_;
        QString friendly_;
    };
}
