#pragma once

// "setUserAgreement": records the user's answer to the personal-data agreement.

#include "core/wim/fortel/fortel_packet.h"

namespace core::wim
{
    class gdpr_agreement : public fortel_packet
    {
    public:
        // 1 means accepted.
        static constexpr int32_t accept = 1;

        gdpr_agreement(wim_packet_params params, int32_t answer);

        std::string_view get_method() const override { return "setUserAgreement"; }
        int32_t get_min_api_version() const override { return 71; }
        int32_t build_request(const std::shared_ptr<http_request_simple>& request) override;
        int32_t on_empty_results() override { return 0; }

    private:
        int32_t answer_;
    };
}
