#include "core/wim/fortel/get_mentions_suggests.h"

#include "core/http/http_request.h"
#include "core/tools/json_helper.h"

namespace core::wim
{
    get_mentions_suggests::get_mentions_suggests(wim_packet_params params, QString chat_id, QString keyword)
        : fortel_packet(std::move(params))
        , chat_id_(std::move(chat_id))
        , keyword_(std::move(keyword))
        , persons_(std::make_shared<archive::persons_map>())
    {
    }

    int32_t get_mentions_suggests::build_request(const std::shared_ptr<http_request_simple>& request)
    {
        rapidjson::Document doc(rapidjson::kObjectType);
        auto& a = doc.GetAllocator();
        rapidjson::Value params(rapidjson::kObjectType);
        params.AddMember("sn", tools::make_string(chat_id_, a), a);
        if (!keyword_.isEmpty())
            params.AddMember("keyword", tools::make_string(keyword_, a), a);
        doc.AddMember("params", params, a);
        setup_request(doc, a, *request, get_method());
        return 0;
    }

    int32_t get_mentions_suggests::read_results(const rapidjson::Value& results)
    {
        persons_ = parse_persons(results);

        const auto* writers = tools::find_member(results, "writers");
        if (!writers || !writers->IsArray())
            return wpie_reply_not_json;

        for (const auto& writer : writers->GetArray())
        {
            // Only ids name a writer.
            if (!writer.IsString())
                continue;
            std::string aimid(writer.GetString(), writer.GetStringLength());
            if (const auto it = persons_->find(aimid); it != persons_->end())
                suggests_.push_back({ aimid, it->second.friendly, it->second.nick });
            else
                suggests_.push_back({ aimid, QString::fromStdString(aimid), QString() });
        }
        return 0;
    }
}
