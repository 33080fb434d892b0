#include "core/wim/packets/permit_deny.h"

#include "core/http/http_request.h"
#include "core/tools/guid.h"
#include "core/urls/service_urls.h"

namespace core::wim
{
    namespace
    {
        void finish(const wim_packet& packet, http_request_simple& request, const std::string& url)
        {
            const auto name = packet.get_method();
            request.set_url(QString::fromStdString(url));
            request.set_normalized_url(QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())));
            request.set_keep_alive();
        }
    }

    set_permit_deny::set_permit_deny(wim_packet_params params, QString contact, operation op)
        : wim_packet(std::move(params))
        , contact_(std::move(contact))
        , op_(op)
    {
    }

    int32_t set_permit_deny::build_request(const std::shared_ptr<http_request_simple>& request)
    {
        std::string url = tools::make_url(0, true);
        url += "preference/setPermitDeny?f=json&aimsid=";
        url += url_encode(get_params().aimsid);
        url += "&r=";
        url += tools::generate_guid();
        url += op_ == ignore ? "&pdIgnore=" : "&pdIgnoreRemove=";
        url += url_encode(contact_);
        if (op_ == ignore_remove)
        {
            url += "&pdBlockRemove=";
            url += url_encode(contact_);
        }
        finish(*this, *request, url);
        install_log_masking(*request, make_log_masking());
        return 0;
    }

    int32_t set_permit_deny::parse_results(const rapidjson::Value&) { return 0; }

    get_permit_deny::get_permit_deny(wim_packet_params params)
        : wim_packet(std::move(params))
        , info_(std::make_shared<permit_info>())
    {
    }

    int32_t get_permit_deny::build_request(const std::shared_ptr<http_request_simple>& request)
    {
        std::string url = tools::make_url(0, true);
        url += "preference/getPermitDeny?f=json&aimsid=";
        url += url_encode(get_params().aimsid);
        url += "&friendly=1";
        finish(*this, *request, url);
        install_log_masking(*request, make_log_masking());
        return 0;
    }

    int32_t get_permit_deny::parse_results(const rapidjson::Value& data)
    {
        // A reply without either list is still an answer: an empty list.
        info_->unserialize(data);
        return 0;
    }
}
