#include "core/scheduler.h"

#include <atomic>

#include "core/core_dispatcher.h"
#include "core/tools/thread_name.h"

namespace core
{
    namespace
    {
        std::atomic<int32_t> timer_id_counter = 0;
        constexpr std::chrono::milliseconds tick(100);
    }

    scheduler::scheduler(post_function post)
        : post_(std::move(post))
    {
        if (!post_)
        {
            post_ = [](std::function<void()> f) {
                if (g_core)
                    g_core->execute_core_context(std::move(f));
            };
        }
        thread_ = std::thread(&scheduler::run, this);
    }

    scheduler::~scheduler()
    {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        condition_.notify_all();
        if (thread_.joinable())
            thread_.join();
    }

    int32_t scheduler::add_timer(std::function<void()> function, std::chrono::milliseconds interval)
    {
        return add(std::move(function), interval, false);
    }

    int32_t scheduler::add_single_shot_timer(std::function<void()> function, std::chrono::milliseconds interval)
    {
        return add(std::move(function), interval, true);
    }

    int32_t scheduler::add(std::function<void()> function, std::chrono::milliseconds interval, bool single_shot)
    {
        const int32_t id = ++timer_id_counter;
        timer entry{ std::chrono::steady_clock::now(), id, static_cast<uint64_t>(std::max<int64_t>(interval.count(), 0)),
                     std::move(function), single_shot };
        std::lock_guard lock(mutex_);
        timers_.push_back(std::move(entry));
        return id;
    }

    void scheduler::stop_timer(int32_t id)
    {
        std::list<timer> removed;
        {
            std::lock_guard lock(mutex_);
            auto it = std::find_if(timers_.begin(), timers_.end(), [id](const timer& t) { return t.id == id; });
            if (it != timers_.end())
                removed.splice(removed.end(), timers_, it);
        }
    }

    void scheduler::run()
    {
        tools::set_current_thread_name("scheduler");
        for (;;)
        {
            std::list<timer> finished;
            {
                std::unique_lock lock(mutex_);
                const auto deadline = std::chrono::steady_clock::now() + tick;
                const bool woken = condition_.wait_until(lock, deadline) == std::cv_status::no_timeout;
                if (stop_)
                    return;
                if (!woken)
                {
                    const auto now = std::chrono::steady_clock::now();
                    for (auto it = timers_.begin(); it != timers_.end();)
                    {
                        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - it->last_run).count();
                        if (elapsed >= 0 && static_cast<uint64_t>(elapsed) >= it->interval_ms)
                        {
                            it->last_run = now;
                            post_(it->function);
                            if (it->single_shot)
                            {
                                auto next = std::next(it);
                                finished.splice(finished.end(), timers_, it);
                                it = next;
                                continue;
                            }
                        }
                        ++it;
                    }
                }
            }
        }
    }
}
