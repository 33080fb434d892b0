#pragma once

#include <memory>
#include <optional>
#include <unordered_map>

#include <grpcpp/server_context.h>
#include <grpcpp/support/async_stream.h>

#include "callservice_sdk/runtime/event_signals.h"
#include "callservice_sdk/runtime/grpc_listener.h"
#include "callservice_sdk/runtime/internal_events.h"
#include "callservice_sdk/server/data_needs.h"
#include "callservice_sdk/server/status_event_handler_impl.h"

namespace calls::sdk {

enum class OpType : int32_t { Read = 0, Write = 1 };

enum class ChannelState : int32_t { WaitingForRpc = 0, Ready = 2, Writing = 3, Finished = 4 };

// One SetupDataChannel call, or the one waiting for the next call.
struct DataChannelActor {
    explicit DataChannelActor(uint64_t actorId) : id(actorId), stream(&context) {}
    uint64_t id;
    ChannelState state = ChannelState::WaitingForRpc;
    grpc::ServerContext context;
    grpc::ServerAsyncReaderWriter<wire::DataChannelRequest, wire::DataChannelEvent> stream;
    wire::DataChannelEvent readEvent;
    std::optional<SentNeed> sentNeeds;
};

using IDataEventHandler =
    IEventHandlerWithGrpc<CallTokenRequestEvent, PartiesInfoRequestEvent, PartiesAvatarsRequestEvent,
                          ContactListRequestEvent, ContactListPageRequestEvent, AddPartiesToCallRequestEvent,
                          NetworkQualityInfoEvent, CreateCallLinkRequestEvent, OpenChatOutOfCallEvent,
                          StoreSessionInfoEvent, StartRecordingRequestEvent, RecordStateChangedEvent,
                          ResetDataNeedsEvent>;

// The server side of SetupDataChannel: the newest accepted call is the duty channel; the host's
// needs are written to it one request per write, and the client's answers go to the host.
class DataEventHandlerImpl final : public IDataEventHandler {
public:
    DataEventHandlerImpl(CallAgentService* service, ServerCqWrapper* completionQueue,
                         std::unique_ptr<IGrpcListener> listener, DataEventSignals* signals);
    ~DataEventHandlerImpl() override;

    void start() override;
    void stop() override;

    void operator()(GrpcEvent event) override;
    void operator()(CallTokenRequestEvent event) override;
    void operator()(PartiesInfoRequestEvent event) override;
    void operator()(PartiesAvatarsRequestEvent event) override;
    void operator()(ContactListRequestEvent event) override;
    void operator()(ContactListPageRequestEvent event) override;
    void operator()(AddPartiesToCallRequestEvent event) override;
    void operator()(NetworkQualityInfoEvent event) override;
    void operator()(CreateCallLinkRequestEvent event) override;
    void operator()(OpenChatOutOfCallEvent event) override;
    void operator()(StoreSessionInfoEvent event) override;
    void operator()(StartRecordingRequestEvent event) override;
    void operator()(RecordStateChangedEvent event) override;
    void operator()(ResetDataNeedsEvent event) override;

    const DataNeeds& dataNeeds() const { return m_dataNeeds; }
    std::optional<uint64_t> dutyActorId() const { return m_dutyActorId; }

private:
    struct OpInfo {
        OpType type;
        uint64_t actorId;
    };
    using ActorMap = std::unordered_map<uint64_t, std::unique_ptr<DataChannelActor>>;

    uint64_t generateOpTag(uint64_t actorId, OpType type);
    void prepareNextActor();
    void releaseActor(ActorMap::iterator entry);
    void handleChannelWriteSuccess(ActorMap::iterator entry, DataChannelActor& actor, uint64_t tag);
    void handleChannelWriteFailure(ActorMap::iterator entry, DataChannelActor& actor, uint64_t tag);
    void handleChannelRead(ActorMap::iterator entry, DataChannelActor& actor, bool isFailure, uint64_t tag);
    void releaseIfIdle(ActorMap::iterator entry, uint64_t tag);
    void startRead(DataChannelActor& actor);
    void cleanupChannels();
    void closeChannel(DataChannelActor& actor, bool cancel);
    void sendDataRequest();
    void handlePendingRequests(DataChannelActor& actor);
    void doSendDataRequest(DataChannelActor& actor);
    void setDataRequestPayload(DataChannelActor& actor, wire::DataChannelRequest& request);
    void onDataRequestSent(DataChannelActor& actor);
    void onDataEventReceived(DataChannelActor& actor);

    CallAgentService* m_service;
    ServerCqWrapper* m_completionQueue;
    std::unordered_map<uint64_t, OpInfo> m_ops;
    ActorMap m_actors;
    std::optional<uint64_t> m_dutyActorId;
    DataNeeds m_dataNeeds;
    DataEventSignals* m_signals;
    uint64_t m_lastActorId = 0;
    uint64_t m_lastOpTag = 0;
};

} // namespace calls::sdk
