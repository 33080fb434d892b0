#include "core/wim/fortel/gdpr_agreement.h"

#include "core/http/http_request.h"

namespace core::wim
{
    gdpr_agreement::gdpr_agreement(wim_packet_params params, int32_t answer)
        : fortel_packet(std::move(params))
        , answer_(answer)
    {
    }

    int32_t gdpr_agreement::build_request(const std::shared_ptr<http_request_simple>& request)
    {
        rapidjson::Document doc(rapidjson::kObjectType);
        auto& a = doc.GetAllocator();
        rapidjson::Value params(rapidjson::kObjectType);
        params.AddMember("name", "gdpr_pp", a);
        params.AddMember("enable", answer_ == accept, a);
        doc.AddMember("params", params, a);
        setup_request(doc, a, *request, get_method());
        return 0;
    }
}
