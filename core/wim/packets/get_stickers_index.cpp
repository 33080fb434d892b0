#include "core/wim/packets/get_stickers_index.h"

#include <map>

#include <QDateTime>

#include "common/config/configuration.h"
#include "core/http/http_request.h"
#include "core/tools/guid.h"
#include "core/urls/service_urls.h"

namespace core::wim
{
    get_stickers_index::get_stickers_index(wim_packet_params params, std::string etag)
        : wim_packet(std::move(params))
        , etag_(std::move(etag))
        , data_(std::make_shared<tools::binary_stream>())
    {
    }

    int32_t get_stickers_index::build_request(const std::shared_ptr<http_request_simple>& request)
    {
        const auto& params = get_params();
        const int64_t ts = QDateTime::currentSecsSinceEpoch() - params.time_offset;
        // Names in byte order, as the store expects them.
        const std::map<std::string, std::string> query = {
            { "aimsid", url_encode(params.aimsid) },
            { "client", config::get().get_std_string(config::values::client_zendi) },
            { "f", "json" },
            { "k", params.dev_id.toStdString() },
            { "lang", params.locale.toStdString() },
            { "only_my", "1" },
            { "r", tools::generate_guid() },
            { "suggest", "1" },
            { "ts", std::to_string(ts) },
            { "with_emoji", "1" },
        };
        std::string url = tools::make_url(2, true) + "/store/my?";
        bool first = true;
        for (const auto& [name, value] : query)
        {
            if (!first)
                url += '&';
            first = false;
            url += name + '=' + value;
        }
        request->set_url(QString::fromStdString(url));
        request->set_normalized_url(QString::fromLatin1(get_method().data(), static_cast<int>(get_method().size())));
        request->set_keep_alive();
        if (!etag_.empty())
            request->set_custom_header(QStringLiteral("If-None-Match: \"%1\"").arg(QString::fromStdString(etag_)));
        auto masking = make_log_masking();
        install_log_masking(*request, std::move(masking));
        return 0;
    }

    int32_t get_stickers_index::parse_reply(tools::binary_stream& reply)
    {
        reply_etag_ = get_etag().toStdString();
        if (reply.available() <= 0)
            return wpie_http_empty_response;
        data_->write_bytes(reply.read_available(), reply.available());
        return 0;
    }
}
