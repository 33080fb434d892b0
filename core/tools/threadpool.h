#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <QString>

namespace core::tools
{
    // A fixed set of named workers taking named tasks from one first-in, first-out queue.
    class threadpool
    {
    public:
        using task_function = std::function<void()>;
        using cancel_function = std::function<bool()>;
        using duration_callback = std::function<void(std::chrono::milliseconds, const QString&)>;
        using thread_exit_function = std::function<void()>;

        struct task
        {
            task_function function;
            cancel_function cancel;
            int64_t id = -1;
            QString name;
            std::chrono::steady_clock::time_point queued_at;
        };

        threadpool(std::string_view name, size_t count, thread_exit_function on_thread_exit = {}, bool log_timing = false);
        virtual ~threadpool();

        threadpool(const threadpool&) = delete;
        threadpool& operator=(const threadpool&) = delete;

        bool push_back(task_function function, int64_t id = -1, QString name = {}, cancel_function cancel = {});
        void raise_task(int64_t id);
        void clear();
        void set_duration_callback(duration_callback callback);
        const std::vector<std::thread::id>& get_threads_ids() const { return thread_ids_; }

    protected:
        bool run_task();

    private:
        void worker(std::string name, thread_exit_function on_exit);

        duration_callback duration_callback_;
        std::vector<std::thread> threads_;
        std::vector<std::thread::id> thread_ids_;
        std::mutex queue_mutex_;
        std::condition_variable condition_;
        std::deque<task> tasks_;
        std::atomic<bool> stop_ = false;
        bool log_timing_ = false;
    };
}
