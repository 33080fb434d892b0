#include "core/wim/plexa/plexa_packet.h"

#include <exception>

#include "core/configuration/features.h"
#include "core/http/http_request.h"
#include "core/tools/binary_stream.h"
#include "core/tools/json_helper.h"
#include "core/wim/fortel/fortel_packet.h"

namespace core::wim::plexa
{
    namespace
    {
        int32_t map_plexa_http_status(int32_t http_code)
        {
            if (http_code == 200)
                return 0;
            if (http_code == 401)
                return wpie_invalid_refresh_token;
            if (http_code >= 500 && http_code <= 599)
                return wpie_server_error;
            return wpie_http_error;
        }

        void choose_compression(http_request_simple& request)
        {
            if (!request.is_compressed())
                request.set_compression(is_zstd_dict_request_enabled() ? 2 : 1);
        }
    }

    plexa_packet::plexa_packet(wim_packet_params params)
        : wim_packet(std::move(params))
    {
    }

    void plexa_packet::set_json_body(http_request_simple& request, rapidjson::Value& root, rapidjson::Document::AllocatorType& a)
    {
        if (is_zstd_dict_request_enabled())
            sort_json_members(root, a);
        request.set_post_parameter(QString::fromStdString(tools::make_json_text(root)), QString());
        choose_compression(request);
    }

    void plexa_packet::setup_request(http_request_simple& request, std::string_view method)
    {
        request.set_keep_alive();
        request.set_normalized_url(QString::fromUtf8(method.data(), static_cast<qsizetype>(method.size())));
        if (get_http_method() == post)
            request.set_custom_header(QStringLiteral("Content-Type: ") + get_content_type());
        choose_compression(request);
    }

    int32_t plexa_packet::execute_request(const std::shared_ptr<http_request_simple>& request)
    {
        set_request_url(request->get_url());
        int32_t completion = 0;
        switch (get_http_method())
        {
            case post: completion = request->post(); break;
            case get: completion = request->get(); break;
            case del: completion = request->delete_request(); break;
            default: return wpie_network_error;
        }
        if (const int32_t error = map_transport_error(completion); error != 0)
            return error;
        store_reply_info(*request);
        return map_plexa_http_status(get_http_code());
    }

    void plexa_packet::execute_request_async(const std::shared_ptr<http_request_simple>& request, std::function<void(int32_t)> completion)
    {
        send_async(request, get_http_method(), map_plexa_http_status, std::move(completion));
    }

    int32_t plexa_packet::parse_reply(tools::binary_stream& reply)
    {
        if (reply.available() <= 0)
            return accepts_empty_reply() ? 0 : wpie_http_empty_response;

        try
        {
            rapidjson::Document doc;
            if (!read_reply_object(reply, doc))
                return wpie_reply_not_json;

            if (const auto* status = tools::find_member(doc, "status"))
            {
                if (!read_api_status(*status))
                    return wpie_reply_not_json;
                if (!is_success_code())
                    return on_status_error();
                if (const auto* results = tools::find_member(doc, "results"); results && results->IsObject())
                    return read_results(*results);
            }
            return read_results(doc);
        }
        catch (const std::exception& e)
        {
            qCritical("%s: parse response error - %s", qPrintable(get_request_url()), e.what());
            return 0;
        }
    }

    int32_t plexa_packet::on_status_error()
    {
        switch (get_status_code())
        {
            case 40000: return wpie_error_request_invalid;
            case 40107: return wpie_invalid_access_token;
            case 50000: return wpie_error_internal_server;
            default: return wpie_error_message_unknown;
        }
    }

    int32_t plexa_packet::read_results(const rapidjson::Value&)
    {
        return 0;
    }

    bool plexa_packet::is_success_code() const
    {
        return get_status_code() == 20000;
    }

    bool plexa_packet::accepts_empty_reply() const
    {
        return false;
    }

    QString plexa_packet::get_content_type() const
    {
        return QStringLiteral("application/json;charset=utf-8");
    }
}
