#include "core/wim/packets/set_state.h"

#include "core/http/http_request.h"
#include "core/tools/guid.h"
#include "core/urls/service_urls.h"

namespace core::wim
{
    set_state::set_state(wim_packet_params params, profile_state state)
        : wim_packet(std::move(params))
        , state_(state)
    {
    }

    int32_t set_state::build_request(const std::shared_ptr<http_request_simple>& request)
    {
        const char* view = "online";
        const char* invisible = "0";
        switch (state_)
        {
            case profile_state::dnd: view = "occupied"; break;
            case profile_state::invisible: invisible = "1"; break;
            case profile_state::away: view = "away"; break;
            case profile_state::offline: view = "offline"; break;
            default: break;
        }
        std::string url = tools::make_url(0, true);
        url += "presence/setState?f=json&aimsid=";
        url += url_encode(get_params().aimsid);
        url += "&view=";
        url += url_encode(view);
        url += "&r=";
        url += tools::generate_guid();
        url += "&invisible=";
        url += url_encode(invisible);
        request->set_url(QString::fromStdString(url));
        request->set_normalized_url(QString::fromLatin1(get_method()));
        request->set_keep_alive();
        install_log_masking(*request, make_log_masking());
        return 0;
    }

    int32_t set_state::parse_results(const rapidjson::Value&)
    {
        return 0;
    }
}
