#include "core/wim/fortel/fortel_packet.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <string_view>
#include <vector>

#include "core/configuration/features.h"
#include "core/http/http_request.h"
#include "core/tools/binary_stream.h"
#include "core/tools/json_helper.h"
#include "core/tools/time_seconds.h"
#include "core/urls/service_urls.h"

namespace core::wim
{
    namespace
    {
        int32_t next_request_number()
        {
            static std::atomic<int32_t> counter{ 0 };
            return ++counter;
        }

        std::string_view name_of(const rapidjson::Value& name)
        {
            return { name.GetString(), name.GetStringLength() };
        }

        // The JSON-API's transport and HTTP outcome: 200 is read, 5xx is a server error, and every
        // other status is a plain failure.
        int32_t map_api_http_status(int32_t http_code)
        {
            if (http_code == 200)
                return 0;
            if (http_code >= 500 && http_code <= 599)
                return wpie_server_error;
            return wpie_http_error;
        }
    }

    void sort_json_members(rapidjson::Value& object, rapidjson::Document::AllocatorType& a)
    {
        if (!object.IsObject())
            return;

        std::vector<rapidjson::Value::Member*> members;
        members.reserve(object.MemberCount());
        for (auto it = object.MemberBegin(); it != object.MemberEnd(); ++it)
            members.push_back(&*it);
        std::stable_sort(members.begin(), members.end(), [](const auto* x, const auto* y) { return name_of(x->name) < name_of(y->name); });

        rapidjson::Value sorted(rapidjson::kObjectType);
        for (auto* member : members)
        {
            if (member->value.IsObject())
            {
                sort_json_members(member->value, a);
            }
            else if (member->value.IsArray())
            {
                for (auto& element : member->value.GetArray())
                    sort_json_members(element, a);
            }
            sorted.AddMember(member->name.Move(), member->value.Move(), a);
        }
        object = sorted.Move();
    }

    QString url_with_api_version(const QString& url, int32_t required_version)
    {
        const int32_t effective = get_client_api_versions().effective();
        if (effective >= required_version)
            return url;
        const QString current = QStringLiteral("v%1").arg(effective);
        const qsizetype at = url.indexOf(current);
        if (at < 0)
            return url;
        QString raised = url;
        raised.replace(at, current.size(), QStringLiteral("v%1").arg(required_version));
        return raised;
    }

    fortel_packet::fortel_packet(wim_packet_params params)
        : fortel_packet(std::move(params), configured_policy())
    {
    }

    fortel_packet::fortel_packet(wim_packet_params params, retry_policy policy)
        : wim_packet(std::move(params), policy)
        , request_number_(next_request_number())
    {
    }

    std::string fortel_packet::make_request_id() const
    {
        const int64_t seconds = tools::seconds_of(std::chrono::system_clock::now()) - get_params().time_offset;
        return std::to_string(request_number_) + '-' + std::to_string(seconds);
    }

    void fortel_packet::setup_request(rapidjson::Value& root, rapidjson::Document::AllocatorType& a, http_request_simple& request,
                                      std::string_view method, bool leave_out_session_id, int32_t url_kind)
    {
        if (!leave_out_session_id)
            root.AddMember("aimsid", tools::make_string(get_params().aimsid, a), a);
        root.AddMember("reqId", tools::make_string(make_request_id(), a), a);

        const bool dictionary = is_zstd_dict_request_enabled();
        if (dictionary)
            sort_json_members(root, a);

        const QString method_name = QString::fromUtf8(method.data(), static_cast<qsizetype>(method.size()));
        request.set_url(QString::fromStdString(tools::make_url(url_kind, true)) + method_name);
        request.set_normalized_url(method_name);
        request.set_keep_alive();
        request.set_custom_header(QStringLiteral("Content-Type: application/json;charset=utf-8"));
        // The JSON text travels as the one form field with an empty value: the body is the text.
        request.set_post_parameter(QString::fromStdString(tools::make_json_text(root)), QString());
        if (!request.is_compressed())
            request.set_compression(dictionary ? 2 : 1);

        auto masking = make_log_masking();
        masking.add_json_marker("aimsid");
        install_log_masking(request, std::move(masking));
    }

    int32_t fortel_packet::execute_request(const std::shared_ptr<http_request_simple>& request)
    {
        if (const int32_t error = send(*request, true); error != 0)
            return error;
        return map_api_http_status(get_http_code());
    }

    void fortel_packet::execute_request_async(const std::shared_ptr<http_request_simple>& request, std::function<void(int32_t)> completion)
    {
        send_async(request, 0, map_api_http_status, std::move(completion));
    }

    int32_t fortel_packet::parse_reply(tools::binary_stream& reply)
    {
        if (reply.available() <= 0)
            return wpie_http_empty_response;

        try
        {
            rapidjson::Document doc;
            if (!read_reply_object(reply, doc))
                return wpie_reply_not_json;
            const auto* status = tools::find_member(doc, "status");
            if (!status || !read_api_status(*status))
                return wpie_reply_not_json;

            if (is_status_success() || is_status_accepted())
            {
                const auto* results = tools::find_member(doc, "results");
                return results && results->IsObject() ? read_results(*results) : on_empty_results();
            }
            return on_status_error();
        }
        catch (...)
        {
            // A reader that threw left the reply unread: the request failed on its reply.
            return wpie_http_parse_response;
        }
    }

    bool fortel_packet::is_status_success() const
    {
        return get_status_code() == 20000;
    }

    int32_t fortel_packet::on_status_error()
    {
        const int32_t code = get_status_code();
        switch (code)
        {
            case 40107: return wpie_invalid_access_token;
            case 40300: return wpie_error_access_denied;
            case 40302: return wpie_federation_not_allowed;
            case 40303: return wpie_federation_sender_not_allowed;
            case 40304: return wpie_federation_receiver_not_allowed;
            case 50001: return wpie_federation_internal_error;
            case 50301: return wpie_federation_unavailable;
            case 50302: return wpie_federation_timeout;
            case 40401: return wpie_error_not_found;
            case 50000: return wpie_error_internal_server;
            default: break;
        }
        if (code >= 40200 && code <= 40299)
            return wpie_error_need_relogin;
        if (code >= 40501 && code <= 40504)
            return wpie_error_too_fast_sending;
        if (code >= 40000 && code <= 49999)
            return wpie_error_request_invalid;
        return wpie_error_message_unknown;
    }

    int32_t fortel_packet::read_results(const rapidjson::Value&)
    {
        return 0;
    }

    int32_t fortel_packet::on_empty_results()
    {
        return 0;
    }

    bool fortel_packet::is_status_accepted() const
    {
        return false;
    }
}
