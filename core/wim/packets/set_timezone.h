#pragma once

// "timezone/set": tells the service the local time zone's offset from UTC.

#include "core/wim/wim_packet.h"

namespace core::wim
{
    class set_timezone : public wim_packet
    {
    public:
        explicit set_timezone(wim_packet_params params);

        int32_t build_request(const std::shared_ptr<http_request_simple>& request) override;
        int32_t parse_results(const rapidjson::Value& data) override;
        int32_t on_empty_data() override;
        std::string_view get_method() const override { return "timezoneSet"; }
        int32_t get_min_api_version() const override { return 71; }

        // The local time's offset from UTC in seconds, less the session's time offset.
        static int64_t offset_to_send(int64_t utc_offset_seconds, int64_t time_offset);
    };
}
