#pragma once

// The engine that runs each transfer synchronously on a worker thread chosen by the request's
// priority, with one reused libcurl easy handle per thread.

#include "core/http/curl_handler.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace core
{
    namespace tools
    {
        class threadpool;
    }

    class curl_easy_handler : public curl_base_handler
    {
    public:
        enum class destination
        {
            fetch, // priority 0: the event long-poll
            proto, // 2 or less: session and message requests
            top, // 3 to 50
            medium, // 51 to 150
            low, // above 150
        };
        static destination route(int32_t priority);

        curl_easy_handler();
        ~curl_easy_handler() override;

        std::future<curl_easy::completion_code> perform(std::shared_ptr<curl_context> context) override;
        void perform_async(std::shared_ptr<curl_context> context, curl_easy::completion_function completion) override;
        void raise_task(int64_t id) override;
        void init() override;
        void cleanup() override;
        bool is_stopping() const override { return stop_; }

    private:
        struct dedicated
        {
            std::thread thread;
            std::mutex mutex;
            std::deque<std::function<void()>> queue;
            std::condition_variable condition;
        };

        void start();
        void add_task(std::shared_ptr<curl_task> task, int32_t priority, int64_t id);
        void run_dedicated(dedicated& d, const char* name);
        static CURL* get_thread_handle();

        std::unique_ptr<tools::threadpool> top_;
        std::mutex top_mutex_;
        std::unique_ptr<tools::threadpool> medium_;
        std::mutex medium_mutex_;
        std::unique_ptr<tools::threadpool> low_;
        std::mutex low_mutex_;
        dedicated fetch_;
        dedicated proto_;
        std::atomic<bool> stop_{false};
    };
}
