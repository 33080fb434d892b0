#include "callservice_sdk/server/data_event_handler_impl.h"

#include <algorithm>

#include "callservice_sdk/runtime/log_line.h"
#include "callservice_sdk/server/actor_map.h"
#include "callservice_sdk/runtime/timestamp.h"
#include "callservice_sdk/server/data_events_conversion.h"

namespace calls::sdk {
namespace {

// Converts the entries that pass their check; each one taken leaves the requested set.
template <typename Entry, typename Out, typename Convert>
void collectEntries(const google::protobuf::RepeatedPtrField<Entry>& entries, std::vector<Out>& out, Convert convert,
                    std::set<std::string>* requested, const char* badEntry)
{
    for (const Entry& entry : entries) {
        if (!check(entry)) {
            SDK_LOG(Error, "onDataEventReceived") << badEntry;
            continue;
        }
        out.push_back(convert(entry));
        if (requested)
            requested->erase(entry.userid().id());
    }
}

// The rule of the one-shot needs keyed by a call or target id: a repeat of the scheduled need is
// dropped; a need for another id replaces the earlier one.
bool acceptKeyedNeed(const std::string& currentId, NeedStatus status, const std::string& newId,
                     const char* alreadyScheduled, const char* mismatch)
{
    if (status == NeedStatus::Scheduled && currentId == newId) {
        SDK_LOG(Info, "operator ()") << alreadyScheduled;
        return false;
    }
    if (!currentId.empty() && currentId != newId)
        SDK_LOG(Warning, "operator ()") << mismatch << ", expected: " << currentId << ", received: " << newId;
    return true;
}

// Adds the ids not already asked for to the ids to request; tells whether any was new.
bool addIdsToRequest(std::vector<std::string>& ids, std::set<std::string>& toRequest,
                     const std::set<std::string>& requested, const char* subject)
{
    bool added = false;
    for (std::string& id : ids) {
        if (requested.count(id)) {
            SDK_LOG(Trace, "operator ()") << subject << id << " is already requested, ignore and keep waiting";
            continue;
        }
        added |= toRequest.insert(std::move(id)).second;
    }
    return added;
}

int32_t stateNumber(ChannelState state)
{
    return static_cast<int32_t>(state);
}

const char* failureText(bool isFailure)
{
    return isFailure ? " (failure: true)" : " (failure: false)";
}

} // namespace

DataEventHandlerImpl::DataEventHandlerImpl(CallAgentService* service, ServerCqWrapper* completionQueue,
                                           std::unique_ptr<IGrpcListener> listener, DataEventSignals* signals)
    : IDataEventHandler(std::move(listener)), m_service(service), m_completionQueue(completionQueue),
      m_signals(signals)
{
    SDK_TRACE("DataEventHandlerImpl");
    prepareNextActor();
}

DataEventHandlerImpl::~DataEventHandlerImpl()
{
    SDK_TRACE("~DataEventHandlerImpl");
    m_actors.clear();
    m_ops.clear();
}

void DataEventHandlerImpl::start()
{
    startListener();
}

void DataEventHandlerImpl::stop()
{
    SDK_TRACE("stop");
    for (auto& [id, actor] : m_actors) {
        SDK_TRACE("closeChannel");
        if (!actor) {
            SDK_LOG(Error, "closeChannel") << "null RPC context";
            continue;
        }
        closeChannel(*actor, true);
    }
    stopListener();
}

uint64_t DataEventHandlerImpl::generateOpTag(uint64_t actorId, OpType type)
{
    SDK_TRACE("generateOpTag");
    const uint64_t tag = ++m_lastOpTag;
    m_ops.emplace(tag, OpInfo{type, actorId});
    SDK_LOG(Debug, "generateOpTag") << "m_ops.size() = " << uint64_t(m_ops.size());
    return tag;
}

void DataEventHandlerImpl::prepareNextActor()
{
    SDK_TRACE("prepareNextActor");
    auto actor = std::make_unique<DataChannelActor>(++m_lastActorId);
    const uint64_t tag = generateOpTag(actor->id, OpType::Write);
    auto* cq = m_completionQueue->getCompletionQueue();
    m_service->RequestSetupDataChannel(&actor->context, &actor->stream, cq, cq, toTag(tag));
    const uint64_t id = actor->id;
    m_actors.emplace(id, std::move(actor));
    SDK_LOG(Debug, "prepareNextActor") << "m_actors.size() = " << uint64_t(m_actors.size());
}

void DataEventHandlerImpl::releaseActor(ActorMap::iterator entry)
{
    releaseActorEntry(m_actors, entry);
}

void DataEventHandlerImpl::operator()(GrpcEvent event)
{
    SDK_LOG(Debug, "operator ()") << "evTag = " << event.evTag << ", isFailure = " << event.isFailure;
    auto op = m_ops.find(event.evTag);
    if (op == m_ops.end()) {
        SDK_LOG(Error, "operator ()") << "unexpected RPC operation tag " << event.evTag;
        return;
    }
    const OpInfo info = op->second;
    auto entry = m_actors.find(info.actorId);
    if (entry == m_actors.end()) {
        SDK_LOG(Warning, "operator ()") << "unexpected actor ID " << info.actorId;
    } else if (!entry->second) {
        SDK_LOG(Error, "operator ()") << "attempt to run a null actor, dispose it";
        releaseActor(entry);
    } else if (info.type == OpType::Write) {
        if (event.isFailure)
            handleChannelWriteFailure(entry, *entry->second, event.evTag);
        else
            handleChannelWriteSuccess(entry, *entry->second, event.evTag);
    } else {
        handleChannelRead(entry, *entry->second, event.isFailure, event.evTag);
    }
    m_ops.erase(event.evTag);
}

void DataEventHandlerImpl::releaseIfIdle(ActorMap::iterator entry, uint64_t tag)
{
    const uint64_t actorId = entry->first;
    const bool outstanding = std::any_of(m_ops.begin(), m_ops.end(), [&](const auto& op) {
        return op.first != tag && op.second.actorId == actorId;
    });
    if (!outstanding)
        releaseActor(entry);
}

void DataEventHandlerImpl::startRead(DataChannelActor& actor)
{
    actor.readEvent.Clear();
    actor.stream.Read(&actor.readEvent, toTag(generateOpTag(actor.id, OpType::Read)));
}

void DataEventHandlerImpl::handleChannelWriteSuccess(ActorMap::iterator entry, DataChannelActor& actor, uint64_t tag)
{
    SDK_TRACE("handleChannelWriteSuccess");
    switch (actor.state) {
    case ChannelState::WaitingForRpc:
        SDK_ACTOR_LOG(Info, "handleChannelWriteSuccess", actor.id)
            << " ]: new incoming SetupDataChannel RPC is received";
        actor.state = ChannelState::Ready;
        m_dutyActorId = actor.id;
        handlePendingRequests(actor);
        startRead(actor);
        cleanupChannels();
        prepareNextActor();
        return;
    case ChannelState::Writing:
        SDK_ACTOR_LOG(Info, "handleChannelWriteSuccess", actor.id) << " ]: yet another data request has been sent";
        onDataRequestSent(actor);
        if (m_dutyActorId == actor.id)
            handlePendingRequests(actor);
        return;
    case ChannelState::Finished:
        SDK_ACTOR_LOG(Info, "handleChannelWriteSuccess", actor.id) << " ]: data channel has been finished";
        releaseIfIdle(entry, tag);
        return;
    case ChannelState::Ready:
        SDK_ACTOR_LOG(Error, "handleChannelWriteSuccess", actor.id) << " ]: bad state " << stateNumber(actor.state);
        closeChannel(actor, false);
        return;
    }
}

void DataEventHandlerImpl::handleChannelWriteFailure(ActorMap::iterator entry, DataChannelActor& actor, uint64_t tag)
{
    SDK_TRACE("handleChannelWriteFailure");
    switch (actor.state) {
    case ChannelState::WaitingForRpc:
        SDK_ACTOR_LOG(Error, "handleChannelWriteFailure", actor.id) << " ]: bad state " << stateNumber(actor.state);
        releaseActor(entry);
        prepareNextActor();
        return;
    case ChannelState::Ready:
    case ChannelState::Writing:
        SDK_ACTOR_LOG(Info, "handleChannelWriteFailure", actor.id)
            << " ]: closing data channel in state " << stateNumber(actor.state);
        closeChannel(actor, false);
        return;
    case ChannelState::Finished:
        SDK_ACTOR_LOG(Warning, "handleChannelWriteFailure", actor.id)
            << " ]: data channel has been finished with an error";
        releaseIfIdle(entry, tag);
        return;
    }
}

void DataEventHandlerImpl::handleChannelRead(ActorMap::iterator entry, DataChannelActor& actor, bool isFailure,
                                             uint64_t tag)
{
    SDK_TRACE("handleChannelRead");
    switch (actor.state) {
    case ChannelState::WaitingForRpc:
        SDK_ACTOR_LOG(Error, "handleChannelRead", actor.id)
            << " ]: bad state " << stateNumber(actor.state) << failureText(isFailure);
        releaseActor(entry);
        prepareNextActor();
        return;
    case ChannelState::Ready:
    case ChannelState::Writing:
        if (isFailure) {
            SDK_ACTOR_LOG(Error, "handleChannelRead", actor.id)
                << " ]: read failure, closing data channel in state " << stateNumber(actor.state);
            closeChannel(actor, false);
            return;
        }
        SDK_ACTOR_LOG(Info, "handleChannelRead", actor.id) << " ]: yet another data event has been received";
        onDataEventReceived(actor);
        startRead(actor);
        return;
    case ChannelState::Finished:
        SDK_ACTOR_LOG(Info, "handleChannelRead", actor.id) << " ]: data channel has been finished"
                                                           << failureText(isFailure);
        releaseIfIdle(entry, tag);
        return;
    }
}

void DataEventHandlerImpl::cleanupChannels()
{
    SDK_TRACE("cleanupChannels");
    if (!m_dutyActorId) {
        SDK_LOG(Warning, "cleanupChannels") << "can't switch to an undefined data channel";
        return;
    }
    for (auto& [id, actor] : m_actors) {
        if (id == *m_dutyActorId)
            continue;
        SDK_TRACE("closeChannel");
        if (!actor) {
            SDK_LOG(Error, "closeChannel") << "null RPC context";
            continue;
        }
        closeChannel(*actor, false);
    }
}

void DataEventHandlerImpl::closeChannel(DataChannelActor& actor, bool cancel)
{
    if (actor.state != ChannelState::Ready && actor.state != ChannelState::Writing)
        return;
    SDK_ACTOR_LOG(Info, "closeChannel", actor.id) << " ]: finish stream";
    if (cancel)
        actor.context.TryCancel();
    else
        actor.stream.Finish(grpc::Status(grpc::StatusCode::ABORTED, ""), toTag(generateOpTag(actor.id, OpType::Write)));
    actor.state = ChannelState::Finished;
    if (m_dutyActorId == actor.id) {
        SDK_ACTOR_LOG(Info, "closeChannel", actor.id) << " ]: is no more an active data channel";
        m_dutyActorId.reset();
    }
}

void DataEventHandlerImpl::sendDataRequest()
{
    SDK_TRACE("sendDataRequest");
    if (!m_dutyActorId) {
        SDK_LOG(Warning, "sendDataRequest") << "no data channel is available at the moment, postpone the request";
        return;
    }
    auto entry = m_actors.find(*m_dutyActorId);
    if (entry == m_actors.end()) {
        SDK_LOG(Error, "sendDataRequest") << "bad duty actor ID: " << *m_dutyActorId;
        m_dutyActorId.reset();
        return;
    }
    if (!entry->second) {
        SDK_LOG(Error, "sendDataRequest") << "attempt to run a null actor, dispose it";
        releaseActor(entry);
        return;
    }
    DataChannelActor& actor = *entry->second;
    if (actor.state == ChannelState::Ready) {
        SDK_ACTOR_LOG(Info, "sendDataRequest", actor.id) << " ]: sending a request through the data channel";
        doSendDataRequest(actor);
    } else if (actor.state == ChannelState::Writing) {
        SDK_ACTOR_LOG(Info, "sendDataRequest", actor.id) << " ]: postpone a request for the data channel";
    }
}

void DataEventHandlerImpl::handlePendingRequests(DataChannelActor& actor)
{
    SDK_TRACE("handlePendingRequests");
    if (!m_dataNeeds.hasPending())
        return;
    SDK_ACTOR_LOG(Info, "handlePendingRequests", actor.id) << " ]: sending a postponed request to the data channel";
    doSendDataRequest(actor);
}

void DataEventHandlerImpl::doSendDataRequest(DataChannelActor& actor)
{
    SDK_TRACE("doSendDataRequest");
    wire::DataChannelRequest request;
    request.mutable_hdr()->set_timestamp(nowTimestamp());
    if (auto reqId = m_dataNeeds.takeRequestId())
        request.mutable_hdr()->set_reqid(*reqId);
    setDataRequestPayload(actor, request);
    actor.stream.Write(request, toTag(generateOpTag(actor.id, OpType::Write)));
    actor.state = ChannelState::Writing;
}

// ---- host needs ----

void DataEventHandlerImpl::operator()(CallTokenRequestEvent event)
{
    const char* kind = event.mayUseCachedSession ? "request" : "refresh";
    SDK_LOG(Info, "operator ()") << "call token " << kind << " for user #" << event.userId
                                 << " is required, reqId = " << event.reqId;
    CallTokenNeed& need = m_dataNeeds.callToken;
    if (need.userId == event.userId) {
        if (need.mayUseCachedSession == event.mayUseCachedSession && need.status != NeedStatus::None) {
            SDK_LOG(Warning, "operator ()") << "call token " << kind << " is already scheduled for that user ID, "
                                            << "waiting for a data from the client";
            return;
        }
        if (!need.mayUseCachedSession && event.mayUseCachedSession && need.status != NeedStatus::None) {
            SDK_LOG(Warning, "operator ()")
                << "call token refresh is already scheduled for that user ID, ignore this request and "
                << "waiting for a data from the client";
            return;
        }
    }
    need = CallTokenNeed{std::move(event.userId), event.mayUseCachedSession, NeedStatus::Scheduled};
    m_dataNeeds.requestId = std::move(event.reqId);
    sendDataRequest();
}

void DataEventHandlerImpl::operator()(PartiesInfoRequestEvent event)
{
    SDK_LOG(Info, "operator ()") << "party info (for " << uint64_t(event.userIds.size())
                                 << " entities) is required, reqId = " << event.reqId;
    PartiesNeed& need = m_dataNeeds.partiesInfo;
    if (!addIdsToRequest(event.userIds, need.toRequest, need.requested, "data for the party #"))
        return;
    m_dataNeeds.requestId = std::move(event.reqId);
    sendDataRequest();
}

void DataEventHandlerImpl::operator()(PartiesAvatarsRequestEvent event)
{
    SDK_LOG(Info, "operator ()") << "party avatars (for " << uint64_t(event.userIds.size())
                                 << " entities) are required, reqId = " << event.reqId;
    AvatarsNeed& need = m_dataNeeds.partiesAvatars;
    need.size = event.size;
    if (!addIdsToRequest(event.userIds, need.toRequest, need.requested, "avatar for the party #"))
        return;
    m_dataNeeds.requestId = std::move(event.reqId);
    sendDataRequest();
}

void DataEventHandlerImpl::operator()(ContactListRequestEvent event)
{
    SDK_LOG(Info, "operator ()") << "contact list loading (" << event.pageSize << " entries per page) is required for "
                                 << "user #" << event.userId << ", sessionId = " << event.sessionId
                                 << ", reqId = " << event.reqId;
    ContactListNeed& need = m_dataNeeds.contactList;
    if (event.userId.empty()) {
        SDK_LOG(Error, "operator ()") << "bad user ID, ignore";
        return;
    }
    if (event.sessionId.empty()) {
        SDK_LOG(Error, "operator ()") << "bad session ID, ignore";
        return;
    }
    if (event.sessionId == need.sessionId && need.status != NeedStatus::None) {
        SDK_LOG(Info, "operator ()") << "contact list loading session is already requested for that session ID, "
                                        "waiting for a data from the client";
        return;
    }
    SDK_LOG(Info, "operator ()") << "going to create a new contact list loading session";
    need.userId = std::move(event.userId);
    need.sessionId = std::move(event.sessionId);
    need.pageSize = event.pageSize;
    need.searchFilter = std::move(event.searchFilter);
    need.sessionOpen = false;
    need.status = NeedStatus::Scheduled;
    m_dataNeeds.requestId = std::move(event.reqId);
    sendDataRequest();
}

void DataEventHandlerImpl::operator()(ContactListPageRequestEvent event)
{
    SDK_LOG(Info, "operator ()") << "contact list page #" << event.pageToken << " is required for "
                                 << "sessionId = " << event.sessionId << ", reqId = " << event.reqId;
    ContactListNeed& need = m_dataNeeds.contactList;
    if (event.sessionId.empty()) {
        SDK_LOG(Error, "operator ()") << "bad session ID, ignore";
        return;
    }
    if (event.sessionId != need.sessionId) {
        SDK_LOG(Error, "operator ()") << "unexpected session ID, ignore";
        return;
    }
    if (!need.sessionOpen || event.pageToken != need.pageToken) {
        SDK_LOG(Error, "operator ()") << "unexpected session token, ignore";
        return;
    }
    if (need.status != NeedStatus::None) {
        SDK_LOG(Info, "operator ()") << "next contact list page is already requested, waiting for a data from the client";
        return;
    }
    need.direction = event.direction;
    need.status = NeedStatus::Scheduled;
    m_dataNeeds.requestId = std::move(event.reqId);
    sendDataRequest();
}

void DataEventHandlerImpl::operator()(AddPartiesToCallRequestEvent event)
{
    SDK_LOG(Info, "operator ()") << "addition of " << uint64_t(event.userIds.size()) << " parties to call "
                                 << event.callId << " is required" << ", link: " << event.link
                                 << ", reqId = " << event.reqId;
    AddPartiesNeed& need = m_dataNeeds.addParties;
    if (!need.callId.empty() && need.callId != event.callId) {
        SDK_LOG(Warning, "operator ()") << "call ID mismatch upon party addition" << ", expected: " << need.callId
                                        << ", received: " << event.callId;
        need = AddPartiesNeed{};
    }
    need.callId = std::move(event.callId);
    need.link = std::move(event.link);
    bool added = false;
    for (std::string& id : event.userIds)
        added |= need.userIds.insert(std::move(id)).second;
    if (!added)
        return;
    m_dataNeeds.requestId = std::move(event.reqId);
    sendDataRequest();
}

void DataEventHandlerImpl::operator()(NetworkQualityInfoEvent event)
{
    SDK_LOG(Info, "operator ()") << "network quality report for call " << event.callId << ", reqId = " << event.reqId;
    NetworkQualityNeed& need = m_dataNeeds.networkQuality;
    if (need.callId.empty()) {
        need.callId = event.callId;
    } else if (need.callId != event.callId) {
        SDK_LOG(Warning, "operator ()") << "call ID mismatch for network quality report" << ", expected: "
                                        << need.callId << ", received: " << event.callId;
        need = NetworkQualityNeed{};
        need.callId = event.callId;
    }
    if (event.report.quality) {
        if (need.quality)
            SDK_LOG(Warning, "operator ()") << "overwrites the pending network quality value " << *need.quality
                                            << " by the new value " << *event.report.quality;
        need.quality = event.report.quality;
    }
    if (event.report.linkStatus) {
        if (need.linkStatus)
            SDK_LOG(Warning, "operator ()") << "overwrites the pending link status value " << *need.linkStatus
                                            << " by the new value " << *event.report.linkStatus;
        need.linkStatus = event.report.linkStatus;
    }
    m_dataNeeds.requestId = std::move(event.reqId);
    sendDataRequest();
}

void DataEventHandlerImpl::operator()(CreateCallLinkRequestEvent event)
{
    SDK_LOG(Info, "operator ()") << "call link creation for call " << event.callId << " is required, reqId = "
                                 << event.reqId;
    KeyedNeed& need = m_dataNeeds.callLink;
    if (!acceptKeyedNeed(need.id, need.status, event.callId, "call link creation is already scheduled for that call ID",
                         "call ID mismatch upon call link creation"))
        return;
    need = KeyedNeed{std::move(event.callId), NeedStatus::Scheduled};
    m_dataNeeds.requestId = std::move(event.reqId);
    sendDataRequest();
}

void DataEventHandlerImpl::operator()(OpenChatOutOfCallEvent event)
{
    SDK_LOG(Info, "operator ()") << "open chat (out-of-call) with #" << event.targetId << ", reqId = " << event.reqId;
    KeyedNeed& need = m_dataNeeds.openChat;
    if (!acceptKeyedNeed(need.id, need.status, event.targetId,
                         "out-of-call chat opening is already scheduled for that target ID", "target ID mismatch"))
        return;
    need = KeyedNeed{std::move(event.targetId), NeedStatus::Scheduled};
    m_dataNeeds.requestId = std::move(event.reqId);
    sendDataRequest();
}

void DataEventHandlerImpl::operator()(StoreSessionInfoEvent event)
{
    SDK_LOG(Info, "operator ()") << "store session for user #" << event.userId << " is required, reqId = "
                                 << event.reqId;
    m_dataNeeds.storeSession = StoreSessionNeed{std::move(event.userId), std::move(event.sessionInfo.key),
                                                event.sessionInfo.uid, NeedStatus::Scheduled};
    m_dataNeeds.requestId = std::move(event.reqId);
    sendDataRequest();
}

void DataEventHandlerImpl::operator()(StartRecordingRequestEvent event)
{
    SDK_LOG(Info, "operator ()") << "start recording for call " << event.callId << " is required, reqId = "
                                 << event.reqId;
    StartRecordingNeed& need = m_dataNeeds.startRecording;
    if (!acceptKeyedNeed(need.callId, need.status, event.callId,
                         "call recording start is already scheduled for that call ID",
                         "call ID mismatch upon start recording"))
        return;
    need = StartRecordingNeed{std::move(event.reqId), std::move(event.callId), std::move(event.recordingName),
                              event.transcription, NeedStatus::Scheduled};
    sendDataRequest();
}

void DataEventHandlerImpl::operator()(RecordStateChangedEvent event)
{
    SDK_LOG(Info, "operator ()") << "record state of the call " << event.callId << " has changed"
                                 << ", recording = " << event.recording << ", reqId = " << event.reqId;
    m_dataNeeds.recordStateChanges.push_back(std::make_shared<RecordStateChange>(
        RecordStateChange{std::move(event.reqId), std::move(event.callId), event.recording, std::move(event.ownerId)}));
    sendDataRequest();
}

void DataEventHandlerImpl::operator()(ResetDataNeedsEvent)
{
    SDK_TRACE("operator ()");
    m_dataNeeds.callToken = CallTokenNeed{};
    m_dataNeeds.partiesInfo = PartiesNeed{};
    m_dataNeeds.contactList = ContactListNeed{};
    m_dataNeeds.addParties = AddPartiesNeed{};
    m_dataNeeds.networkQuality = NetworkQualityNeed{};
    m_dataNeeds.callLink = KeyedNeed{};
    m_dataNeeds.partiesAvatars = AvatarsNeed{};
    m_dataNeeds.startRecording = StartRecordingNeed{};
    m_dataNeeds.recordStateChanges.clear();
}

// ---- writing needs ----

void DataEventHandlerImpl::setDataRequestPayload(DataChannelActor& actor, wire::DataChannelRequest& request)
{
    SDK_TRACE("setDataRequestPayload");
    DataNeeds& needs = m_dataNeeds;
    actor.sentNeeds.reset();
    const auto debug = [&](const char* text) {
        SDK_ACTOR_LOG(Debug, "setDataRequestPayload", actor.id) << text;
    };
    if (needs.callToken.status == NeedStatus::Scheduled) {
        debug(" ]: going to request a call token");
        wire::NeedCallToken* payload = request.mutable_needcalltoken();
        payload->mutable_userid()->set_id(needs.callToken.userId);
        payload->set_mayusecachedsession(needs.callToken.mayUseCachedSession);
        actor.sentNeeds = needs.callToken;
    } else if (!needs.partiesInfo.toRequest.empty()) {
        debug(" ]: going to request some party info");
        wire::NeedUsersInfo* payload = request.mutable_needusersinfo();
        for (const std::string& id : needs.partiesInfo.toRequest)
            payload->add_userids()->set_id(id);
        actor.sentNeeds = SentPartyIds{needs.partiesInfo.toRequest};
    } else if (needs.contactList.status == NeedStatus::Scheduled) {
        const ContactListNeed& need = needs.contactList;
        if (need.sessionOpen) {
            debug(" ]: going to request a new contact list page");
            wire::NeedContactListPage* payload = request.mutable_needcontactlistpage();
            payload->set_sessionid(need.sessionId);
            payload->set_pagetoken(need.pageToken);
            payload->set_direction(need.direction == Direction::Backward ? wire::BACKWARD : wire::FORWARD);
        } else {
            debug(" ]: going to request a new contact list loading session");
            wire::NeedContactList* payload = request.mutable_needcontactlist();
            payload->mutable_userid()->set_id(need.userId);
            payload->set_sessionid(need.sessionId);
            payload->set_pagesize(need.pageSize);
            if (need.searchFilter)
                payload->set_searchfilter(*need.searchFilter);
        }
        actor.sentNeeds = need;
    } else if (needs.callLink.status == NeedStatus::Scheduled) {
        debug(" ]: going to request a call link creation");
        request.mutable_createcalllink()->set_callid(needs.callLink.id);
        actor.sentNeeds = SentCallLink{needs.callLink.id};
    } else if (!needs.addParties.userIds.empty()) {
        debug(" ]: going to request to add some party to call");
        wire::AddPartiesToCall* payload = request.mutable_addpartiestocall();
        payload->set_callid(needs.addParties.callId);
        payload->set_link(needs.addParties.link);
        for (const std::string& id : needs.addParties.userIds)
            payload->add_userids()->set_id(id);
        actor.sentNeeds = SentAddParties{needs.addParties.callId, needs.addParties.userIds};
    } else if (needs.startRecording.status == NeedStatus::Scheduled && needs.recordStateChanges.empty()) {
        debug(" ]: going to request to start a call recording");
        const StartRecordingNeed& need = needs.startRecording;
        wire::StartRecording* payload = request.mutable_startrecording();
        payload->set_callid(need.callId);
        if (need.recordingName)
            payload->set_recordingname(*need.recordingName);
        if (need.transcription) {
            const int mode = static_cast<int>(*need.transcription);
            payload->set_transcription(mode == 1 || mode == 2 ? wire::TranscriptionMode(mode)
                                                              : wire::TRANSCRIPTION_DISABLED);
        }
        request.mutable_hdr()->set_reqid(need.requestId);
        actor.sentNeeds = SentStartRecording{need.callId};
    } else if (!needs.recordStateChanges.empty()) {
        debug(" ]: going to report a call record state change");
        const std::shared_ptr<RecordStateChange>& change = needs.recordStateChanges.front();
        wire::RecordStateChanged* payload = request.mutable_recordstatechanged();
        payload->set_callid(change->callId);
        payload->set_recording(change->recording);
        if (change->ownerId)
            payload->mutable_ownerid()->set_id(*change->ownerId);
        request.mutable_hdr()->set_reqid(change->requestId);
        actor.sentNeeds = change;
    } else if (needs.openChat.status == NeedStatus::Scheduled) {
        debug(" ]: going to request an out-of-call chat opening");
        request.mutable_openchatoutofcall()->set_targetid(needs.openChat.id);
        actor.sentNeeds = SentOpenChat{needs.openChat.id};
    } else if (!needs.partiesAvatars.toRequest.empty()) {
        debug(" ]: going to request some party avatars");
        wire::NeedUsersAvatars* payload = request.mutable_needusersavatars();
        payload->set_size(needs.partiesAvatars.size);
        for (const std::string& id : needs.partiesAvatars.toRequest)
            payload->add_userids()->set_id(id);
        actor.sentNeeds = SentAvatarIds{needs.partiesAvatars.toRequest};
    } else if (needs.networkQuality.quality || needs.networkQuality.linkStatus) {
        debug(" ]: going to send a network quality report");
        const NetworkQualityNeed& need = needs.networkQuality;
        wire::NetworkQualityReport* payload = request.mutable_networkqualityreport();
        payload->set_callid(need.callId);
        if (need.quality)
            payload->set_quality(*need.quality == 1 ? wire::GOOD : wire::BAD);
        if (need.linkStatus)
            payload->set_linkstatus(*need.linkStatus == 1 ? wire::UP : wire::DOWN);
        actor.sentNeeds = need;
    } else if (needs.storeSession.status == NeedStatus::Scheduled) {
        debug(" ]: going to request session storing");
        const StoreSessionNeed& need = needs.storeSession;
        wire::StoreSession* payload = request.mutable_storesession();
        payload->mutable_userid()->set_id(need.userId);
        payload->mutable_sessioninfo()->set_key(need.sessionKey);
        payload->mutable_sessioninfo()->set_uid(need.sessionUid);
        actor.sentNeeds = need;
    }
}

void DataEventHandlerImpl::onDataRequestSent(DataChannelActor& actor)
{
    SDK_TRACE("onDataRequestSent");
    DataNeeds& needs = m_dataNeeds;
    const uint64_t id = actor.id;
    if (actor.sentNeeds) {
        std::visit(
            [&](auto& sent) {
                using T = std::decay_t<decltype(sent)>;
                if constexpr (std::is_same_v<T, CallTokenNeed>) {
                    SDK_ACTOR_LOG(Debug, "onDataRequestSent", id) << " ]: call token request has been sent";
                    if (needs.callToken.userId == sent.userId &&
                        needs.callToken.mayUseCachedSession == sent.mayUseCachedSession)
                        needs.callToken.status = NeedStatus::Sent;
                    else
                        SDK_LOG(Warning, "onDataRequestSent") << "user ID or cache flag mismatch" << ", sent: "
                                                              << sent.userId << ", current: " << needs.callToken.userId;
                } else if constexpr (std::is_same_v<T, SentPartyIds>) {
                    SDK_ACTOR_LOG(Debug, "onDataRequestSent", id) << " ]: party info request has been sent";
                    for (const std::string& userId : sent.ids) {
                        needs.partiesInfo.toRequest.erase(userId);
                        needs.partiesInfo.requested.insert(userId);
                    }
                } else if constexpr (std::is_same_v<T, ContactListNeed>) {
                    SDK_ACTOR_LOG(Debug, "onDataRequestSent", id)
                        << " ]: contact list " << (needs.contactList.sessionOpen ? "page" : "loading session")
                        << " request has been sent";
                    if (needs.contactList.sessionId == sent.sessionId)
                        needs.contactList.status = NeedStatus::Sent;
                    else
                        SDK_LOG(Warning, "onDataRequestSent") << "session ID mismatch, sent: " << sent.sessionId
                                                              << ", current: " << needs.contactList.sessionId
                                                              << ", ignore";
                } else if constexpr (std::is_same_v<T, SentCallLink>) {
                    SDK_ACTOR_LOG(Debug, "onDataRequestSent", id) << " ]: request to create a call link has been sent";
                    if (needs.callLink.id == sent.callId)
                        needs.callLink = KeyedNeed{};
                    else
                        SDK_LOG(Warning, "onDataRequestSent") << "call ID mismatch upon call link creation"
                                                              << ", sent: " << sent.callId
                                                              << ", current: " << needs.callLink.id;
                } else if constexpr (std::is_same_v<T, SentAddParties>) {
                    SDK_ACTOR_LOG(Debug, "onDataRequestSent", id)
                        << " ]: request to add some party to call has been sent";
                    if (needs.addParties.callId == sent.callId) {
                        for (const std::string& userId : sent.ids)
                            needs.addParties.userIds.erase(userId);
                    } else {
                        SDK_LOG(Warning, "onDataRequestSent") << "call ID mismatch upon party addition" << ", sent: "
                                                              << sent.callId << ", current: " << needs.addParties.callId;
                    }
                } else if constexpr (std::is_same_v<T, SentStartRecording>) {
                    SDK_ACTOR_LOG(Debug, "onDataRequestSent", id)
                        << " ]: request to start a call recording has been sent";
                    if (needs.startRecording.callId == sent.callId)
                        needs.startRecording = StartRecordingNeed{};
                    else
                        SDK_LOG(Warning, "onDataRequestSent") << "call ID mismatch upon start recording" << ", sent: "
                                                              << sent.callId
                                                              << ", current: " << needs.startRecording.callId;
                } else if constexpr (std::is_same_v<T, std::shared_ptr<RecordStateChange>>) {
                    SDK_ACTOR_LOG(Debug, "onDataRequestSent", id) << " ]: call record state change has been reported";
                    if (!needs.recordStateChanges.empty() && needs.recordStateChanges.front() == sent)
                        needs.recordStateChanges.pop_front();
                } else if constexpr (std::is_same_v<T, SentOpenChat>) {
                    SDK_ACTOR_LOG(Debug, "onDataRequestSent", id)
                        << " ]: request to open an out-of-call chat has been sent";
                    if (needs.openChat.id == sent.targetId)
                        needs.openChat = KeyedNeed{};
                    else
                        SDK_LOG(Warning, "onDataRequestSent") << "target ID mismatch" << ", sent: " << sent.targetId
                                                              << ", current: " << needs.openChat.id;
                } else if constexpr (std::is_same_v<T, SentAvatarIds>) {
                    SDK_ACTOR_LOG(Debug, "onDataRequestSent", id) << " ]: party avatars request has been sent";
                    for (const std::string& userId : sent.ids) {
                        needs.partiesAvatars.toRequest.erase(userId);
                        needs.partiesAvatars.requested.insert(userId);
                    }
                } else if constexpr (std::is_same_v<T, NetworkQualityNeed>) {
                    SDK_ACTOR_LOG(Debug, "onDataRequestSent", id) << " ]: network quality report has been sent";
                    NetworkQualityNeed& need = needs.networkQuality;
                    if (need.callId == sent.callId) {
                        if (need.quality == sent.quality)
                            need.quality.reset();
                        if (need.linkStatus == sent.linkStatus)
                            need.linkStatus.reset();
                        if (!need.quality && !need.linkStatus)
                            need = NetworkQualityNeed{};
                    } else {
                        SDK_LOG(Warning, "onDataRequestSent") << "call ID mismatch for network quality report"
                                                              << ", sent: " << sent.callId
                                                              << ", current: " << need.callId;
                    }
                } else if constexpr (std::is_same_v<T, StoreSessionNeed>) {
                    SDK_ACTOR_LOG(Debug, "onDataRequestSent", id) << " ]: request to store session info has been sent";
                    const StoreSessionNeed& need = needs.storeSession;
                    if (need.userId == sent.userId && need.sessionKey == sent.sessionKey &&
                        need.sessionUid == sent.sessionUid)
                        needs.storeSession = StoreSessionNeed{};
                }
            },
            *actor.sentNeeds);
    }
    actor.state = ChannelState::Ready;
    actor.sentNeeds.reset();
}

// ---- client answers ----

void DataEventHandlerImpl::onDataEventReceived(DataChannelActor& actor)
{
    SDK_TRACE("onDataEventReceived");
    wire::DataChannelEvent& event = actor.readEvent;
    std::optional<std::string> reqId;
    if (event.has_hdr())
        reqId = event.hdr().reqid();
    DataNeeds& needs = m_dataNeeds;
    switch (event.payload_case()) {
    case wire::DataChannelEvent::PAYLOAD_NOT_SET:
        SDK_LOG(Error, "onDataEventReceived") << "bad data event, payload is not set";
        return;
    case wire::DataChannelEvent::kCallToken: {
        const wire::CallToken& token = event.calltoken();
        if (!check(token)) {
            SDK_LOG(Error, "onDataEventReceived") << "bad CallToken event has been received, ignore";
            return;
        }
        SDK_LOG(Info, "onDataEventReceived") << "got CallToken event, user ID: " << token.userid().id()
                                             << ", call token host: " << token.tokenhost()
                                             << ", call token size = " << uint64_t(token.tokenvalue().size());
        m_signals->emit(toCallTokenDataEvent(std::move(reqId), token));
        if ((needs.callToken.mayUseCachedSession || !token.has_sessioninfo()) &&
            needs.callToken.userId == token.userid().id())
            needs.callToken = CallTokenNeed{};
        else
            SDK_LOG(Warning, "onDataEventReceived") << "got CallToken event for the unexpected user ID: "
                                                    << token.userid().id();
        return;
    }
    case wire::DataChannelEvent::kUsersInfo: {
        SDK_LOG(Info, "onDataEventReceived") << "got UsersInfo event, number of entries: "
                                             << uint64_t(event.usersinfo().data_size());
        UsersInfoDataEvent data{std::move(reqId), {}};
        collectEntries(event.usersinfo().data(), data.users, toUserInfo, &needs.partiesInfo.requested,
                       "bad UserInfo entry has been received, ignore");
        if (!data.users.empty())
            m_signals->emit(std::move(data));
        return;
    }
    case wire::DataChannelEvent::kUsersAvatars: {
        SDK_LOG(Info, "onDataEventReceived") << "got UsersAvatars event, number of entries: "
                                             << uint64_t(event.usersavatars().data_size());
        UsersAvatarsDataEvent data{std::move(reqId), {}};
        collectEntries(event.usersavatars().data(), data.avatars, toUserAvatar, &needs.partiesAvatars.requested,
                       "bad UserAvatar entry has been received, ignore");
        if (!data.avatars.empty())
            m_signals->emit(std::move(data));
        return;
    }
    case wire::DataChannelEvent::kContactListPage: {
        const wire::ContactListPage& page = event.contactlistpage();
        SDK_LOG(Info, "onDataEventReceived") << "got ContactListPage event, number of entries: "
                                             << uint64_t(page.data_size());
        if (page.sessionid() != needs.contactList.sessionId) {
            SDK_LOG(Warning, "onDataEventReceived") << "unexpected session ID " << page.sessionid() << ", ignore";
            return;
        }
        needs.contactList.pageToken = page.pagetoken();
        needs.contactList.sessionOpen = true;
        needs.contactList.status = NeedStatus::None;
        ContactListPageDataEvent data{std::move(reqId), page.sessionid(), page.pagetoken(), page.lastpage(), {}};
        collectEntries(page.data(), data.users, toUserInfo, nullptr, "bad UserInfo entry has been received, ignore");
        m_signals->emit(std::move(data));
        return;
    }
    case wire::DataChannelEvent::kContactListPageError: {
        const wire::ContactListPageError& error = event.contactlistpageerror();
        SDK_LOG(Warning, "onDataEventReceived") << "got ContactListPageError event for session ID = "
                                                << error.sessionid();
        if (error.sessionid() != needs.contactList.sessionId) {
            SDK_LOG(Warning, "onDataEventReceived") << "unexpected session ID " << error.sessionid() << ", ignore";
            return;
        }
        needs.contactList.pageToken = error.pagetoken();
        needs.contactList.sessionOpen = true;
        needs.contactList.status = NeedStatus::None;
        m_signals->emit(
            ContactListPageErrorDataEvent{std::move(reqId), error.sessionid(), error.pagetoken(), error.errorcode()});
        return;
    }
    case wire::DataChannelEvent::kContactListClosed: {
        const wire::ContactListClosed& closed = event.contactlistclosed();
        SDK_LOG(Info, "onDataEventReceived") << "ContactListClosed event for session ID = " << closed.sessionid();
        if (closed.sessionid() != needs.contactList.sessionId) {
            SDK_LOG(Warning, "onDataEventReceived") << "unexpected session ID " << closed.sessionid() << ", ignore";
            return;
        }
        needs.contactList = ContactListNeed{};
        m_signals->emit(ContactListClosedDataEvent{std::move(reqId), closed.sessionid(), closed.errorcode()});
        return;
    }
    }
}

} // namespace calls::sdk
