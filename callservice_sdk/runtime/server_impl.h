#pragma once

#include <memory>

#include "callservice_sdk/runtime/event_signals.h"
#include "callservice_sdk/runtime/server_impl_base.h"
#include "callservice_sdk/server/api_event_handler_impl.h"
#include "callservice_sdk/server/data_event_handler_impl.h"
#include "callservice_sdk/server/rooms_event_handler_impl.h"
#include "callservice_sdk/server/status_event_handler_impl.h"

namespace calls::sdk {

template <typename Handler>
struct ProcessorOf;
template <typename... Ts>
struct ProcessorOf<IEventHandlerWithGrpc<Ts...>> {
    using type = IEventProcessor<GrpcEvent, Ts...>;
};

using StatusProcessor = ProcessorOf<IStatusEventHandler>::type;
using ApiProcessor = IEventProcessor<GrpcEvent, ApiResultEvent>;
using DataProcessor = ProcessorOf<IDataEventHandler>::type;
using RoomsProcessor = ProcessorOf<IRoomsEventHandler>::type;

// The runtime behind Server: the gRPC server, four pipelines (completion queue, listener,
// handler, event queue and processor thread), the callback processor and the two signal hubs.
class ServerImpl final : public ServerImplBase {
public:
    explicit ServerImpl(const Config& config);
    ~ServerImpl() override;

    void start();
    void stop();

    template <typename E>
    void subscribeRequest(Callback<E> callback)
    {
        m_apiEventSignals->connect<E>(std::move(callback), true);
    }
    template <typename E>
    void subscribeData(Callback<E> callback)
    {
        m_dataEventSignals->connect<E>(std::move(callback), true);
    }

    ApiEventSignals& apiSignals() { return *m_apiEventSignals; }
    DataEventSignals& dataSignals() { return *m_dataEventSignals; }

    bool pushStatus(StatusProcessor::Event&& event) { return m_statusProcessor->push(std::move(event)); }
    bool pushApi(ApiProcessor::Event&& event) { return m_apiProcessor->push(std::move(event)); }
    bool pushData(DataProcessor::Event&& event) { return m_dataProcessor->push(std::move(event)); }
    bool pushRooms(RoomsProcessor::Event&& event)
    {
        return m_roomsProcessor ? m_roomsProcessor->push(std::move(event)) : false;
    }
    bool hasRooms() const { return m_roomsProcessor != nullptr; }

private:
    std::shared_ptr<ServerCqWrapper> m_statusCq;
    std::shared_ptr<ServerCqWrapper> m_apiCq;
    std::shared_ptr<ServerCqWrapper> m_dataCq;
    std::shared_ptr<ServerCqWrapper> m_roomsCq;
    std::unique_ptr<CallAgentService> m_service;
    std::unique_ptr<grpc::Server> m_server;
    std::unique_ptr<ICallbackProcessor> m_callbackProcessor;
    std::unique_ptr<ApiEventSignals> m_apiEventSignals;
    std::unique_ptr<DataEventSignals> m_dataEventSignals;
    std::unique_ptr<StatusProcessor> m_statusProcessor;
    std::unique_ptr<ApiProcessor> m_apiProcessor;
    std::unique_ptr<DataProcessor> m_dataProcessor;
    std::unique_ptr<RoomsProcessor> m_roomsProcessor;
    bool m_started = false;
};

} // namespace calls::sdk
