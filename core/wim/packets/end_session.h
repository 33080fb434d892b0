#pragma once

// "aim/endSession": closes the account's server session and invalidates its token.

#include "core/wim/wim_packet.h"

namespace core::wim
{
    class end_session : public wim_packet
    {
    public:
        explicit end_session(wim_packet_params params);

        int32_t build_request(const std::shared_ptr<http_request_simple>& request) override;
        int32_t execute_request(const std::shared_ptr<http_request_simple>& request) override;
        void execute_request_async(const std::shared_ptr<http_request_simple>& request, std::function<void(int32_t)> completion) override;
        int32_t parse_results(const rapidjson::Value& data) override;
        bool is_valid() const override { return true; }
        std::string_view get_method() const override { return "endSession"; }
        int32_t get_min_api_version() const override { return 71; }

        // 200 is 0; 401-499 give 400; exactly 500 gives 39 (the only one worth repeating); others 3.
        static int32_t map_status(int32_t http_code);
    };
}
