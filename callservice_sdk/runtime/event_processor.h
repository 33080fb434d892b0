#pragma once

#include <functional>
#include <memory>
#include <thread>
#include <type_traits>
#include <utility>

#include "callservice_sdk/runtime/event_handler.h"
#include "callservice_sdk/runtime/event_queue.h"

namespace calls::sdk {

template <typename... Ts>
class IEventProcessor {
public:
    using Event = std::variant<Ts...>;
    virtual ~IEventProcessor() = default;
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual bool push(Event&& event) = 0;
};

// Owns one queue and one handler and runs one worker thread that hands each event, in order,
// to the handler's operator() for its type.
template <typename... Ts>
class EventProcessorImpl final : public IEventProcessor<Ts...> {
public:
    using Event = typename IEventProcessor<Ts...>::Event;

    EventProcessorImpl(std::unique_ptr<IEventQueue<Ts...>> queue,
                       std::unique_ptr<IEventHandler<Ts...>> handler)
        : m_queue(std::move(queue)), m_handler(std::move(handler))
    {
        SDK_TRACE("EventProcessorImpl");
    }

    ~EventProcessorImpl() override
    {
        SDK_TRACE("~EventProcessorImpl");
        stopInternal();
        m_thread.reset();
        m_handler.reset();
        m_queue.reset();
    }

    void start() override
    {
        SDK_TRACE("start");
        if (m_thread)
            return;
        m_handler->start();
        try {
            m_thread = std::make_unique<std::thread>([this] { worker(); });
        } catch (...) {
            logException("failed to start a thread");
            throw;
        }
    }

    void stop() override
    {
        SDK_TRACE("stop");
        stopInternal();
    }

    bool push(Event&& event) override
    {
        return m_queue->push(std::move(event));
    }

    // For completions of the gRPC queue: each tag stands for a call that is answered and re-armed
    // only when its handler sees it, so it waits for room instead of being dropped.
    bool pushWaitingForRoom(Event&& event)
    {
        return m_queue->pushWaitingForRoom(std::move(event));
    }

    IEventHandler<Ts...>& handler() { return *m_handler; }

private:
    void stopInternal()
    {
        SDK_TRACE("stopInternal");
        if (!m_thread)
            return;
        m_queue->shutdown();
        if (!m_thread->joinable()) {
            SDK_LOG(Error, "stopInternal") << "thread is not joinable";
            return;
        }
        m_thread->join();
        m_thread.reset();
        SDK_LOG(Info, "stopInternal") << "thread stopped";
    }

    void worker()
    {
        SDK_LOG(Info, "worker") << "thread started";
        for (;;) {
            auto event = m_queue->waitForEventToPop();
            if (!event) {
                SDK_LOG(Info, "worker") << "thread is going to stop...";
                try {
                    m_handler->stop();
                } catch (...) {
                    logException("failed to stop a handler");
                }
                return;
            }
            try {
                std::visit(
                    [this](auto&& value) {
                        using T = std::decay_t<decltype(value)>;
                        static_cast<IEventHandlerBase<T>&>(*m_handler)(std::move(value));
                    },
                    std::move(*event));
            } catch (...) {
                logException("failed to handle an event");
            }
        }
    }

    std::unique_ptr<IEventQueue<Ts...>> m_queue;
    std::unique_ptr<IEventHandler<Ts...>> m_handler;
    std::unique_ptr<std::thread> m_thread;
};

using Task = std::function<void()>;
using ICallbackProcessor = IEventProcessor<Task>;

// Runs host callbacks on the callback processor's worker.
class TaskExecutionActor final : public IEventHandler<Task> {
public:
    void operator()(Task task) override
    {
        SDK_TRACE("operator ()");
        if (task)
            task();
    }
    void start() override {}
    void stop() override {}
};

inline std::unique_ptr<ICallbackProcessor> makeCallbackProcessor()
{
    return std::make_unique<EventProcessorImpl<Task>>(std::make_unique<EventQueueImpl<Task>>(),
                                                      std::make_unique<TaskExecutionActor>());
}

} // namespace calls::sdk
