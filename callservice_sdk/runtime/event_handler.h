#pragma once

#include <functional>

#include "callservice_sdk/runtime/grpc_event.h"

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

using GrpcEventPublisher = std::function<void(GrpcEvent)>;

template <typename... Ts>
class IEventHandlerWithGrpc : public IEventHandler<GrpcEvent, Ts...> {
public:
    virtual void setGrpcEventPublisher(GrpcEventPublisher publisher) = 0;
};

} // namespace calls::sdk
