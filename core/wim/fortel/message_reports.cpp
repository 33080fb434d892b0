#include "core/wim/fortel/message_reports.h"

#include <limits>

#include "core/http/http_request.h"
#include "core/tools/json_helper.h"
#include "core/wim/persons_packet.h"

namespace core::wim
{
    message_report_packet::message_report_packet(wim_packet_params params, QString mid, QString chat_sn)
        : fortel_packet(std::move(params))
        , mid_(std::move(mid))
        , chat_sn_(std::move(chat_sn))
    {
    }

    int32_t message_report_packet::build_request(const std::shared_ptr<http_request_simple>& request)
    {
        rapidjson::Document doc(rapidjson::kObjectType);
        auto& a = doc.GetAllocator();
        rapidjson::Value params(rapidjson::kObjectType);
        params.AddMember("mid", tools::make_string(mid_, a), a);
        params.AddMember("chatSn", tools::make_string(chat_sn_, a), a);
        doc.AddMember("params", params, a);
        setup_request(doc, a, *request, get_method());
        return 0;
    }

    int32_t message_report_packet::on_status_error()
    {
        switch (get_status_code())
        {
            case 20100:
                if (const auto error = in_progress_error())
                    return error;
                break;
            case 40500:
                if (const auto error = not_allowed_error())
                    return error;
                break;
            case 40000: return 10410;
            case 40001: return 10414;
            case 40300: return 10411;
            case 40400: return 10412;
            case 50000: return 10413;
            default: break;
        }
        return fortel_packet::on_status_error();
    }

    int32_t message_status::read_results(const rapidjson::Value& results)
    {
        if (const auto* views = tools::find_member(results, "viewsCount"); views && views->IsInt())
            views_count_ = views->GetInt();
        return 0;
    }

    message_readers::message_readers(wim_packet_params params, QString mid, QString chat_sn)
        : message_report_packet(std::move(params), std::move(mid), std::move(chat_sn))
        , persons_(std::make_shared<archive::persons_map>())
    {
    }

    int32_t message_readers::read_results(const rapidjson::Value& results)
    {
        if (const auto* items = tools::find_member(results, "items"); items && items->IsArray())
        {
            readers_.reserve(items->Size());
            for (const auto& item : items->GetArray())
            {
                if (!item.IsObject())
                    continue;
                reader entry;
                tools::unserialize_value(item, "sn", entry.sn);
                if (const auto* at = tools::find_member(item, "readAt"); at && at->IsInt64())
                    entry.read_at = at->GetInt64();
                readers_.push_back(std::move(entry));
            }
        }
        persons_ = parse_persons(results);
        return 0;
    }

    message_csv_read_report::message_csv_read_report(wim_packet_params params, QString mid, QString chat_sn)
        : message_report_packet(std::move(params), std::move(mid), std::move(chat_sn))
    {
    }

    int32_t message_csv_read_report::read_results(const rapidjson::Value& results)
    {
        const auto* bot = tools::find_member(results, "bot");
        if (!bot || !bot->IsObject())
            return 0;
        std::string sn;
        tools::unserialize_value(*bot, "sn", sn);
        if (sn.empty())
            return 0;
        QString nick;
        tools::unserialize_value(*bot, "friendly", bot_friendly_);
        tools::unserialize_value(*bot, "nick", nick);
        if (!bot_friendly_.isEmpty())
        {
            archive::person person;
            person.friendly = bot_friendly_;
            person.nick = nick;
            persons_.emplace(sn, std::move(person));
        }
        return 0;
    }
}
