#pragma once

#include <memory>
#include <optional>
#include <unordered_map>
#include <variant>

#include <grpcpp/server_context.h>
#include <grpcpp/support/async_stream.h>
#include <grpcpp/support/async_unary_call.h>

#include "callservice_sdk/runtime/completion_queue_wrapper.h"
#include "callservice_sdk/runtime/event_handler.h"
#include "callservice_sdk/runtime/grpc_listener.h"
#include "callservice_sdk/runtime/internal_events.h"
#include "callservice_sdk/server/status_records.h"
#include "ulo-call-service.grpc.pb.h"

namespace calls::sdk {

using CallAgentService = wire::CallAgent::AsyncService;

// State of a handler's per-call actor.
enum class ActorState : int32_t { WaitingForRpc = 0, WritingFirst = 1, Ready = 2, Writing = 3, Finishing = 4 };

struct StatusRequestInfo {
    explicit StatusRequestInfo(uint64_t actorId) : id(actorId), responder(&context) {}
    uint64_t id;
    ActorState state = ActorState::WaitingForRpc;
    wire::StatusRequest request;
    grpc::ServerContext context;
    grpc::ServerAsyncResponseWriter<wire::StatusReport> responder;
};

struct StatusSubscriptionInfo {
    explicit StatusSubscriptionInfo(uint64_t actorId) : id(actorId), writer(&context) {}
    uint64_t id;
    ActorState state = ActorState::WaitingForRpc;
    wire::Empty request;
    grpc::ServerContext context;
    grpc::ServerAsyncWriter<wire::StatusReport> writer;
    std::optional<CachedStatus> lastNotified;
    std::optional<CachedStatus> inFlight;
    bool hasPendingUpdate = false;
    std::optional<std::string> pendingReqId;
};

struct CallSubscriptionInfo : CallSubscriptionKey {
    explicit CallSubscriptionInfo(uint64_t actorId) : id(actorId), writer(&context) {}
    uint64_t id;
    ActorState state = ActorState::WaitingForRpc;
    wire::CallInfoRequest request;
    grpc::ServerContext context;
    grpc::ServerAsyncWriter<wire::CallEvent> writer;
    std::optional<CallRecord> inFlight;
    bool hasPendingUpdate = false;
    std::optional<std::string> pendingReqId;
};

using StatusActor = std::variant<std::unique_ptr<StatusRequestInfo>, std::unique_ptr<StatusSubscriptionInfo>,
                                 std::unique_ptr<CallSubscriptionInfo>>;

using IStatusEventHandler =
    IEventHandlerWithGrpc<HealthEvent, InternalParamsEvent, UserLoggedIn, UserLoggedOut, CallRequested, CallDropped,
                          CallDroppedWithPostmortem, CallStarted, CallSessionStateChanged, CallAccepted,
                          CallJoinLinkChanged, CallTileGroupChanged, CallHandStateChanged, CallFinished,
                          CallFinishedWithPostmortem, CallPostmortemCompleted, CallMediaStateChanged,
                          CallMediaAvailabilityChanged, CallOpenChat, CallOpenProfile, MediaDeviceAdded,
                          MediaDeviceRemoved, MediaDeviceState, SpeakerVolumeUpdated, DiagnosticsReportCompleted,
                          CallOnHold, CallResumed>;

// Serves GetStatus and the status and call subscriptions from the cached state, with one write
// in flight per stream and changes merged while a write is in flight.
class StatusEventHandlerImpl final : public IStatusEventHandler {
public:
    StatusEventHandlerImpl(CallAgentService* service, ServerCqWrapper* completionQueue,
                           std::unique_ptr<IGrpcListener> listener);
    ~StatusEventHandlerImpl() override;

    void start() override;
    void stop() override;

