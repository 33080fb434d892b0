#pragma once

// The one gate through which an account sends its requests: it refuses what cannot be sent,
// holds all sending for ten seconds after the server said "too fast", orders waiting requests
// by priority in two lines with their own limits, never runs two requests of one method name of
// one line at once, runs each request on a pool of three workers and hands the result code to
// the caller's completion on "core main". Every operation runs on "core main".

#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <set>
#include <string>

#include "core/async_task.h"

namespace core::wim
{
    class wim_packet;

    class wim_send_thread : public async_executer, public std::enable_shared_from_this<wim_send_thread>
    {
    public:
        using completion_function = std::function<void(int32_t)>;

        // How long sending is held after a result 17.
        static constexpr std::chrono::seconds hold_after_too_fast{ 10 };

        wim_send_thread();
        ~wim_send_thread() override;

        void post_packet(std::shared_ptr<wim_packet> packet, completion_function completion);

        // Hi line: total - total / 2; low line (priorities below 3): total / 2.
        void set_queue_limits(int64_t total);
        void lock();
        void unlock();
        // Drops every waiting request (its completion hears a network error, later on "core
        // main") and forgets the running ones, which still end and complete.
        void clear();

        bool is_locked() const { return locked_; }

    private:
        struct task_and_params
        {
            std::shared_ptr<wim_packet> packet;
            completion_function completion;
        };

        struct packet_queue
        {
            std::set<std::string, std::less<>> in_flight;
            std::list<std::shared_ptr<task_and_params>> waiting;
            size_t limit = 0;

            bool is_ready() const;
        };

        void execute_packet_from_queue();
        void on_packet_done(const std::shared_ptr<task_and_params>& task, packet_queue& queue, int32_t result);

        bool locked_ = false;
        packet_queue hi_queue_;
        packet_queue low_queue_;
        std::chrono::steady_clock::time_point hold_until_{};
    };
}
