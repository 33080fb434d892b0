#include "core/wim/packets/get_common_chats.h"

#include "core/http/http_request.h"
#include "core/tools/json_helper.h"

namespace core::wim
{
    void common_chat::unserialize(const rapidjson::Value& node)
    {
        if (const auto* v = tools::find_member(node, "sn"); v && v->IsString())
            sn = tools::qstring_of(*v);
        if (const auto* v = tools::find_member(node, "name"); v && v->IsString())
            name = tools::qstring_of(*v);
        if (const auto* v = tools::find_member(node, "membersCount"); v && v->IsInt())
            members_count = v->GetInt();
    }

    get_common_chats::get_common_chats(wim_packet_params params, QString contact)
        : fortel_packet(std::move(params))
        , contact_(std::move(contact))
    {
    }

    int32_t get_common_chats::build_request(const std::shared_ptr<http_request_simple>& request)
    {
        rapidjson::Document doc(rapidjson::kObjectType);
        auto& a = doc.GetAllocator();
        rapidjson::Value params(rapidjson::kObjectType);
        params.AddMember("sn", tools::make_string(contact_, a), a);
        doc.AddMember("params", params, a);
        setup_request(doc, a, *request, get_method());
        return 0;
    }

    int32_t get_common_chats::read_results(const rapidjson::Value& results)
    {
        const auto* chats = tools::find_member(results, "chats");
        if (!chats || !chats->IsArray())
            return 0;
        result_.reserve(chats->Size());
        for (const auto& node : chats->GetArray())
        {
            common_chat chat;
            chat.unserialize(node);
            result_.push_back(std::move(chat));
        }
        return 0;
    }
}
