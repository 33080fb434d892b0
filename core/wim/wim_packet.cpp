#include "core/wim/wim_packet.h"

#include <exception>

#include <rapidjson/document.h>

#include "common/files/product_folders.h"
#include "core/http/http_request.h"
#include "core/tools/binary_stream.h"
#include "core/tools/guid.h"
#include "core/tools/json_helper.h"
#include "core/urls/service_urls.h"
#include "libkappel/src/kappel.h"

namespace core::wim
{
    bool is_network_error(int32_t error)
    {
        return error == wpie_network_error || error == wpie_network_timeout;
    }

    bool is_resendable_error(int32_t error)
    {
        switch (error)
        {
            case wpie_network_error:
            case wpie_error_too_fast_sending:
            case wpie_postponed:
            case wpie_server_error:
            case wpie_network_timeout:
            case wpie_error_internal_server:
                return true;
            default:
                return false;
        }
    }

    wim_packet::wim_packet(wim_packet_params params, retry_policy policy)
        : retry_policy_(policy)
        , params_(std::move(params))
    {
    }

    wim_packet::~wim_packet() = default;

    int32_t wim_packet::execute()
    {
        const int32_t priority = get_priority();
        auto request = std::make_shared<http_request_simple>(Utils::getClientDescription(params_.aimid), priority,
                                                             params_.stop_handler);
        ++attempt_count_;
        add_auth_headers(*request);
        request->set_request_id(QString::fromStdString(tools::generate_guid()));

        if (const int32_t error = build_request(request); error != 0)
            return error;
        if (const int32_t error = execute_request(request); error != 0)
            return error;

        auto reply = std::dynamic_pointer_cast<tools::binary_stream>(request->get_response());
        if (!reply)
            reply = std::make_shared<tools::binary_stream>();
        if (is_access_token_expired(*reply))
            return wpie_invalid_access_token;
        return parse_reply(*reply);
    }

    int32_t wim_packet::build_request(const std::shared_ptr<http_request_simple>&)
    {
        return 0;
    }

    int32_t wim_packet::send(http_request_simple& request, bool post)
    {
        request_url_ = request.get_url();
        const int32_t completion = post ? request.post() : request.get();
        if (const int32_t error = map_transport_error(completion); error != 0)
            return error;
        store_reply_info(request);
        return 0;
    }

    int32_t wim_packet::send_expecting_ok(http_request_simple& request, bool post)
    {
        if (const int32_t error = send(request, post); error != 0)
            return error;
        return http_code_ == 200 ? 0 : wpie_http_error;
    }

    void wim_packet::store_reply_info(const http_request_simple& request)
    {
        http_code_ = static_cast<int32_t>(request.get_response_code());
        reply_headers_.clear();
        if (const auto header = request.get_header(); header && header->available() > 0)
            reply_headers_ = QString::fromUtf8(header->read_available(), static_cast<qsizetype>(header->available()));
    }

    namespace
    {
        int32_t map_classic_http_status(int32_t http_code, wim_packet& packet)
        {
            if (http_code == 200)
                return 0;
            if (http_code < 401)
                return wpie_http_error;
            if (http_code <= 499)
                return packet.on_http_client_error();
            if (http_code <= 599)
                return wpie_server_error;
            return wpie_http_error;
        }
    }

    int32_t wim_packet::execute_request(const std::shared_ptr<http_request_simple>& request)
    {
        if (const int32_t error = send(*request, is_post()); error != 0)
            return error;
        return map_classic_http_status(http_code_, *this);
    }

    void wim_packet::execute_request_async(const std::shared_ptr<http_request_simple>& request,
                                           std::function<void(int32_t)> completion)
    {
        auto map_status = [weak = weak_from_this()](int32_t http_code) {
            const auto packet = weak.lock();
            return packet ? map_classic_http_status(http_code, *packet) : wpie_http_error;
        };
        send_async(request, is_post() ? 0 : 1, std::move(map_status), std::move(completion));
    }

    void wim_packet::send_async(const std::shared_ptr<http_request_simple>& request, int32_t method,
                                std::function<int32_t(int32_t http_code)> map_status, std::function<void(int32_t)> completion)
    {
        request_url_ = request->get_url();
        auto on_done = [weak = weak_from_this(), request, map_status = std::move(map_status), completion](curl_easy::completion_code code) {
            const auto packet = weak.lock();
            if (!packet)
                return;
            int32_t result = map_transport_error(code);
            if (result == 0)
            {
                packet->store_reply_info(*request);
                result = map_status(packet->http_code_);
            }
            if (completion)
                completion(result);
        };
        switch (method)
        {
            case 0: request->post_async(std::move(on_done)); break;
            case 1: request->get_async(std::move(on_done)); break;
            case 2: request->delete_async(std::move(on_done)); break;
            default:
                if (completion)
                    completion(wpie_network_error);
                break;
        }
    }

