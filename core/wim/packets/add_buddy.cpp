#include "core/wim/packets/add_buddy.h"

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

    add_buddy::add_buddy(wim_packet_params params, QString contact, QString group, QString message)
        : wim_packet(std::move(params))
        , contact_(std::move(contact))
        , group_(std::move(group))
        , message_(std::move(message))
    {
    }

    int32_t add_buddy::build_request(const std::shared_ptr<http_request_simple>& request)
    {
        std::string url = tools::make_url(0, true);
        url += "buddylist/addBuddy?f=json&aimsid=";
        url += url_encode(get_params().aimsid);
        url += "&r=";
        url += tools::generate_guid();
        url += "&buddy=";
        url += url_encode(contact_);
        if (!group_.isEmpty())
        {
            url += "&group=";
            url += url_encode(group_);
        }
        url += "&authorizationMsg=";
        url += url_encode(message_);
        url += "&preAuthorized=1";
        finish(*this, *request, url);
        install_log_masking(*request, make_log_masking());
        return 0;
    }

    int32_t add_buddy::parse_results(const rapidjson::Value&) { return 0; }

    remove_buddy::remove_buddy(wim_packet_params params, QString contact)
        : wim_packet(std::move(params))
        , contact_(std::move(contact))
    {
    }

    int32_t remove_buddy::build_request(const std::shared_ptr<http_request_simple>& request)
    {
        std::string url = tools::make_url(0, true);
        url += "buddylist/removeBuddy?f=json&aimsid=";
        url += url_encode(get_params().aimsid);
        url += "&buddy=";
        url += url_encode(contact_);
        url += "&r=";
        url += tools::generate_guid();
        url += "&allGroups=1";
        finish(*this, *request, url);
        install_log_masking(*request, make_log_masking());
        return 0;
    }

    int32_t remove_buddy::parse_results(const rapidjson::Value&) { return 0; }

    set_buddy_attribute::set_buddy_attribute(wim_packet_params params, QString contact, QString friendly)
        : wim_packet(std::move(params))
        , contact_(std::move(contact))
        , friendly_(std::move(friendly))
    {
    }

    int32_t set_buddy_attribute::build_request(const std::shared_ptr<http_request_simple>& request)
    {
        std::string url = tools::make_url(0, true);
        url += "buddylist/setBuddyAttribute?f=json&aimsid=";
        url += url_encode(get_params().aimsid);
        url += "&buddy=";
        url += url_encode(contact_);
        url += "&friendly=";
        url += url_encode(friendly_);
        url += "&r=";
        url += tools::generate_guid();
        finish(*this, *request, url);
        install_log_masking(*request, make_log_masking());
        return 0;
    }

    int32_t set_buddy_attribute::parse_results(const rapidjson::Value&) { return 0; }
}
