#include "core/wim/packets/contacts_mute.h"

#include "core/http/http_request.h"
#include "core/tools/json_helper.h"
#include "core/urls/service_urls.h"

namespace core::wim
{
    namespace
    {
        // Servers below this version do not know the tie of the mute to the unread counter.
        constexpr int32_t tie_counter_api_version = 106;
    }

    contacts_mute::contacts_mute(wim_packet_params params, QString contact, int64_t duration, bool tie_counter)
        : fortel_packet(std::move(params))
        , contact_(std::move(contact))
        , duration_(duration)
        , tie_counter_(tie_counter)
    {
    }

    int32_t contacts_mute::build_request(const std::shared_ptr<http_request_simple>& request)
    {
        rapidjson::Document doc(rapidjson::kObjectType);
        auto& a = doc.GetAllocator();
        rapidjson::Value params(rapidjson::kObjectType);
        params.AddMember("sn", tools::make_string(contact_, a), a);
        params.AddMember("duration", duration_, a);
        if (get_client_api_versions().effective() >= tie_counter_api_version)
            params.AddMember("tieCounter", tie_counter_, a);
        doc.AddMember("params", params, a);
        setup_request(doc, a, *request, get_method());
        return 0;
    }

    contacts_counter::contacts_counter(wim_packet_params params, QString contact, bool enable)
        : fortel_packet(std::move(params))
        , contact_(std::move(contact))
        , enable_(enable)
    {
    }

    int32_t contacts_counter::build_request(const std::shared_ptr<http_request_simple>& request)
    {
        rapidjson::Document doc(rapidjson::kObjectType);
        auto& a = doc.GetAllocator();
        rapidjson::Value params(rapidjson::kObjectType);
        params.AddMember("sn", tools::make_string(contact_, a), a);
        params.AddMember("enable", enable_, a);
        doc.AddMember("params", params, a);
        setup_request(doc, a, *request, get_method());
        return 0;
    }
}
