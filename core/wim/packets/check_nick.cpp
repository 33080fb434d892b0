#include "core/wim/packets/check_nick.h"

#include "core/http/http_request.h"
#include "core/tools/json_helper.h"

namespace core::wim
{
    int32_t nick_packet::on_status_error()
    {
        switch (get_status_code())
        {
            case 40000: return invalid_nick;
            case 40600: return nick_taken;
            case 40100: return nick_not_allowed;
            default: return wpie_error_message_unknown;
        }
    }

    int32_t nick_packet::execute()
    {
        const int32_t result = fortel_packet::execute();
        return result == wpie_invalid_access_token ? wpie_error_message_unknown : result;
    }

    void nick_packet::build_nick_request(http_request_simple& request, std::string_view key, const QString& value)
    {
        rapidjson::Document doc(rapidjson::kObjectType);
        auto& a = doc.GetAllocator();
        rapidjson::Value params(rapidjson::kObjectType);
        params.AddMember(rapidjson::StringRef(key.data(), key.size()), tools::make_string(value, a), a);
        doc.AddMember("params", params, a);
        setup_request(doc, a, request, get_method());
    }

    check_nick::check_nick(wim_packet_params params, QString nick, bool set)
        : nick_packet(std::move(params))
        , nick_(std::move(nick))
        , set_(set)
    {
    }

    int32_t check_nick::build_request(const std::shared_ptr<http_request_simple>& request)
    {
        build_nick_request(*request, "nick", nick_);
        return 0;
    }

    check_group_nick::check_group_nick(wim_packet_params params, QString stamp)
        : nick_packet(std::move(params))
        , stamp_(std::move(stamp))
    {
    }

    int32_t check_group_nick::build_request(const std::shared_ptr<http_request_simple>& request)
    {
        build_nick_request(*request, "stamp", stamp_);
        return 0;
    }
}
