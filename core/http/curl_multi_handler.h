#pragma once

// The engine that runs many transfers at once on one libcurl multi handle, driven by the
// thread "curl multi thread": requests to the service share HTTP/2 connections. Tasks wait in a
// queue ordered by priority and enter while fewer than the parallel limit are in flight (tasks
// of priority 2 or less always enter). A socket on which transfers time out three times in a
// row is killed; a network change or a reset ends the transfers in flight.

#include "core/http/curl_handler.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace core
{
    class async_executer;

    class curl_multi_handler : public curl_base_handler
    {
    public:
        curl_multi_handler();
        ~curl_multi_handler() override;

        std::future<curl_easy::completion_code> perform(std::shared_ptr<curl_context> context) override;
        void perform_async(std::shared_ptr<curl_context> context, curl_easy::completion_function completion) override;
        void raise_task(int64_t id) override;
        void init() override;
        void cleanup() override;
        void reset_connections() override;
        void cancel_stopped_tasks() override;
        bool is_stopping() const override { return stop_; }

        // An IPv4 look-up on the "resolve hosts" executer; the callback runs on "core main".
        void resolve_host(std::string_view host, std::function<void(std::string, int)> callback);
        void on_network_changed(bool abort_as_failure);
        void set_parallel_transfer_limit(int64_t limit);

        // The priorities of the pending tasks, in queue order (for diagnostics and tests).
        std::vector<int32_t> pending_priorities() const;
        size_t active_count() const { return active_count_; }

    private:
        void push_task(std::shared_ptr<curl_task> task);
        // Inserts behind every pending task of the same or a lower priority number.
        void insert_pending(int32_t priority, std::shared_ptr<curl_task> task);
        void wake();
        void run();
        CURLM* make_multi_handle();
        void housekeeping();
        void add_pending_tasks();
        void process_done();
        void kill_socket(curl_socket_t socket);
        void cancel_all_tasks();
        void drop_stopped_tasks();
        // Ends, with the given result, every transfer in flight that the predicate picks.
        void finish_active_if(const std::function<bool(CURL*, const curl_task&)>& predicate, CURLcode result);
        void abort_all_transfers(bool as_failure);
        void close_tracked_sockets();
        bool has_requests() const;

        static curl_socket_t open_socket(void* engine, curlsocktype purpose, curl_sockaddr* address);
        static int close_socket(void* engine, curl_socket_t socket);
        static int set_socket_options(void* engine, curl_socket_t socket, curlsocktype purpose);

        std::thread thread_;
        std::unique_ptr<async_executer> resolver_;
        std::atomic<uint64_t> parallel_transfer_limit_{0};

        CURLM* multi_ = nullptr;
        mutable std::mutex multi_mutex_; // guards the handle pointer against wake-ups from other threads
        std::atomic<bool> stop_{false};
        std::atomic<bool> drop_stopped_{false};
        std::atomic<bool> cancel_all_{false};
        std::atomic<bool> recreate_handle_{false};
        std::atomic<bool> reset_sockets_{false};
        std::atomic<bool> reset_as_failure_{false};
        std::atomic<bool> woken_{false};

        mutable std::mutex mutex_; // guards pending_tasks_
        std::condition_variable condition_;
        struct pending_task
        {
            int32_t priority; // read once when the task is queued
            std::shared_ptr<curl_task> task;
        };
        std::deque<pending_task> pending_tasks_;
        // Touched on the multi thread only.
        std::map<CURL*, std::shared_ptr<curl_task>> active_tasks_;
        std::map<curl_socket_t, uint32_t> tracked_sockets_;
        std::atomic<size_t> active_count_{0};
    };
}
