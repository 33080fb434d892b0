#pragma once

// "getPrivacySettings" and "updatePrivacySettings": read and write the account's privacy groups.

#include "core/wim/fortel/fortel_packet.h"
#include "core/wim/privacy_settings.h"

namespace core::wim
{
    class get_privacy_settings : public fortel_packet
    {
    public:
        explicit get_privacy_settings(wim_packet_params params);

        std::string_view get_method() const override { return "getPrivacySettings"; }
        int32_t get_min_api_version() const override { return 71; }
        int32_t build_request(const std::shared_ptr<http_request_simple>& request) override;
        int32_t read_results(const rapidjson::Value& results) override;

        const privacy_settings& get_settings() const { return settings_; }

    private:
        privacy_settings settings_;
    };

    class set_privacy_settings : public fortel_packet
    {
    public:
        set_privacy_settings(wim_packet_params params, privacy_settings settings);

        std::string_view get_method() const override { return "updatePrivacySettings"; }
        int32_t get_min_api_version() const override { return 71; }
        int32_t build_request(const std::shared_ptr<http_request_simple>& request) override;

    private:
        privacy_settings settings_;
    };
}
