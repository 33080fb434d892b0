#include "callservice_sdk/runtime/server_impl.h"

#include <chrono>

#include "callservice_sdk/runtime/grpc_listener.h"
#include "callservice_sdk/runtime/log_line.h"

namespace calls::sdk {
namespace {

template <typename P>
struct PipelineTypes;
template <typename... Ts>
struct PipelineTypes<IEventProcessor<Ts...>> {
    using Impl = EventProcessorImpl<Ts...>;
    using Queue = EventQueueImpl<Ts...>;
};

// One pipeline: a listener on the completion queue, the handler that owns it, and the processor
// that owns the handler and its event queue; completions are published onto that queue. A full
// queue holds the listener back rather than losing a completion: a lost tag would leave its
// call unanswered and that kind of call never accepted again.
template <typename Handler, typename Processor, typename... Args>
std::unique_ptr<Processor> makePipeline(const std::shared_ptr<ServerCqWrapper>& cq, CallAgentService* service,
                                        Args... args)
{
    using Types = PipelineTypes<Processor>;
    auto handler = std::make_unique<Handler>(
        service, cq.get(), std::make_unique<GrpcListenerImpl>(std::weak_ptr<ICompletionQueue>(cq)), args...);
    Handler* raw = handler.get();
    auto processor = std::make_unique<typename Types::Impl>(std::make_unique<typename Types::Queue>(), std::move(handler));
    auto* target = processor.get();
    raw->setGrpcEventPublisher([target](GrpcEvent event) { target->pushWaitingForRoom(event); });
    return processor;
}

} // namespace

ServerImpl::ServerImpl(const Config& config)
{
    SDK_TRACE("ServerImpl");
    grpc::ServerBuilder builder;
    configureListeningPort(config, builder);
    m_service = std::make_unique<CallAgentService>();
    builder.RegisterService(m_service.get());
    m_statusCq = std::make_shared<ServerCqWrapperImpl>(builder.AddCompletionQueue(true));
    m_apiCq = std::make_shared<ServerCqWrapperImpl>(builder.AddCompletionQueue(true));
    m_dataCq = std::make_shared<ServerCqWrapperImpl>(builder.AddCompletionQueue(true));
    if (config.roomsEnabled)
        m_roomsCq = std::make_shared<ServerCqWrapperImpl>(builder.AddCompletionQueue(true));
    startListening(config, builder, m_server);

    m_callbackProcessor = makeCallbackProcessor();
    m_apiEventSignals = std::make_unique<ApiEventSignals>(m_callbackProcessor.get());
    m_dataEventSignals = std::make_unique<DataEventSignals>(m_callbackProcessor.get());

    m_statusProcessor = makePipeline<StatusEventHandlerImpl, StatusProcessor>(m_statusCq, m_service.get());
    m_apiProcessor = makePipeline<ApiEventHandlerImpl, ApiProcessor>(m_apiCq, m_service.get(), m_apiEventSignals.get());
    m_dataProcessor =
        makePipeline<DataEventHandlerImpl, DataProcessor>(m_dataCq, m_service.get(), m_dataEventSignals.get());
    if (config.roomsEnabled)
        m_roomsProcessor = makePipeline<RoomsEventHandlerImpl, RoomsProcessor>(m_roomsCq, m_service.get());

    // The server's own slots run first on every emission, on the API processor's thread, so a
    // requested call is queued for the status handler before any host callback of it.
    m_apiEventSignals->connect<NewCallRequestEvent>(
        [this](const NewCallRequestEvent& event) {
            m_statusProcessor->push(CallRequested{event.reqId, std::nullopt});
        },
        false);
    m_apiEventSignals->connect<ProcessIncomingCallRequestEvent>(
        [this](const ProcessIncomingCallRequestEvent& event) {
            if (event.action == IncomingCallAction::Prepare || event.action == IncomingCallAction::Accept)
                m_statusProcessor->push(CallRequested{event.reqId, event.callId});
        },
        false);

    SDK_LOG(Info, "ServerImpl") << "CallAgent service is created at " << config.host << ":" << getPort()
                                << ", SSL is " << (config.insecure ? "OFF" : "ON");
}

ServerImpl::~ServerImpl()
{
    SDK_TRACE("~ServerImpl");
    // A server destroyed while started is stopped first: handlers still running during the
    // shutdown would re-arm their calls on a server that is going away.
    if (m_started)
        stop();
    if (m_server)
        m_server->Shutdown(std::chrono::system_clock::now() + std::chrono::milliseconds(100));
    SDK_LOG(Info, "~ServerImpl") << "RPC server is shut down";
    m_statusCq->shutdownAndFlush();
    SDK_LOG(Info, "~ServerImpl") << "Status CQ is flushed and shut down";
    m_apiCq->shutdownAndFlush();
    SDK_LOG(Info, "~ServerImpl") << "API CQ is flushed and shut down";
    m_dataCq->shutdownAndFlush();
    SDK_LOG(Info, "~ServerImpl") << "Data CQ is flushed and shut down";
    if (m_roomsCq)
        m_roomsCq->shutdownAndFlush();
    SDK_LOG(Info, "~ServerImpl") << "Rooms CQ is flushed and shut down";
    // The handlers own server contexts and writers; they go while the server and its queues
    // still exist, after every pending call has been drained.
    m_statusProcessor.reset();
    m_apiProcessor.reset();
    m_dataProcessor.reset();
    m_roomsProcessor.reset();
    m_server.reset();
    m_service.reset();
    m_statusCq.reset();
    m_apiCq.reset();
    m_dataCq.reset();
    m_roomsCq.reset();
    m_dataEventSignals.reset();
    m_apiEventSignals.reset();
    m_callbackProcessor.reset();
}

void ServerImpl::start()
{
    SDK_LOG(Info, "start") << "CallAgent service is starting...";
    m_started = true;
    m_callbackProcessor->start();
    m_statusProcessor->start();
    m_apiProcessor->start();
    m_dataProcessor->start();
    if (m_roomsProcessor)
        m_roomsProcessor->start();
    SDK_LOG(Info, "start") << "CallAgent service is UP and RUNNING";
}

void ServerImpl::stop()
{
    SDK_LOG(Info, "stop") << "CallAgent service is stopping...";
    m_started = false;
    if (m_roomsProcessor)
        m_roomsProcessor->stop();
    m_dataProcessor->stop();
    m_apiProcessor->stop();
    m_statusProcessor->stop();
    m_callbackProcessor->stop();
    SDK_LOG(Info, "stop") << "CallAgent service is stopped";
}

} // namespace calls::sdk
