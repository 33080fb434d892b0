#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <thread>

namespace core
{
    // Timers of 100 ms resolution on their own "scheduler" thread; due functions are posted to
    // "core main" and never run here.
    class scheduler
    {
    public:
        using post_function = std::function<void(std::function<void()>)>;

        // `post` hands a due function to "core main"; by default the core dispatcher's queue.
        explicit scheduler(post_function post = {});
        virtual ~scheduler();

        scheduler(const scheduler&) = delete;
        scheduler& operator=(const scheduler&) = delete;

        int32_t add_timer(std::function<void()> function, std::chrono::milliseconds interval);
        int32_t add_single_shot_timer(std::function<void()> function, std::chrono::milliseconds interval);
        void stop_timer(int32_t id);

    private:
        struct timer
        {
            std::chrono::steady_clock::time_point last_run;
            int32_t id = 0;
            uint64_t interval_ms = 0;
            std::function<void()> function;
            bool single_shot = false;
        };

        int32_t add(std::function<void()> function, std::chrono::milliseconds interval, bool single_shot);
        void run();

        post_function post_;
        std::list<timer> timers_;
        std::mutex mutex_;
        std::condition_variable condition_;
        bool stop_ = false;
        std::thread thread_;
    };
}
