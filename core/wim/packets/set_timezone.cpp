#include "core/wim/packets/set_timezone.h"

#include <QDateTime>

#include "core/http/http_request.h"
#include "core/tools/guid.h"
#include "core/urls/service_urls.h"

namespace core::wim
{
    set_timezone::set_timezone(wim_packet_params params)
        : wim_packet(std::move(params))
    {
    }

    int64_t set_timezone::offset_to_send(int64_t utc_offset_seconds, int64_t time_offset)
    {
        return utc_offset_seconds - time_offset;
    }

    int32_t set_timezone::build_request(const std::shared_ptr<http_request_simple>& request)
    {
        const int64_t offset = offset_to_send(QDateTime::currentDateTime().offsetFromUtc(), get_params().time_offset);
        std::string url = tools::make_url(0, true);
        url += "timezone/set?f=json&aimsid=";
        url += url_encode(get_params().aimsid);
        url += "&r=";
        url += tools::generate_guid();
        url += "&TimeZoneOffset=";
        url += std::to_string(offset);
        request->set_url(QString::fromStdString(url));
        request->set_normalized_url(QStringLiteral("timezoneSet"));
        request->set_keep_alive();
        install_log_masking(*request, make_log_masking());
        return 0;
    }

    int32_t set_timezone::parse_results(const rapidjson::Value&)
    {
        return 0;
    }

    int32_t set_timezone::on_empty_data()
    {
        // The service confirms with a bare status 200.
        return 0;
    }
}