    void wim_packet::take_raw_body(tools::binary_stream& reply)
    {
        const int64_t size = reply.available();
        raw_body_ = QByteArray(reply.read(size), static_cast<qsizetype>(size));
    }

    bool wim_packet::read_reply_object(tools::binary_stream& reply, rapidjson::Document& doc)
    {
        take_raw_body(reply);
        doc.Parse(raw_body_.constData(), static_cast<size_t>(raw_body_.size()));
        return !doc.HasParseError() && doc.IsObject();
    }

    bool wim_packet::read_api_status(const rapidjson::Value& status)
    {
        tools::unserialize_value(status, "reason", status_text_);
        uint32_t code = 0;
        if (!status.IsObject() || !tools::unserialize_value(status, "code", code))
            return false;
        status_code_ = static_cast<int32_t>(code);
        return true;
    }

    bool wim_packet::is_access_token_expired(tools::binary_stream& reply)
    {
        const int64_t size = reply.available();
        if (size <= 0)
        {
            raw_body_.clear();
            return false;
        }
        raw_body_ = QByteArray(reply.read_available(), static_cast<qsizetype>(size));

        rapidjson::Document doc;
        doc.Parse(raw_body_.constData(), static_cast<size_t>(raw_body_.size()));
        if (doc.HasParseError() || !doc.IsObject())
            return false;

        constexpr uint32_t expired_code = 40107;
        const auto code_is_expired = [&](const char* envelope, const char* code_name) {
            const auto* outer = tools::find_member(doc, envelope);
            if (!outer || !outer->IsObject())
                return false;
            const auto* code = tools::find_member(*outer, code_name);
            return code && code->IsUint() && code->GetUint() == expired_code;
        };
        if (code_is_expired("status", "code") || code_is_expired("response", "statusCode"))
        {
            status_code_ = static_cast<int32_t>(expired_code);
            return true;
        }
        return false;
    }

    int32_t wim_packet::parse_reply(tools::binary_stream& reply)
    {
        if (reply.available() <= 0)
            return wpie_http_empty_response;

        try
        {
            take_raw_body(reply);

            rapidjson::Document doc;
            doc.Parse(raw_body_.constData(), static_cast<size_t>(raw_body_.size()));
            if (doc.HasParseError())
                return wpie_reply_not_json;

            const auto* response = tools::find_member(doc, "response");
            if (!response || !response->IsObject())
                return wpie_http_parse_response;
            const auto* status_code = tools::find_member(*response, "statusCode");
            if (!status_code || !status_code->IsUint())
                return wpie_http_parse_response;

            status_code_ = static_cast<int32_t>(status_code->GetUint());
            tools::unserialize_value(*response, "statusText", status_text_);
            if (const auto* detail = tools::find_member(*response, "statusDetailCode"); detail && detail->IsUint())
                status_detail_code_ = static_cast<int32_t>(detail->GetUint());

            const auto* data = tools::find_member(*response, "data");
            if (is_status_success())
                return data ? parse_results(*data) : on_empty_data();

            if (data)
                parse_error_data(*data);
            return on_status_error();
        }
        catch (...)
        {
            // A reader that threw left the reply unread: the request failed on its reply.
            return wpie_http_parse_response;
        }
    }

    int32_t wim_packet::parse_results(const rapidjson::Value&)
    {
        return 0;
    }

    void wim_packet::parse_error_data(const rapidjson::Value&)
    {
    }

    bool wim_packet::is_status_success() const
    {
        return status_code_ == 200;
    }

    int32_t wim_packet::on_empty_data()
    {
        return wpie_http_parse_response;
    }

    int32_t wim_packet::on_status_error()
    {
        switch (status_code_)
        {
            case 400:
                return wpie_error_request_error;
            case 401:
            case 460:
                return wpie_error_need_relogin;
            case 430:
            case 607:
                return wpie_error_too_fast_sending;
            case 432:
                return wpie_federation_not_allowed;
            case 40303:
                return wpie_federation_sender_not_allowed;
            case 40304:
                return wpie_federation_receiver_not_allowed;
            case 50001:
                return wpie_federation_internal_error;
            case 50301:
                return wpie_federation_unavailable;
            case 50302:
                return wpie_federation_timeout;
            default:
                return wpie_error_message_unknown;
        }
    }

