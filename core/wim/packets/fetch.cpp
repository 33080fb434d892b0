#include "core/wim/packets/fetch.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <ctime>

#include <QStringList>
#include <QtGlobal>

#include "core/configuration/features.h"
#include "core/http/http_request.h"
#include "core/tools/json_helper.h"
#include "core/tools/time_seconds.h"
#include "core/wim/auth_parameters.h"

namespace core::wim
{
    namespace
    {
        constexpr int64_t ticks_per_ms = 10000;
        constexpr int64_t half_a_second_ticks = 5000000;

        uint64_t next_fetch_id()
        {
            static std::atomic<uint64_t> counter{ 0 };
            return ++counter;
        }

        int64_t now_seconds()
        {
            return tools::seconds_of(std::chrono::system_clock::now());
        }

        // Local time minus UTC at the given moment, in seconds.
        int64_t local_zone_offset(int64_t seconds)
        {
            const std::time_t t = static_cast<std::time_t>(seconds);
            std::tm local{};
            std::tm utc{};
            localtime_r(&t, &local);
            gmtime_r(&t, &utc);
            local.tm_isdst = 0;
            utc.tm_isdst = 0;
            return static_cast<int64_t>(std::mktime(&local)) - static_cast<int64_t>(std::mktime(&utc));
        }
    }

    fetch::fetch(wim_packet_params params, const fetch_parameters& fetch_params, uint64_t timeout_ms, bool hidden, wait_function wait)
        : wim_packet(std::move(params))
        , fetch_id_(next_fetch_id())
        , fetch_url_(fetch_params.fetch_url)
        , timeout_ms_(timeout_ms)
        , wait_(std::move(wait))
        , not_before_(fetch_params.next_fetch_time)
        , events_(std::make_shared<fetch_event_list>())
        , next_fetch_time_(current_time_ticks())
        , hidden_(hidden)
        , extra_timeout_s_(static_cast<uint64_t>(std::max(get_fetch_extra_timeout(), 0)))
        , suggest_types_(fetch_params.suggest_types)
        , hotstart_(fetch_params.hotstart)
    {
    }

    QString fetch::suggest_type_name(int32_t type)
    {
        switch (type)
        {
            case 1: return QStringLiteral("sticker-smartreply");
            case 2: return QStringLiteral("sticker-by-text");
            case 3: return QStringLiteral("text-smartreply");
            default: return {};
        }
    }

    int32_t fetch::build_request(const std::shared_ptr<http_request_simple>& request)
    {
        QString url = fetch_url_;
        qsizetype end = url.size();
        while (end > 0 && url.at(end - 1) == QLatin1Char('/'))
            --end;
        // An address of slashes only is used as it is.
        if (end > 0)
            url.truncate(end);
        url += url.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?');
        url += QStringLiteral("f=json&r=%1&timeout=%2&peek=0").arg(fetch_id_).arg(timeout_ms_);
        if (hidden_)
            url += QStringLiteral("&hidden=1");
        if (hotstart_)
            url += QStringLiteral("&hotstart=1");
        if (!suggest_types_.empty())
        {
            QStringList names;
            for (const int32_t type : suggest_types_)
                names.push_back(suggest_type_name(type));
            url += QStringLiteral("&supportedSuggestTypes=") + names.join(QLatin1Char(','));
        }

        request->set_url(url);
        request->set_normalized_url(QString::fromLatin1(get_method()));
        request->set_timeout(static_cast<int64_t>(extra_timeout_s_ * 1000 + timeout_ms_));
        request->set_keep_alive();

        auto masking = make_log_masking();
        if (!get_params().full_log)
            masking.add_message_markers();
        install_log_masking(*request, std::move(masking));
        return 0;
    }

    int32_t fetch::execute_request(const std::shared_ptr<http_request_simple>& request)
    {
        if (const int64_t now = current_time_ticks(); now < not_before_)
        {
            if (wait_ && wait_((not_before_ - now) / ticks_per_ms))
            {
                qInfo("fetch #%lld canceled", static_cast<long long>(fetch_id_));
                return wpie_request_cancelled;
            }
        }

        qInfo("execute fetch #%lld", static_cast<long long>(fetch_id_));
        next_fetch_time_ = current_time_ticks() + half_a_second_ticks;
        request_time_ = now_seconds();

        set_request_url(request->get_url());
        double transfer_time = 0;
        const int32_t completion = request->get(transfer_time);
        if (const int32_t error = map_transport_error(completion); error != 0)
            return error;
        transfer_time_ = transfer_time;
        store_reply_info(*request);

        const int32_t http_code = get_http_code();
        if (http_code == 200)
            return 0;
        if (http_code >= 500 && http_code <= 599)
            return wpie_server_error;
        return wpie_http_error;
    }

    int32_t fetch::parse_results(const rapidjson::Value& data)
    {
        if (const int32_t error = events_->read_events(data, get_raw_body(), get_params().aimid); error != 0)
            return error;
        if (events_->get_session_ended() != session_end::none)
            return 0;

        if (!tools::unserialize_value(data, "fetchBaseURL", next_fetch_url_))
            return wpie_http_parse_response;

        next_fetch_time_ = current_time_ticks();
        if (int64_t to_next = 0; tools::unserialize_value(data, "timeToNextFetch", to_next))
        {
            const int64_t bounded = std::clamp<int64_t>(to_next, 0, max_time_to_next_fetch_ms);
            if (bounded != to_next)
                qWarning("timeToNextFetch %lld ms is out of range, %lld ms used", static_cast<long long>(to_next), static_cast<long long>(bounded));
            next_fetch_time_ += bounded * ticks_per_ms;
        }

        // A negative time-out would wrap the next poll's wait; it is left at its value.
        if (int64_t timeout = 0; tools::unserialize_value(data, "fetchTimeout", timeout) && timeout >= 0)
        {
            fetch_timeout_ = bounded_fetch_timeout_s(static_cast<uint64_t>(timeout));
            if (fetch_timeout_ != static_cast<uint64_t>(timeout))
                qWarning("fetchTimeout %lld s is out of range, %llu s used", static_cast<long long>(timeout),
                         static_cast<unsigned long long>(fetch_timeout_));
        }

        if (!tools::unserialize_value(data, "ts", ts_))
            return wpie_http_parse_response;

        reply_time_ = now_seconds();
        timezone_offset_ = local_zone_offset(reply_time_);
        const int64_t overhead = (reply_time_ - request_time_) - static_cast<int64_t>(std::llround(transfer_time_));
        time_offset_ = (reply_time_ - ts_) - overhead;
        time_offset_local_ = (reply_time_ - ts_) + timezone_offset_ - overhead;

        tools::unserialize_flag(data, "hotstartDataComplete", hotstart_data_complete_);
        return 0;
    }

    int32_t fetch::on_status_error()
    {
        const int32_t status = get_status_code();
        if (status == 401 || status == 460)
            return wpie_error_need_relogin;
        if (status >= 500 && status <= 599)
            return wpie_server_error;
        return wpie_error_message_unknown;
    }
}
