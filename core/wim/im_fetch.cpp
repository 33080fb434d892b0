// The session engine's event long-poll loop: exactly one poll at a time, its events handed to
// their handlers one by one, then the next poll; failures wait and retry, session changes end
// the loop.

#include <limits>

#include <QUrlQuery>
#include <QtGlobal>

#include "core/configuration/features.h"
#include "core/core_dispatcher.h"
#include "core/wim/auth_parameters.h"
#include "core/wim/im.h"
#include "core/wim/im_gui.h"
#include "core/wim/im_secrets.h"
#include "core/wim/packets/fetch.h"

namespace core::wim
{
    namespace
    {
        constexpr int64_t ticks_per_ms = 10'000;

        QString aimsid_of(const QString& url)
        {
            const auto query_start = url.indexOf(QLatin1Char('?'));
            if (query_start < 0)
                return {};
            return QUrlQuery(url.mid(query_start + 1)).queryItemValue(QStringLiteral("aimsid"), QUrl::FullyDecoded);
        }

        QString user_part(const QString& aimsid)
        {
            const auto colon = aimsid.indexOf(QLatin1Char(':'));
            return colon < 0 ? QString() : aimsid.mid(colon + 1);
        }
    }

    void im::poll(bool is_first, int32_t reason, int32_t network_errors)
    {
        if (!im_created_)
            post_im_created();

        if (fetch_params_->fetch_url.isEmpty())
        {
            qWarning("invalid fetch params: start_session_internal");
            start_session_internal(QStringLiteral("emptyFetchUrl"), false);
            return;
        }

        uint64_t session_id = 0;
        {
            std::lock_guard lock(stop_objects_->active_session_mutex);
            session_id = stop_objects_->active_session_id;
        }

        const bool quick = is_first || reason == int32_t(poll_reason::network_retry) || reason == int32_t(poll_reason::hotstart);
        auto& params = *fetch_params_;
        params.suggest_types.clear();
        if (is_smartreply_suggests_text_enabled())
            params.suggest_types.push_back(3);
        if (is_smartreply_suggests_stickers_enabled())
            params.suggest_types.push_back(1);
        params.hotstart = is_fetch_hotstart_enabled() && reason == int32_t(poll_reason::hotstart);
        const uint64_t timeout_ms = quick ? 1 : fetch::bounded_fetch_timeout_s(params.fetch_timeout) * 1000;

        const std::weak_ptr<stop_objects> weak_stop = stop_objects_;
        auto wait = [weak_stop](int64_t ms) {
            const auto stop = weak_stop.lock();
            if (!stop)
                return true;
            auto& object = stop->fetch_wait;
            std::unique_lock lock(object.mutex);
            return object.condition.wait_for(lock, std::chrono::milliseconds(ms), [&object] { return object.stopped; });
        };
        auto request = std::make_shared<fetch>(make_wim_params(), params, timeout_ms, !user_active_, std::move(wait));

        qInfo("start fetch #%lld, active_session_id=%llu, aimsid=\"%s\", is_first=%d, reason=%d, network_errors=%d",
              static_cast<long long>(request->get_fetch_id()), static_cast<unsigned long long>(session_id),
              masked_value(auth_params_->aimsid).c_str(), is_first ? 1 : 0, reason, network_errors);

        fetch_thread_->run_async_task(request)->on_result_ = [weak = weak_from_this(), request, is_first, session_id, reason,
                                                                network_errors, timeout_ms](int32_t error) {
            if (const auto self = weak.lock())
                self->on_poll_done(request, { error, is_first, session_id, reason, network_errors, int64_t(timeout_ms) });
        };
    }

    void im::on_poll_done(const std::shared_ptr<fetch>& request, const poll_state& poll)
    {
        const auto [error, is_first, session_id, reason, network_errors, timeout_ms] = poll;
        const auto fetch_id = static_cast<long long>(request->get_fetch_id());
        // How late the reply may come and still correct the clock.
        const int64_t window_ms = int64_t(fetch::bounded_fetch_timeout_s(fetch_params_->fetch_timeout)) * 1000 + timeout_ms;
        const int64_t old_next_fetch_time = fetch_params_->next_fetch_time;
        fetch_params_->next_fetch_time = request->get_next_fetch_time();
        fetch_params_->fetch_timeout = request->get_fetch_timeout();

        if (error == 0)
        {
            qInfo("fetch #%lld finished, start dispatch events", fetch_id);
            check_user_activity();
            dispatch_events(request->get_events(), [weak = weak_from_this(), request, poll, old_next_fetch_time, window_ms,
                                                     fetch_id](int32_t) {
                qInfo("dispatch events for fetch #%lld finished", fetch_id);
                const auto self = weak.lock();
                if (!self)
                {
                    qWarning("ptr_this is nullptr");
                    return;
                }
                self->on_events_dispatched(request, poll, old_next_fetch_time, window_ms);
            });
            return;
        }

        qWarning("fetch #%lld failed with error %d", fetch_id, error);
        if (error == wpie_request_cancelled)
            return;

        bool changed = false;
        {
            std::lock_guard lock(stop_objects_->active_session_mutex);
            changed = stop_objects_->active_session_id != session_id;
        }
        if (changed)
        {
            qInfo("active_session changed");
            return;
        }

        const int64_t retry_at = current_time_ticks() + int64_t(timings_.poll_retry.count()) * ticks_per_ms;
        if (is_network_error(error))
        {
            set_connection_state(connection_state::connecting);
            fetch_params_->next_fetch_time = retry_at;
            int32_t errors = network_errors < std::numeric_limits<int32_t>::max() - 1 ? network_errors + 1 : network_errors;
            // The alternative proxy settings that the fourth failure of a first poll would try
            // are not kept by this build's proxy settings.
            this->poll(is_first, int32_t(poll_reason::network_retry), errors);
            return;
        }
        if (error == wpie_invalid_access_token)
        {
            qWarning("wpie_invalid_access_token: need refresh token, fetch auth token was \"%s\"",
                     masked_auth_header(request->get_auth_header_value()).c_str());
            refresh_access_token(int32_t(request->get_auth_token_type()), false, is_first);
            return;
        }
        if (error == wpie_error_need_relogin)
        {
            qInfo("wpie_error_need_relogin: start_session_internal");
            start_session_internal(QStringLiteral("fetchEventsError"), false);
            return;
        }
        qInfo("retrying fetch in 5 seconds");
        fetch_params_->next_fetch_time = retry_at;
        this->poll(is_first, int32_t(poll_reason::error_retry), network_errors);
    }

