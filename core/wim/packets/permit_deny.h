#pragma once

// The account's ignore list on the server: a contact ignored or no longer ignored
// ("preference/setPermitDeny"), and the ignored and blocked contacts with their names
// ("preference/getPermitDeny").

#include <memory>

#include <QString>

#include "core/wim/permit_info.h"
#include "core/wim/wim_packet.h"

namespace core::wim
{
    class set_permit_deny : public wim_packet
    {
    public:
        enum operation : int32_t
        {
            ignore = 2,
            // Also takes the contact off the block list.
            ignore_remove = 3,
        };

        set_permit_deny(wim_packet_params params, QString contact, operation op);

        std::string_view get_method() const override { return "setPreferencePermitDeny"; }
        int32_t get_min_api_version() const override { return 71; }
        int32_t build_request(const std::shared_ptr<http_request_simple>& request) override;
        int32_t parse_results(const rapidjson::Value& data) override;

    private:
        QString contact_;
        operation op_;
    };

    class get_permit_deny : public wim_packet
    {
    public:
        explicit get_permit_deny(wim_packet_params params);

        std::string_view get_method() const override { return "getPreferencePermitDeny"; }
        int32_t get_min_api_version() const override { return 71; }
        int32_t build_request(const std::shared_ptr<http_request_simple>& request) override;
        int32_t parse_results(const rapidjson::Value& data) override;

        const permit_info& get_permit_info() const { return *info_; }

    private:
        std::shared_ptr<permit_info> info_;
    };
}
