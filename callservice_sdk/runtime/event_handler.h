#pragma once

#include <functional>
#include <memory>

#include "callservice_sdk/runtime/grpc_event.h"
#include "callservice_sdk/runtime/log_line.h"

namespace calls::sdk {

template <typename T>
class IEventHandlerBase {
public:
    virtual void operator()(T event) = 0;

protected:
    ~IEventHandlerBase() = default;
};

// What a processor calls: one operator() per event type, run on the processor's worker.
template <typename... Ts>
class IEventHandler : public IEventHandlerBase<Ts>... {
public:
    using IEventHandlerBase<Ts>::operator()...;
    virtual ~IEventHandler() = default;
    // Runs on the thread that starts the processor, before its worker exists.
    virtual void start() = 0;
    // Runs on the worker after the last event.
    virtual void stop() = 0;
};

// A handler of gRPC completions: it keeps the publisher that puts its completions onto its own
// queue and owns the listener of its completion queue.
template <typename... Ts>
class IEventHandlerWithGrpc : public IEventHandler<GrpcEvent, Ts...> {
public:
    virtual void setGrpcEventPublisher(GrpcEventPublisher publisher)
    {
        SDK_TRACE("setGrpcEventPublisher");
        m_publisher = std::move(publisher);
    }

protected:
    explicit IEventHandlerWithGrpc(std::unique_ptr<IGrpcListener> listener) : m_listener(std::move(listener)) {}
    ~IEventHandlerWithGrpc() override
    {
        m_listener.reset();
        m_publisher = nullptr;
    }

    void startListener()
    {
        SDK_TRACE("start");
        SDK_LOG(Info, "start") << "start GRPC stack listener";
        m_listener->setGrpcEventPublisherAndStart(m_publisher);
    }
    void stopListener()
    {
        SDK_LOG(Info, "stop") << "stop GRPC stack listener upon stop event";
        m_listener->stop();
    }

    GrpcEventPublisher m_publisher;
    std::unique_ptr<IGrpcListener> m_listener;
};

} // namespace calls::sdk
