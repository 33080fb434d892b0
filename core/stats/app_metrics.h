#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include <QString>

namespace core
{
    enum class AppMetricsEvent : int32_t
    {
        crash = 0,
        new_session = 1,
        gost_start_failed = 2,
    };

    // The usage-metrics session tracker: reports a new session when it is created, when the
    // user changes and after a time of idleness, and the crash and GOST proxy failures that
    // happened while it did not exist. Lives on "core main" while statistics are on.
    class AppMetricsPrivate
    {
    public:
        using callback = std::function<void(AppMetricsEvent)>;

        AppMetricsPrivate(callback on_event, const QString& user);
        ~AppMetricsPrivate();

        AppMetricsPrivate(const AppMetricsPrivate&) = delete;
        AppMetricsPrivate& operator=(const AppMetricsPrivate&) = delete;

        void setUser(const QString& user);
        void restartTimer();
        void sendGostStartFailedEvent();

        static void postponeCrashEvent();
        static void postponeGostStartFailedEvent();

    private:
        void call(AppMetricsEvent event) const;

        // Shared with the idle timer's function, which may still be queued after destruction.
        std::shared_ptr<callback> callback_;
        QString user_;
        int32_t timer_id_ = 0;
    };

    // Marks the crash of the previous run for the next metrics session.
    void postpone_crash_event();
}
