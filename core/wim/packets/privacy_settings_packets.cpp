#include "core/wim/packets/privacy_settings_packets.h"

#include "core/http/http_request.h"

namespace core::wim
{
    get_privacy_settings::get_privacy_settings(wim_packet_params params)
        : fortel_packet(std::move(params))
    {
    }

    int32_t get_privacy_settings::build_request(const std::shared_ptr<http_request_simple>& request)
    {
        // The body carries no "params" member at all.
        rapidjson::Document doc(rapidjson::kObjectType);
        setup_request(doc, doc.GetAllocator(), *request, get_method());
        return 0;
    }

    int32_t get_privacy_settings::read_results(const rapidjson::Value& results)
    {
        return settings_.unserialize(results);
    }

    set_privacy_settings::set_privacy_settings(wim_packet_params params, privacy_settings settings)
        : fortel_packet(std::move(params))
        , settings_(std::move(settings))
    {
    }

    int32_t set_privacy_settings::build_request(const std::shared_ptr<http_request_simple>& request)
    {
        rapidjson::Document doc(rapidjson::kObjectType);
        auto& a = doc.GetAllocator();
        rapidjson::Value params(rapidjson::kObjectType);
        settings_.serialize_json(params, a);
        doc.AddMember("params", params, a);
        setup_request(doc, a, *request, get_method());
        return 0;
    }
}
