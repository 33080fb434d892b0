#include "core/wim/packets/get_gateway.h"

#include <map>

#include "common/files/product_folders.h"
#include "core/http/http_request.h"
#include "core/tools/binary_stream.h"
#include "core/tools/guid.h"
#include "core/tools/json_helper.h"
#include "core/tools/query_string.h"
#include "core/urls/service_urls.h"

namespace core::wim
{
    namespace
    {
        // "target" is sent from this client API version on.
        constexpr int32_t target_api_version = 143;
        constexpr int32_t voice_message_kind = 5;
    }

    get_gateway::get_gateway(wim_packet_params params, QString file_name, int64_t file_size, QString target,
                             std::optional<int64_t> duration, std::optional<int32_t> content_kind, std::optional<QString> language)
        : wim_packet(std::move(params))
        , file_name_(std::move(file_name))
        , file_size_(file_size)
        , target_(std::move(target))
        , duration_(duration)
        , content_kind_(content_kind)
        , language_(std::move(language))
    {
    }

    int32_t get_gateway::build_request(const std::shared_ptr<http_request_simple>& request)
    {
        const auto& params = get_params();
        std::map<std::string, std::string> query;
        query["aimsid"] = url_encode(params.aimsid);
        query["client"] = url_encode(config::get_app_name());
        if (duration_)
            query["duration"] = std::to_string(*duration_);
        query["f"] = "json";
        query["filename"] = url_encode(file_name_);
        query["k"] = params.dev_id.toStdString();
        if (language_)
            query["language"] = language_->toStdString();
        query["r"] = tools::generate_guid();
        query["size"] = std::to_string(file_size_);
        if (get_client_api_versions().effective() >= target_api_version)
            query["target"] = url_encode(target_);
        if (content_kind_ && *content_kind_ == voice_message_kind)
            query["type"] = "ptt";

        request->set_url(QString::fromStdString(tools::make_url(3, true) + "/init?" + tools::join_query(query)));
        request->set_normalized_url(QStringLiteral("filesCreateUploadSession"));
        request->set_keep_alive();

        auto masking = make_log_masking();
        masking.add_marker("a");
        masking.add_marker("k");
        install_log_masking(*request, std::move(masking));
        return 0;
    }

    int32_t get_gateway::on_http_client_error()
    {
        return get_http_code() == 413 ? 35 : wpie_client_http_error;
    }

    int32_t get_gateway::parse_reply(tools::binary_stream& reply)
    {
        int32_t status_code = -1;
        const int32_t result = parse_upload_reply(*this, reply, status_code, "host", host_, "url", url_);
        if (status_code != -1)
            set_status_code(status_code);
        return result;
    }

    int32_t parse_upload_reply(wim_packet& packet, tools::binary_stream& reply, int32_t& status_code, const char* first_key,
                               QString& first, const char* second_key, QString& second)
    {
        if (reply.available() <= 0)
            return wpie_http_empty_response;
        const QByteArray body(reply.read_available(), static_cast<qsizetype>(reply.available()));
        reply.read(reply.available());
        packet.set_raw_body(body.constData(), body.size());
        rapidjson::Document doc;
        doc.Parse(body.constData(), static_cast<size_t>(body.size()));
        if (doc.HasParseError())
            return wpie_reply_not_json;
        const auto* status = tools::find_member(doc, "status");
        if (!status || !status->IsObject())
            return wpie_http_parse_response;
        const auto* code = tools::find_member(*status, "code");
        if (!code || !code->IsUint())
            return wpie_http_parse_response;
        status_code = static_cast<int32_t>(code->GetUint());
        if (code->GetUint() != 200)
            return 0;
        const auto* result = tools::find_member(doc, "result");
        QString a;
        QString b;
        if (!result || !tools::unserialize_value(*result, first_key, a) || !tools::unserialize_value(*result, second_key, b))
            return wpie_http_parse_response;
        first = std::move(a);
        second = std::move(b);
        return 0;
    }
}
