#include "core/wim/packets/send_file.h"

#include "core/http/http_request.h"
#include "core/tools/binary_stream.h"
#include "core/tools/guid.h"
#include "core/wim/packets/get_gateway.h"

namespace core::wim
{
    namespace
    {
        // A transfer that moves less than a byte a second for this long is given up.
        constexpr int64_t stall_timeout_ms = 15000;
    }

    send_file::send_file(wim_packet_params params, const upload_range_params& range, QString host, QString url)
        : wim_packet(std::move(params))
        , host_(std::move(host))
        , url_(std::move(url))
        , range_(&range)
    {
    }

    int32_t send_file::build_request(const std::shared_ptr<http_request_simple>& request)
    {
        const auto& params = get_params();
        request->set_timeout(stall_timeout_ms);
        request->set_keep_alive();
        request->set_custom_header(QStringLiteral("Session-ID: %1").arg(range_->upload_session_id));
        request->set_custom_header(QStringLiteral("Content-Disposition: attachment; filename=\"%1\"").arg(range_->file_name));
        request->set_custom_header(QStringLiteral("Content-Type: application/octet-stream"));
        request->set_custom_header(QStringLiteral("Content-Range: bytes %1-%2/%3")
                                       .arg(range_->offset)
                                       .arg(range_->offset + range_->size - 1)
                                       .arg(range_->full_size));
        request->set_post_data(range_->data, static_cast<int32_t>(range_->size), false);

        const std::string url = "https://" + host_.toStdString() + url_.toStdString() + "?aimsid=" + url_encode(params.aimsid) +
                                "&f=json&k=" + params.dev_id.toStdString() + "&r=" + tools::generate_guid();
        request->set_url(QString::fromStdString(url));
        request->set_normalized_url(QStringLiteral("filesUploadRange"));
        request->set_log_post_data(false);

        auto masking = make_log_masking();
        masking.add_marker("a");
        masking.add_marker("k");
        if (!params.full_log)
        {
            masking.add_message_markers();
            masking.add_json_marker("fileid");
            masking.add_json_marker("static_url");
        }
        install_log_masking(*request, std::move(masking));
        return 0;
    }

    int32_t send_file::execute_request(const std::shared_ptr<http_request_simple>& request)
    {
        if (const int32_t error = send(*request, true); error != 0)
            return error;
        const int32_t http = get_http_code();
        if (http == 200 || http == 201 || http == 206)
            return 0;
        if (http >= 400 && http <= 499)
            return wpie_client_http_error;
        return wpie_http_error;
    }

    int32_t send_file::parse_reply(tools::binary_stream& reply)
    {
        int32_t status_code = -1;
        const int32_t result = parse_upload_reply(*this, reply, status_code, "static_url", static_url_, "fileid", file_id_);
        if (status_code != -1)
            set_status_code(status_code);
        return result;
    }
}
