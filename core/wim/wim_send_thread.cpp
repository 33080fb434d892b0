#include "core/wim/wim_send_thread.h"

#include <algorithm>
#include <vector>

#include <QtGlobal>

#include "core/core_dispatcher.h"
#include "core/wim/wim_packet.h"

namespace core::wim
{
    namespace
    {
        constexpr int32_t low_queue_priority_limit = 3;

        std::string method_of(const wim_packet& packet)
        {
            return std::string(packet.get_method());
        }

        // Calls the completion later on "core main", never from inside post_packet.
        void complete_later(std::function<void()> call)
        {
            if (g_core)
                g_core->execute_core_context(std::move(call));
        }
    }

    wim_send_thread::wim_send_thread()
        : async_executer("wim_send", 3)
    {
    }

    wim_send_thread::~wim_send_thread() = default;

    bool wim_send_thread::packet_queue::is_ready() const
    {
        if (waiting.empty() || in_flight.size() >= limit)
            return false;
        return std::any_of(waiting.begin(), waiting.end(),
                           [this](const auto& task) { return !in_flight.count(task->packet->get_method()); });
    }

    void wim_send_thread::post_packet(std::shared_ptr<wim_packet> packet, completion_function completion)
    {
        const std::string method = method_of(*packet);
        if (!packet->is_valid())
        {
            qCritical("post_packet[%s] failed. Invalid packet", method.c_str());
            // The caller hears that nothing was sent rather than waiting for nothing.
            if (completion)
                complete_later([completion = std::move(completion)] { completion(wpie_invalid_request); });
            return;
        }

        if (!packet->is_api_version_supported())
        {
            qCritical("post_packet[%s] failed: api version mismatch", method.c_str());
            complete_later([completion = std::move(completion)] {
                if (completion)
                    completion(wpie_error_api_version_mismatch);
            });
            return;
        }

        const auto now = std::chrono::steady_clock::now();
        if (now < hold_until_)
        {
            const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(hold_until_ - now).count();
            qInfo("post_packet[%s] postponed. Timeout remaining: %lld ms", method.c_str(), static_cast<long long>(remaining));
            complete_later([weak = weak_from_this(), completion = std::move(completion)] {
                if (auto self = weak.lock())
                    self->execute_packet_from_queue();
                if (completion)
                    completion(wpie_postponed);
            });
            return;
        }

        const int32_t priority = packet->get_priority();
        auto& queue = priority < low_queue_priority_limit ? low_queue_ : hi_queue_;
        auto task = std::make_shared<task_and_params>(task_and_params{ std::move(packet), std::move(completion) });
        const auto place = std::find_if(queue.waiting.begin(), queue.waiting.end(),
                                        [priority](const auto& waiting) { return waiting->packet->get_priority() > priority; });
        queue.waiting.insert(place, std::move(task));

        execute_packet_from_queue();
    }

    void wim_send_thread::execute_packet_from_queue()
    {
        if (locked_)
        {
            qWarning("failed to send next packet: sending locked");
            return;
        }

        packet_queue* queue = hi_queue_.is_ready() ? &hi_queue_ : (low_queue_.is_ready() ? &low_queue_ : nullptr);
        if (!queue)
            return;

        const auto it = std::find_if(queue->waiting.begin(), queue->waiting.end(),
                                     [queue](const auto& task) { return !queue->in_flight.count(task->packet->get_method()); });
        auto task = *it;
        queue->waiting.erase(it);
        const std::string method = method_of(*task->packet);
        queue->in_flight.insert(method);

        auto handlers = run_async_function([packet = task->packet] { return packet->execute(); }, QString::fromStdString(method));
        handlers->on_result_ = [weak = weak_from_this(), task, queue](int32_t result) {
            if (auto self = weak.lock())
                self->on_packet_done(task, *queue, result);
        };

        execute_packet_from_queue();
    }

    void wim_send_thread::on_packet_done(const std::shared_ptr<task_and_params>& task, packet_queue& queue, int32_t result)
    {
        auto& packet = *task->packet;
        const std::string method = method_of(packet);
        if (result != 0)
            qWarning("send packet error %d, packet %s", result, method.c_str());

        if (is_network_error(result) && !packet.is_stopped())
        {
            qWarning("failed to send packet[%s]: network error", method.c_str());
            packet.decrement_attempt_count();
        }
        else if (result != 0)
        {
            packet.next_retry_timeout();
            if (result == wpie_error_too_fast_sending)
                hold_until_ = std::chrono::steady_clock::now() + hold_after_too_fast;
        }

        if (task->completion)
            task->completion(result);

        queue.in_flight.erase(method);
        execute_packet_from_queue();
    }

    void wim_send_thread::set_queue_limits(int64_t total)
    {
        const auto low = static_cast<size_t>(std::max<int64_t>(total, 0) / 2);
        const auto hi = static_cast<size_t>(std::max<int64_t>(total, 0)) - low;
        hi_queue_.limit = hi;
        low_queue_.limit = low;
        qInfo("Applying new packet queue limits: hi = %d, low = %d", static_cast<int>(hi), static_cast<int>(low));
        execute_packet_from_queue();
    }

    void wim_send_thread::lock()
    {
        locked_ = true;
    }

    void wim_send_thread::unlock()
    {
        locked_ = false;
        execute_packet_from_queue();
    }

    void wim_send_thread::clear()
    {
        // A request that waited was never sent: its caller hears a network error (later, on
        // "core main") and sends it again once the session is back, instead of waiting for an
        // answer that never comes. Requests already handed to the workers run to their end (a
        // new session stops their transfers), so their callers hear of them as well.
        std::vector<completion_function> dropped;
        for (auto* queue : { &hi_queue_, &low_queue_ })
        {
            for (auto& task : queue->waiting)
                if (task->completion)
                    dropped.push_back(std::move(task->completion));
            queue->waiting.clear();
            queue->in_flight.clear();
        }
        for (auto& completion : dropped)
            complete_later([completion = std::move(completion)] { completion(wpie_network_error); });
    }
}
