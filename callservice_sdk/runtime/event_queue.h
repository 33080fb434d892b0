#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <variant>

#include "callservice_sdk/runtime/log_line.h"

namespace calls::sdk {

// Every queue the library builds holds at most this many events.
inline constexpr uint64_t kEventQueueCapacity = 16384;

template <typename... Ts>
class IEventQueue {
public:
    using Event = std::variant<Ts...>;
    virtual ~IEventQueue() = default;
    virtual bool push(Event&& event) = 0;
    // Like push, but waits while the queue is full; false only once the queue is shut down.
    virtual bool pushWaitingForRoom(Event&& event) = 0;
    virtual std::optional<Event> tryToPop() = 0;
    virtual std::optional<Event> waitForEventToPop() = 0;
    virtual void shutdown() = 0;
    virtual uint64_t size() = 0;
    virtual bool isEmpty() = 0;
};

// Bounded first-in first-out queue; producers never block, one consumer waits.
template <typename... Ts>
class EventQueueImpl final : public IEventQueue<Ts...> {
public:
    using Event = typename IEventQueue<Ts...>::Event;

    explicit EventQueueImpl(uint64_t capacity = kEventQueueCapacity) : m_capacity(capacity)
    {
        SDK_TRACE("EventQueueImpl");
    }

    ~EventQueueImpl() override
    {
        SDK_TRACE("~EventQueueImpl");
        shutdownInternal();
    }

    bool push(Event&& event) override
    {
        SDK_TRACE("push");
        {
            std::unique_lock lock(m_mutex);
            if (m_isShutdown || m_events.size() >= m_capacity)
                return false;
            m_events.push_back(std::move(event));
            SDK_LOG(Trace, "push") << "events queue size (push) = " << uint64_t(m_events.size());
        }
        m_condition.notify_one();
        return true;
    }

    bool pushWaitingForRoom(Event&& event) override
    {
        SDK_TRACE("push");
        {
            std::unique_lock lock(m_mutex);
            m_room.wait(lock, [this] { return m_isShutdown || m_events.size() < m_capacity; });
            if (m_isShutdown)
                return false;
            m_events.push_back(std::move(event));
            SDK_LOG(Trace, "push") << "events queue size (push) = " << uint64_t(m_events.size());
        }
        m_condition.notify_one();
        return true;
    }

    std::optional<Event> tryToPop() override
    {
        SDK_TRACE("tryToPop");
        std::unique_lock lock(m_mutex);
        if (m_events.empty())
            return std::nullopt;
        return pop();
    }

    std::optional<Event> waitForEventToPop() override
    {
        SDK_TRACE("waitForEventToPop");
        std::unique_lock lock(m_mutex);
        m_condition.wait(lock, [this] { return m_isShutdown || !m_events.empty(); });
        if (m_events.empty())
            return std::nullopt;
        return pop();
    }

    void shutdown() override
    {
        SDK_TRACE("shutdown");
        shutdownInternal();
    }

    uint64_t size() override
    {
        SDK_TRACE("size");
        std::unique_lock lock(m_mutex);
        return m_events.size();
    }

    bool isEmpty() override
    {
        SDK_TRACE("isEmpty");
        std::unique_lock lock(m_mutex);
        return m_events.empty();
    }

private:
    // Called with the lock held and at least one event present.
    std::optional<Event> pop()
    {
        SDK_TRACE("pop");
        std::optional<Event> front(std::move(m_events.front()));
        m_events.pop_front();
        SDK_LOG(Trace, "pop") << "events queue size (pop) = " << uint64_t(m_events.size());
        m_room.notify_one();
        return front;
    }

    void shutdownInternal()
    {
        SDK_TRACE("shutdownInternal");
        {
            std::unique_lock lock(m_mutex);
            if (m_isShutdown)
                return;
            m_isShutdown = true;
        }
        m_condition.notify_all();
        m_room.notify_all();
    }

    const uint64_t m_capacity;
    std::deque<Event> m_events;
    std::mutex m_mutex;
    std::condition_variable m_condition;
    std::condition_variable m_room; // signalled when an event leaves or the queue shuts down
    bool m_isShutdown = false;
};

} // namespace calls::sdk
