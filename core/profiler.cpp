#include "core/profiler.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <limits>
#include <map>
#include <mutex>
#include <vector>

#include <QDebug>

namespace core::profiler
{
    namespace
    {
        struct measurement
        {
            std::string name;
            int64_t start = 0;
            int64_t end = -1;
        };

        struct totals
        {
            std::string name;
            int64_t min = std::numeric_limits<int64_t>::max();
            int64_t max = std::numeric_limits<int64_t>::min();
            int64_t total = 0;
            int64_t count = 0;
        };

        std::atomic<bool> enabled{ false };
        std::atomic<int64_t> counter{ 0 };
        std::mutex mutex;
        std::map<int64_t, measurement> measurements;

        int64_t now_ms()
        {
            return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
        }
    }

    void set_enabled(bool on) { enabled = on; }

    bool is_enabled() { return enabled; }

    void process_started(const std::string& name, int64_t id, int64_t time)
    {
        if (!enabled)
            return;
        std::lock_guard lock(mutex);
        measurements.try_emplace(id, measurement{ name, time, -1 });
    }

    void process_finished(int64_t id, int64_t time)
    {
        if (!enabled)
            return;
        std::lock_guard lock(mutex);
        if (const auto it = measurements.find(id); it != measurements.end())
            it->second.end = time;
    }

    int64_t start_process(const std::string& name)
    {
        if (!enabled)
            return -1;
        const int64_t id = ++counter;
        process_started(name, id, now_ms());
        return id;
    }

    void stop_process(int64_t id)
    {
        if (enabled)
            process_finished(id, now_ms());
    }

    void flush_process_stats()
    {
        if (!enabled)
            return;

        std::map<std::string, totals> by_name;
        {
            std::lock_guard lock(mutex);
            for (const auto& [id, m] : measurements)
            {
                auto& t = by_name[m.name];
                t.name = m.name;
                const int64_t duration = m.end - m.start;
                ++t.count;
                t.min = std::min(t.min, duration);
                t.max = std::max(t.max, duration);
                t.total += duration;
            }
            measurements.clear();
        }

        std::vector<totals> sorted;
        sorted.reserve(by_name.size());
        for (auto& [name, t] : by_name)
            sorted.push_back(std::move(t));
        std::sort(sorted.begin(), sorted.end(), [](const totals& a, const totals& b) { return a.total > b.total; });

        for (const auto& t : sorted)
        {
            qDebug() << QStringLiteral("process stats name = <%1> times-hit = <%2> min-duration=<%3> max-duration=<%4> avg-duration=<%5> overall-duration=<%6>")
                            .arg(QString::fromStdString(t.name))
                            .arg(t.count)
                            .arg(t.min)
                            .arg(t.max)
                            .arg(t.total / t.count)
                            .arg(t.total);
        }
    }

    auto_stop_watch::auto_stop_watch(const char* name)
        : id_(enabled ? start_process(name) : -1)
    {
    }

    auto_stop_watch::~auto_stop_watch()
    {
        if (enabled)
            stop_process(id_);
    }
}
