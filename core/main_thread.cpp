#include "core/main_thread.h"

#include <QDebug>

namespace core
{
    namespace
    {
        constexpr std::chrono::milliseconds lock_report_threshold(200);
    }

    main_thread::main_thread()
        : threadpool("core main", 1)
    {
        set_duration_callback([](std::chrono::milliseconds ran, const QString& name) {
            if (ran > lock_report_threshold)
                qCritical("CORE LOCKED for %d ms by [%s]", static_cast<int>(ran.count()), name.toLocal8Bit().constData());
        });
    }

    void main_thread::execute_core_context(std::function<void()> function)
    {
        push_back(std::move(function), -1, QString(), [] { return false; });
    }

    std::thread::id main_thread::get_core_thread_id() const
    {
        const auto& ids = get_threads_ids();
        return ids.size() == 1 ? ids.front() : std::thread::id();
    }
}
