#pragma once

// "presence/setState": the user's presence as others see it.

#include "core/wim/wim_packet.h"

namespace core
{
    enum class profile_state : int32_t
    {
        online = 1,
        dnd = 2,
        invisible = 3,
        away = 4,
        offline = 5,
    };
}

namespace core::wim
{
    class set_state : public wim_packet
    {
    public:
        set_state(wim_packet_params params, profile_state state);

        int32_t build_request(const std::shared_ptr<http_request_simple>& request) override;
        int32_t parse_results(const rapidjson::Value& data) override;
        int32_t on_empty_data() override { return 0; }
        std::string_view get_method() const override { return "presenceSetState"; }
        int32_t get_min_api_version() const override { return 71; }
        int32_t get_priority() const override { return 3; }

    private:
        profile_state state_;
    };
}
