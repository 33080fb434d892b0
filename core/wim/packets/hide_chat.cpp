#include "core/wim/packets/hide_chat.h"

#include "core/http/http_request.h"
#include "core/tools/guid.h"
#include "core/urls/service_urls.h"

namespace core::wim
{
    namespace
    {
        void finish(http_request_simple& request, const std::string& url, std::string_view name)
        {
            request.set_url(QString::fromStdString(url));
            request.set_normalized_url(QString::fromLatin1(name.data(), static_cast<int>(name.size())));
            request.set_keep_alive();
        }
    }

    hide_chat::hide_chat(wim_packet_params params, QString contact, int64_t last_msg_id)
        : wim_packet(std::move(params))
        , contact_(std::move(contact))
        , last_msg_id_(last_msg_id)
    {
    }

    int32_t hide_chat::build_request(const std::shared_ptr<http_request_simple>& request)
    {
        std::string url = tools::make_url(0, true);
        url += "buddylist/hideChat?f=json&aimsid=";
        url += url_encode(get_params().aimsid);
        url += "&buddy=";
        url += url_encode(contact_);
        url += "&r=";
        url += tools::generate_guid();
        url += "&lastMsgId=";
        url += std::to_string(last_msg_id_);
        finish(*request, url, get_method());
        install_log_masking(*request, make_log_masking());
        return 0;
    }

    int32_t hide_chat::parse_results(const rapidjson::Value&)
    {
        return 0;
    }

    set_attention_attribute::set_attention_attribute(wim_packet_params params, QString contact, bool value)
        : wim_packet(std::move(params))
        , contact_(std::move(contact))
        , value_(value)
    {
    }

    int32_t set_attention_attribute::build_request(const std::shared_ptr<http_request_simple>& request)
    {
        std::string url = tools::make_url(0, true);
        url += "recently/setAttentionAttribute?aimsid=";
        url += url_encode(get_params().aimsid);
        url += "&sn=";
        url += url_encode(contact_);
        url += "&r=";
        url += tools::generate_guid();
        url += "&value=";
        url += value_ ? "true" : "false";
        finish(*request, url, get_method());
        install_log_masking(*request, make_log_masking());
        return 0;
    }

    int32_t set_attention_attribute::parse_results(const rapidjson::Value&)
    {
        return 0;
    }
}