    void im::on_events_dispatched(const std::shared_ptr<fetch>& request, const poll_state& poll, int64_t old_next_fetch_time,
                                  int64_t window_ms)
    {
        if (end_session_running_)
        {
            qInfo("ignore fetchEvents reply: end session is running");
            return;
        }

        if (const auto ended = request->get_session_ended(); ended != session_end::none)
        {
            const auto text = "packet need relogin, request status code \"" + std::to_string(request->get_status_code()) + "\"";
            if (g_core)
                g_core->forceLogout(ended == session_end::ended, ended == session_end::ended_by_code_143, false, text, "poll_need_relogin", true);
            return;
        }

        fetch_params_->fetch_url = request->get_next_fetch_url();
        const QString fetched = aimsid_of(fetch_params_->fetch_url);
        auto& auth = *auth_params_;
        if (!fetched.isEmpty() && fetched != auth.aimsid)
        {
            qWarning("different aimsids: current=\"%s\", fetched=\"%s\"", masked_value(auth.aimsid).c_str(), masked_value(fetched).c_str());
            if (user_part(fetched) != user_part(auth.aimsid))
            {
                if (g_core)
                    g_core->forceLogout(false, false, true, "fetch from other user detected", "poll_wrong_user", true);
            }
            else
            {
                qInfo("active_session not changed");
            }
            return;
        }

        const int64_t now = current_time_ticks();
        fetch_params_->last_fetch_time = now / 10'000'000 + auth.time_offset;
        check_fetch_gap();
        last_fetch_reply_ = now;
        store_fetch_parameters();

        // The clock is corrected only from a reply that came back within the poll's window.
        const int64_t round_trip_ms = (request->get_reply_time() - request->get_request_time()) * 1000;
        if (round_trip_ms <= poll.timeout_ms)
        {
            const int64_t difference = now - old_next_fetch_time;
            if (difference > window_ms * ticks_per_ms)
            {
                qWarning("abnormal fetch time difference detected; skip offset correction this time; difference is %lld",
                         static_cast<long long>(difference));
            }
            else
            {
                const int64_t old_offset = auth.time_offset;
                const int64_t old_local = auth.time_offset_local;
                auth.time_offset = request->get_time_offset();
                auth.time_offset_local = request->get_time_offset_local();
                qDebug("new offset is %lld", static_cast<long long>(auth.time_offset));
                post_time_offset();
                if (std::abs(auth.time_offset - old_offset) > 300 || std::abs(auth.time_offset_local - old_local) > 300)
                {
                    qInfo("fetch packet: start execute: %lld; now: %lld; request_time: %lld; timezone_offset: %lld; time_offset: %lld; "
                          "time_offset_local: %lld",
                          static_cast<long long>(request->get_request_time()), static_cast<long long>(request->get_reply_time()),
                          static_cast<long long>(request->get_reply_time() - request->get_request_time()),
                          static_cast<long long>(request->get_timezone_offset()), static_cast<long long>(auth.time_offset),
                          static_cast<long long>(auth.time_offset_local));
                    store_auth_parameters();
                    send_timezone();
                }
            }
        }

        auto state = connection_state::online_poll;
        auto next_reason = poll_reason::regular;
        if (poll.reason == int32_t(poll_reason::hotstart))
        {
            const bool pending = is_fetch_hotstart_enabled() ? !request->is_hotstart_data_complete() : request->get_events_count() >= 20;
            if (pending)
            {
                state = connection_state::updating;
                next_reason = poll_reason::hotstart;
            }
        }
        set_connection_state(state);
        // The first answered poll completes the core's login.
        if (g_core && (poll.is_first || !g_core->is_login_completed()))
            g_core->on_login_complete();
        this->poll(false, int32_t(next_reason), 0);
        resume_failed_network_requests();
    }
}
