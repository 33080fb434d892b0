#include "core/wim/packets/get_user_last_seen.h"

#include "core/http/http_request.h"
#include "core/tools/json_helper.h"

namespace core::wim
{
    get_user_last_seen::get_user_last_seen(wim_packet_params params, std::vector<std::string> ids)
        : fortel_packet(std::move(params))
        , ids_(std::move(ids))
    {
    }

    int32_t get_user_last_seen::build_request(const std::shared_ptr<http_request_simple>& request)
    {
        rapidjson::Document doc(rapidjson::kObjectType);
        auto& a = doc.GetAllocator();
        rapidjson::Value ids(rapidjson::kArrayType);
        ids.Reserve(static_cast<rapidjson::SizeType>(ids_.size()), a);
        for (const auto& id : ids_)
            ids.PushBack(tools::make_string(id, a), a);
        rapidjson::Value params(rapidjson::kObjectType);
        params.AddMember("ids", ids, a);
        doc.AddMember("params", params, a);
        setup_request(doc, a, *request, get_method());
        return 0;
    }

    int32_t get_user_last_seen::read_results(const rapidjson::Value& results)
    {
        const auto* entries = tools::find_member(results, "entries");
        if (!entries || !entries->IsArray())
            return 0;
        for (const auto& entry : entries->GetArray())
        {
            const auto* sn = tools::find_member(entry, "sn");
            if (!sn || !sn->IsString())
                continue;
            // The first entry of an id stays.
            std::string id(tools::string_view_of(*sn));
            if (result_.count(id))
                continue;
            last_seen state;
            state.unserialize(entry);
            result_.emplace(std::move(id), state);
        }
        return 0;
    }
}
