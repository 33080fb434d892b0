#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "callservice_sdk/runtime/internal_events.h"
#include "callservice_sdk/server/status_event_handler_impl.h"

namespace calls::sdk {

struct PartySubscriptionActor {
    explicit PartySubscriptionActor(uint64_t actorId) : id(actorId), writer(&context) {}
    uint64_t id;
    int32_t state = 0; // 0 waiting, 2 idle, 3 writing, 4 finished
    wire::PartyInfoRequest request;
    grpc::ServerContext context;
    grpc::ServerAsyncWriter<wire::PartyChanged> writer;
    std::string callId;
    std::string reqId;
    std::unordered_set<std::string> pendingUpdated;
    std::unordered_set<std::string> pendingRemoved;
    bool hasPendingUpdate = false;
    // gRPC operations issued under this actor's tag and not completed yet.
    int pendingOps = 0;
};

using IRoomsEventHandler = IEventHandlerWithGrpc<PartiesJoinedEvent, PartiesLeftEvent, CallFinishedInRoom>;

// Streams the joined and left parties of a call to its subscribers.
class RoomsEventHandlerImpl final : public IRoomsEventHandler {
public:
    RoomsEventHandlerImpl(CallAgentService* service, ServerCqWrapper* completionQueue,
                          std::unique_ptr<IGrpcListener> listener);
    ~RoomsEventHandlerImpl() override;

    void start() override;
    void stop() override;
    void operator()(GrpcEvent event) override;
    void operator()(PartiesJoinedEvent event) override;
    void operator()(PartiesLeftEvent event) override;
    void operator()(CallFinishedInRoom event) override;

private:
    using ActorMap = std::unordered_map<uint64_t, std::unique_ptr<PartySubscriptionActor>>;
    enum class Change { Join, Leave, End };

    void prepareActorForNextPartySubscription();
    void handlePartySubscription(ActorMap::iterator entry, PartySubscriptionActor& actor);
    void handlePartySubscriptionFailure(ActorMap::iterator entry, PartySubscriptionActor& actor);
    void notifyPartiesChanged(const std::string& reqId, const std::string& callId, Change change,
                              const std::vector<std::string>& ids);
    void doNotify(PartySubscriptionActor& actor);
    void finishStream(PartySubscriptionActor& actor, bool cancel);
    void clearPartySubscription(PartySubscriptionActor& actor);
    void releaseActor(ActorMap::iterator entry);

    CallAgentService* m_service;
    ServerCqWrapper* m_completionQueue;
    ActorMap m_actors;
    std::unordered_map<std::string, std::vector<uint64_t>> m_subscriptions;
    std::unordered_map<std::string, std::unordered_set<std::string>> m_parties;
    uint64_t m_lastActorId = 0;
};

} // namespace calls::sdk