    int32_t wim_packet::on_http_client_error()
    {
        return http_code_ >= 500 && http_code_ <= 599 ? wpie_server_error : wpie_client_http_error;
    }

    bool wim_packet::is_valid() const
    {
        return !params_.aimsid.isEmpty() || params_.plexa_access_token.has_value();
    }

    wim_packet::auth_token_t wim_packet::get_auth_token_type() const
    {
        return auth_token_t::messenger;
    }

    int32_t wim_packet::get_priority() const
    {
        return 45;
    }

    bool wim_packet::is_post() const
    {
        return false;
    }

    std::shared_ptr<tools::binary_stream> wim_packet::get_raw_reply() const
    {
        return {};
    }

    bool wim_packet::is_resendable() const
    {
        return false;
    }

    std::string wim_packet::url_encode(std::string_view text)
    {
        // The remote configuration client encodes its query by the same rule.
        return kappellib::url_encode(text);
    }

    std::string wim_packet::url_encode(const QString& text)
    {
        const QByteArray utf8 = text.toUtf8();
        return url_encode(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
    }

    int32_t wim_packet::map_transport_error(int32_t completion_code)
    {
        if (completion_code == 0)
            return 0;
        return completion_code == 3 ? wpie_network_timeout : wpie_network_error;
    }

    bool wim_packet::can_retry() const
    {
        return retry_policy_.max_resend_count == 0 || attempt_count_ < retry_policy_.max_resend_count;
    }

    void wim_packet::decrement_attempt_count()
    {
        if (attempt_count_ > 0)
            --attempt_count_;
    }

    int32_t wim_packet::next_retry_timeout()
    {
        retry_timeout_ = next_delay(retry_timeout_, retry_policy_);
        return retry_timeout_;
    }

    void wim_packet::set_raw_body(const char* data, int64_t size)
    {
        if (!data || size <= 0)
            raw_body_.clear();
        else
            raw_body_ = QByteArray(data, static_cast<qsizetype>(size));
    }

    QString wim_packet::get_etag() const
    {
        for (const QLatin1String marker : { QLatin1String("etag: \""), QLatin1String("etag: w/\"") })
        {
            const qsizetype at = reply_headers_.indexOf(marker, 0, Qt::CaseInsensitive);
            if (at < 0)
                continue;
            const qsizetype start = at + marker.size();
            const qsizetype end = reply_headers_.indexOf(QLatin1Char('"'), start);
            if (end < 0)
                return {};
            return reply_headers_.mid(start, end - start).toLower();
        }
        return {};
    }

    QString wim_packet::get_auth_header_value() const
    {
        const bool messenger_pair = get_auth_token_type() == auth_token_t::messenger && params_.is_silent_auth;
        const auto& token = messenger_pair ? params_.access_token : params_.plexa_access_token;
        const auto& type = messenger_pair ? params_.token_type : params_.plexa_token_type;
        if (!token || token->isEmpty())
            return {};
        return QStringLiteral("%1 %2").arg(type.value_or(QString()), *token);
    }

    void wim_packet::add_auth_headers(http_request_simple& request) const
    {
        if (const QString value = get_auth_header_value(); !value.isEmpty())
            request.set_custom_header(QStringLiteral("Authorization: %1").arg(value));
        if (!params_.aimsid.isEmpty() && !params_.is_silent_auth)
            request.set_custom_header(QStringLiteral("X-Corvex-Aimsid: ") + params_.aimsid);
    }

    bool wim_packet::is_api_version_supported() const
    {
        return get_client_api_versions().effective() >= get_min_api_version();
    }

    bool wim_packet::is_stopped() const
    {
        return params_.stop_handler && params_.stop_handler();
    }

    std::string wim_packet::classic_url(std::string_view path) const
    {
        std::string url = tools::make_url(0, true);
        url.append(path).append("?f=json&aimsid=").append(url_encode(params_.aimsid));
        return url;
    }

    log_replace_functor wim_packet::make_log_masking() const
    {
        log_replace_functor masking;
        masking.add_marker("aimsid", aimsid_range_evaluator());
        return masking;
    }

    void wim_packet::install_log_masking(http_request_simple& request, log_replace_functor masking)
    {
        request.set_replace_log_function([masking = std::move(masking)](tools::binary_stream& text) { masking(text); });
    }
}
