#include "core/stats/app_metrics.h"

#include <atomic>
#include <chrono>

#include <QtGlobal>

#include "core/core_dispatcher.h"
#include "libkappel/src/kappel.h"

namespace core
{
    namespace
    {
        std::atomic<bool> crash_postponed{ false };
        std::atomic<bool> gost_start_failed_postponed{ false };
    }

    AppMetricsPrivate::AppMetricsPrivate(callback on_event, const QString& user)
        : callback_(std::make_shared<callback>(std::move(on_event)))
        , user_(user)
    {
        restartTimer();
        call(AppMetricsEvent::new_session);
        if (crash_postponed.exchange(false))
        {
            call(AppMetricsEvent::crash);
            qInfo("postponed crash event sent");
        }
        if (gost_start_failed_postponed.exchange(false))
        {
            call(AppMetricsEvent::gost_start_failed);
            qInfo("postponed ulogostproxy start failed event sent");
        }
    }

    AppMetricsPrivate::~AppMetricsPrivate()
    {
        if (timer_id_ != 0 && g_core)
            g_core->stop_timer(timer_id_);
    }

    void AppMetricsPrivate::call(AppMetricsEvent event) const
    {
        if (*callback_)
            (*callback_)(event);
        else
            qCritical("func is nullptr");
    }

    void AppMetricsPrivate::setUser(const QString& user)
    {
        if (user == user_)
            return;
        call(AppMetricsEvent::new_session);
        user_ = user;
        restartTimer();
    }

    void AppMetricsPrivate::restartTimer()
    {
        if (!g_core)
            return;
        if (timer_id_ != 0)
            g_core->stop_timer(timer_id_);
        const int minutes = kappellib::get_int("app_metrics_idle_to_new_session_min", 30);
        std::weak_ptr<callback> weak_callback = callback_;
        timer_id_ = g_core->add_timer(
            [weak_callback]() {
                if (const auto f = weak_callback.lock(); f && *f)
                    (*f)(AppMetricsEvent::new_session);
            },
            std::chrono::milliseconds(int64_t(minutes) * 60000));
    }

    void AppMetricsPrivate::sendGostStartFailedEvent()
    {
        call(AppMetricsEvent::gost_start_failed);
        qInfo("ulogostproxy start failed event sent");
    }

    void AppMetricsPrivate::postponeCrashEvent()
    {
        crash_postponed = true;
        qInfo("crash event postponed");
    }

    void AppMetricsPrivate::postponeGostStartFailedEvent()
    {
        gost_start_failed_postponed = true;
        qInfo("ulogostproxy start failed event postponed");
    }

    void postpone_crash_event() { AppMetricsPrivate::postponeCrashEvent(); }
}
