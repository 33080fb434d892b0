#pragma once

#include <atomic>
#include <memory>
#include <unordered_map>
#include <variant>

#include "callservice_sdk/runtime/event_signals.h"
#include "callservice_sdk/server/request_rules.h"
#include "callservice_sdk/server/status_event_handler_impl.h"

namespace calls::sdk {

// One unary RPC of the API handler: its request message, its request event and how to arm it.
template <size_t I>
struct UnaryRpc;

#define QUENNET_UNARY_RPC(INDEX, NAME, REQUEST, EVENT)                                                              \
    template <>                                                                                                    \
    struct UnaryRpc<INDEX> {                                                                                       \
        using Request = wire::REQUEST;                                                                             \
        using Event = EVENT;                                                                                       \
        static constexpr const char* name = #NAME;                                                                 \
        static void arm(CallAgentService* service, grpc::ServerContext* context, Request* request,                 \
                        grpc::ServerAsyncResponseWriter<wire::GenericResponse>* responder,                         \
                        grpc::ServerCompletionQueue* cq, void* tag)                                                \
        {                                                                                                          \
            service->Request##NAME(context, request, responder, cq, cq, tag);                                      \
        }                                                                                                          \
        static bool valid(const Request& request) { return valid##NAME(request); }                                 \
        static Event convert(const Request& request) { return to##NAME##Event(request); }                          \
    };

QUENNET_UNARY_RPC(0, Login, LoginRequest, LoginRequestEvent)
QUENNET_UNARY_RPC(1, Logout, LogoutRequest, LogoutRequestEvent)
QUENNET_UNARY_RPC(2, NewCall, NewCallRequest, NewCallRequestEvent)
QUENNET_UNARY_RPC(3, ChangeCallWindow, ChangeCallWindowRequest, ChangeCallWindowRequestEvent)
QUENNET_UNARY_RPC(4, ChangeMyMedia, ChangeMyMediaRequest, ChangeMyMediaRequestEvent)
QUENNET_UNARY_RPC(5, ChangeMediaSettings, ChangeMediaSettingsRequest, ChangeMediaSettingsRequestEvent)
QUENNET_UNARY_RPC(6, EndCall, EndCallRequest, EndCallRequestEvent)
QUENNET_UNARY_RPC(7, HoldCall, ChangeCallHoldStateRequest, HoldCallRequestEvent)
QUENNET_UNARY_RPC(8, ResumeCall, ChangeCallHoldStateRequest, ResumeCallRequestEvent)
QUENNET_UNARY_RPC(9, ProcessIncomingCall, IncomingCallActionRequest, ProcessIncomingCallRequestEvent)
QUENNET_UNARY_RPC(10, PushConfig, ConfigEvent, calls::sdk::ConfigEvent)
QUENNET_UNARY_RPC(11, PushCallMetadata, CallMetadataEvent, calls::sdk::CallMetadataEvent)
QUENNET_UNARY_RPC(12, ChangeVisiblePage, ChangeVisiblePageRequest, ChangeVisiblePageRequestEvent)
QUENNET_UNARY_RPC(13, ChangeHandState, ChangeHandStateRequest, ChangeHandStateRequestEvent)
QUENNET_UNARY_RPC(14, SendDiagnosticsReport, SendDiagnosticsReportRequest, SendDiagnosticsReportRequestEvent)

#undef QUENNET_UNARY_RPC

inline constexpr size_t kUnaryRpcCount = 15;

// One outstanding call of one unary RPC.
template <size_t I>
struct ApiRequestInfo {
    explicit ApiRequestInfo(uint64_t actorId) : id(actorId), responder(&context) {}
    uint64_t id;
    ActorState state = ActorState::WaitingForRpc;
    typename UnaryRpc<I>::Request request;
    grpc::ServerContext context;
    grpc::ServerAsyncResponseWriter<wire::GenericResponse> responder;
};

template <typename Seq>
struct ApiActorOf;
template <size_t... Is>
struct ApiActorOf<std::index_sequence<Is...>> {
    using type = std::variant<std::unique_ptr<ApiRequestInfo<Is>>...>;
};
using ApiActor = typename ApiActorOf<std::make_index_sequence<kUnaryRpcCount>>::type;

// Serves the fifteen unary RPCs: each call is checked, answered at once with a GenericResponse,
// and when valid handed to the host's subscriptions as a request event.
class ApiEventHandlerImpl final : public IEventHandlerWithGrpc<ApiResultEvent> {
public:
    ApiEventHandlerImpl(CallAgentService* service, ServerCqWrapper* completionQueue,
                        std::unique_ptr<IGrpcListener> listener, ApiEventSignals* signals);
    ~ApiEventHandlerImpl() override;

    void start() override;
    void stop() override;
    void operator()(GrpcEvent event) override;
    void operator()(ApiResultEvent event) override;

    size_t actorCount() const { return m_actors.size(); }

private:
    using ActorMap = std::unordered_map<uint64_t, ApiActor>;

    template <size_t I>
    void prepareActorForNextRequest();
    template <size_t I>
    bool handleRequest(ActorMap::iterator entry, ApiRequestInfo<I>& actor);
    void releaseActor(ActorMap::iterator entry);

    CallAgentService* m_service;
    ServerCqWrapper* m_completionQueue;
    ActorMap m_actors;
    ApiEventSignals* m_signals;

    static std::atomic<uint64_t> s_lastActorId;
};

} // namespace calls::sdk