    void operator()(GrpcEvent event) override;
    void operator()(HealthEvent event) override { notify(m_model.apply(std::move(event))); }
    void operator()(InternalParamsEvent event) override { notify(m_model.apply(std::move(event))); }
    void operator()(UserLoggedIn event) override { notify(m_model.apply(std::move(event))); }
    void operator()(UserLoggedOut event) override { notify(m_model.apply(std::move(event))); }
    void operator()(CallRequested event) override { notify(m_model.apply(std::move(event))); }
    void operator()(CallDropped event) override { notify(m_model.apply(std::move(event))); }
    void operator()(CallDroppedWithPostmortem event) override { notify(m_model.apply(std::move(event))); }
    void operator()(CallStarted event) override { notify(m_model.apply(std::move(event))); }
    void operator()(CallSessionStateChanged event) override { notify(m_model.apply(std::move(event))); }
    void operator()(CallAccepted event) override { notify(m_model.apply(std::move(event))); }
    void operator()(CallJoinLinkChanged event) override { notify(m_model.apply(std::move(event))); }
    void operator()(CallTileGroupChanged event) override { notify(m_model.apply(std::move(event))); }
    void operator()(CallHandStateChanged event) override { notify(m_model.apply(std::move(event))); }
    void operator()(CallFinished event) override { notify(m_model.apply(std::move(event))); }
    void operator()(CallFinishedWithPostmortem event) override { notify(m_model.apply(std::move(event))); }
    void operator()(CallPostmortemCompleted event) override { notify(m_model.apply(std::move(event))); }
    void operator()(CallMediaStateChanged event) override { notify(m_model.apply(std::move(event))); }
    void operator()(CallMediaAvailabilityChanged event) override { notify(m_model.apply(std::move(event))); }
    void operator()(CallOpenChat event) override { notify(m_model.apply(std::move(event))); }
    void operator()(CallOpenProfile event) override { notify(m_model.apply(std::move(event))); }
    void operator()(MediaDeviceAdded event) override { notify(m_model.apply(std::move(event))); }
    void operator()(MediaDeviceRemoved event) override { notify(m_model.apply(std::move(event))); }
    void operator()(MediaDeviceState event) override { notify(m_model.apply(std::move(event))); }
    void operator()(SpeakerVolumeUpdated event) override { notify(m_model.apply(std::move(event))); }
    void operator()(DiagnosticsReportCompleted event) override { notify(m_model.apply(std::move(event))); }
    void operator()(CallOnHold event) override { notify(m_model.apply(std::move(event))); }
    void operator()(CallResumed event) override { notify(m_model.apply(std::move(event))); }

    void notifySubscribers(const std::optional<std::string>& reqId);

    size_t actorCount() const { return m_actors.size(); }
    StatusModel& model() { return m_model; }

private:
    using ActorMap = std::unordered_map<uint64_t, StatusActor>;

    void notify(std::optional<Notification> notification)
    {
        if (notification)
            notifySubscribers(notification->reqId);
    }

    template <typename Info, typename Arm>
    void prepareActor(const char* name, Arm arm);
    void prepareActorForNextStatusRequest();
    void prepareActorForNextStatusSubscription();
    void prepareActorForNextCallSubscription();
    void handleStatusRequest(ActorMap::iterator entry, StatusRequestInfo& actor, bool isFailure);
    void handleStatusSubscription(ActorMap::iterator entry, StatusSubscriptionInfo& actor);
    void handleCallSubscription(ActorMap::iterator entry, CallSubscriptionInfo& actor);
    template <typename Info>
    void handleSubscriptionFailure(ActorMap::iterator entry, Info& actor);
    template <typename Info>
    void handlePendingUpdates(Info& actor);
    void handlePendingSignals(CallSubscriptionInfo& actor);
    template <typename Info>
    void finishStream(Info* actor, bool cancel);
    void releaseActor(ActorMap::iterator entry);
    void doNotify(StatusSubscriptionInfo& actor, const std::optional<std::string>& reqId);
    void doNotify(CallSubscriptionInfo& actor, const std::optional<std::string>& reqId);
    bool updateWanted(StatusSubscriptionInfo& actor);
    bool updateWanted(CallSubscriptionInfo& actor);

    CallAgentService* m_service;
    ServerCqWrapper* m_completionQueue;
    ActorMap m_actors;
    StatusModel m_model;
    uint64_t m_nextActorId = 0;
};

} // namespace calls::sdk
