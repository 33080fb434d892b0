#include "core/wim/packets/request_avatar.h"

#include "core/http/http_request.h"
#include "core/tools/binary_stream.h"
#include "core/urls/service_urls.h"

namespace core::wim
{
    namespace
    {
        // The binary host's avatar service in the service table.
        constexpr int32_t avatar_service_id = 16;
    }

    request_avatar::request_avatar(wim_packet_params params, QString contact, QString size, int64_t modified_time)
        : wim_packet(std::move(params))
        , size_(std::move(size))
        , contact_(std::move(contact))
        , data_(std::make_shared<tools::binary_stream>())
        , modified_time_(modified_time)
    {
    }

    request_avatar::~request_avatar() = default;

    int32_t request_avatar::build_request(const std::shared_ptr<http_request_simple>& request)
    {
        std::string url = tools::make_url(avatar_service_id, true);
        url += "/get?aimsid=";
        url += url_encode(get_params().aimsid);
        url += "&targetSn=";
        url += url_encode(contact_);
        url += "&size=";
        url += size_.toStdString();

        request->set_normalized_url(QStringLiteral("avatarGet"));
        request->set_gzip_only(true);
        if (modified_time_ != 0)
            request->set_modified_time(modified_time_ - get_params().time_offset);
        request->set_url(QString::fromStdString(url));
        request->set_keep_alive();
        install_log_masking(*request, make_log_masking());
        return 0;
    }

    int32_t request_avatar::execute_request(const std::shared_ptr<http_request_simple>& request)
    {
        if (contact_.isEmpty())
            return wpie_client_http_error;
        return wim_packet::execute_request(request);
    }

    // Whatever came with status 200, an empty body included, is the picture.
    int32_t request_avatar::parse_reply(tools::binary_stream& reply)
    {
        data_ = std::make_shared<tools::binary_stream>();
        data_->swap(reply);
        return 0;
    }
}
