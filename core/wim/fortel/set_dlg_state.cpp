#include "core/wim/fortel/set_dlg_state.h"

#include "core/http/http_request.h"
#include "core/tools/json_helper.h"

namespace core::wim
{
    set_dlg_state::set_dlg_state(wim_packet_params params, set_dlg_state_params state)
        : fortel_packet(std::move(params))
        , state_(std::move(state))
    {
    }

    int32_t set_dlg_state::build_request(const std::shared_ptr<http_request_simple>& request)
    {
        rapidjson::Document doc(rapidjson::kObjectType);
        auto& a = doc.GetAllocator();
        rapidjson::Value params(rapidjson::kObjectType);
        params.AddMember("sn", tools::make_string(state_.aimid, a), a);
        if (state_.last_read > 0)
            params.AddMember("lastRead", state_.last_read, a);
        if (state_.last_delivered > 0)
            params.AddMember("lastDelivered", state_.last_delivered, a);
        if (state_.stranger)
            params.AddMember("stranger", *state_.stranger, a);
        if (state_.exclude != 0)
        {
            rapidjson::Value kinds(rapidjson::kArrayType);
            constexpr std::pair<int64_t, const char*> names[] = {
                { set_dlg_state_params::exclude_call, "call" },
                { set_dlg_state_params::exclude_text, "text" },
                { set_dlg_state_params::exclude_mention, "mention" },
                { set_dlg_state_params::exclude_ptt_listen, "pttListen" },
            };
            for (const auto& [bit, name] : names)
            {
                if (state_.exclude & bit)
                    kinds.PushBack(rapidjson::StringRef(name), a);
            }
            params.AddMember("exclude", kinds, a);
        }
        doc.AddMember("params", params, a);
        setup_request(doc, a, *request, get_method());
        return 0;
    }
}
