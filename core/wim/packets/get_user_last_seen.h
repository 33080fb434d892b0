#pragma once

// "getUserLastseen": the last-seen states of a list of contacts.

#include <map>
#include <string>
#include <vector>

#include "core/wim/fortel/fortel_packet.h"
#include "core/wim/last_seen.h"

namespace core::wim
{
    class get_user_last_seen : public fortel_packet
    {
    public:
        get_user_last_seen(wim_packet_params params, std::vector<std::string> ids);

        std::string_view get_method() const override { return "getUserLastseen"; }
        int32_t get_min_api_version() const override { return 71; }
        int32_t build_request(const std::shared_ptr<http_request_simple>& request) override;
        int32_t read_results(const rapidjson::Value& results) override;

        // By contact id, ordered by id.
        const std::map<std::string, last_seen>& get_result() const { return result_; }

    private:
        std::vector<std::string> ids_;
        std::map<std::string, last_seen> result_;
    };
}
