#include "callservice_sdk/server/rooms_event_handler_impl.h"

#include <algorithm>

#include "callservice_sdk/runtime/log_line.h"
#include "callservice_sdk/server/actor_map.h"
#include "callservice_sdk/runtime/timestamp.h"

namespace calls::sdk {

RoomsEventHandlerImpl::RoomsEventHandlerImpl(CallAgentService* service, ServerCqWrapper* completionQueue,
                                             std::unique_ptr<IGrpcListener> listener)
    : IRoomsEventHandler(std::move(listener)), m_service(service), m_completionQueue(completionQueue)
{
    SDK_TRACE("RoomsEventHandlerImpl");
    prepareActorForNextPartySubscription();
}

RoomsEventHandlerImpl::~RoomsEventHandlerImpl()
{
    SDK_TRACE("~RoomsEventHandlerImpl");
    m_parties.clear();
    m_subscriptions.clear();
    m_actors.clear();
}

void RoomsEventHandlerImpl::start()
{
    startListener();
}

void RoomsEventHandlerImpl::stop()
{
    SDK_TRACE("stop");
    for (auto& [id, actor] : m_actors) {
        SDK_TRACE("wrapUpRpc");
        if (!actor) {
            SDK_LOG(Error, "operator ()") << "null RPC context";
            continue;
        }
        if (actor->state != 0 && actor->state < 4) {
            finishStream(*actor, true);
            clearPartySubscription(*actor);
        }
    }
    stopListener();
}

void RoomsEventHandlerImpl::prepareActorForNextPartySubscription()
{
    SDK_TRACE("prepareActorForNextPartySubscription");
    auto actor = std::make_unique<PartySubscriptionActor>(++m_lastActorId);
    auto* cq = m_completionQueue->getCompletionQueue();
    m_service->RequestSubscribeToPartyNotifications(&actor->context, &actor->request, &actor->writer, cq, cq,
                                                    toTag(actor->id));
    actor->pendingOps = 1;
    const uint64_t id = actor->id;
    m_actors.emplace(id, std::move(actor));
    SDK_LOG(Debug, "prepareActorForNextPartySubscription") << "m_actors.size() = " << uint64_t(m_actors.size());
}

void RoomsEventHandlerImpl::operator()(GrpcEvent event)
{
    SDK_LOG(Debug, "operator ()") << "evTag = " << event.evTag << ", isFailure = " << event.isFailure;
    auto entry = m_actors.find(event.evTag);
    if (entry == m_actors.end()) {
        SDK_LOG(Warning, "operator ()") << "unexpected RPC tag " << event.evTag;
        return;
    }
    if (!entry->second) {
        SDK_LOG(Error, "operator ()") << "null RPC context";
        releaseActor(entry);
        return;
    }
    --entry->second->pendingOps;
    if (event.isFailure)
        handlePartySubscriptionFailure(entry, *entry->second);
    else
        handlePartySubscription(entry, *entry->second);
}

void RoomsEventHandlerImpl::handlePartySubscription(ActorMap::iterator entry, PartySubscriptionActor& actor)
{
    SDK_TRACE("handlePartySubscription");
    switch (actor.state) {
    case 0: {
        SDK_ACTOR_LOG(Info, "handlePartySubscription", actor.id)
            << " ]: new incoming SubscribeToPartyNotifications RPC is received";
        if (actor.request.has_hdr()) {
            SDK_ACTOR_LOG(Info, "handlePartySubscription", actor.id) << " ]: hdr.reqId = " << actor.request.hdr().reqid();
            actor.reqId = actor.request.hdr().reqid();
            if (actor.request.hdr().has_callid()) {
                SDK_ACTOR_LOG(Info, "handlePartySubscription", actor.id)
                    << " ]: hdr.callId = " << actor.request.hdr().callid();
                actor.callId = actor.request.hdr().callid();
            }
        }
        prepareActorForNextPartySubscription();
        if (actor.callId.empty()) {
            SDK_ACTOR_LOG(Info, "handlePartySubscription", actor.id) << " ]: bad subscription key";
            finishStream(actor, false);
            return;
        }
        actor.state = 2;
        if (auto parties = m_parties.find(actor.callId); parties != m_parties.end()) {
            actor.pendingUpdated = parties->second;
            doNotify(actor);
        } else {
            SDK_ACTOR_LOG(Info, "handlePartySubscription", actor.id)
                << " ]: parties context is not found for call " << actor.callId
                << ", no initial state to send to the subscriber, keep idleness";
        }
        m_subscriptions[actor.callId].push_back(actor.id);
        return;
    }
    case 1:
    case 3:
        SDK_ACTOR_LOG(Info, "handlePartySubscription", actor.id) << " ]: " << "party notification has been sent";
        actor.state = 2;
        if (m_parties.count(actor.callId)) {
            SDK_TRACE("handlePendingPartyUpdates");
            if (actor.hasPendingUpdate) {
                SDK_ACTOR_LOG(Info, "handlePendingPartyUpdates", actor.id)
                    << " ]: sending a pending update for the subscriber";
                doNotify(actor);
            }
        } else {
            SDK_ACTOR_LOG(Info, "handlePartySubscription", actor.id)
                << " ]: call " << actor.callId << " is over so far";
            finishStream(actor, false);
            clearPartySubscription(actor);
        }
        return;
    case 2:
        SDK_ACTOR_LOG(Error, "handlePartySubscription", actor.id) << " ]: bad state " << actor.state;
        finishStream(actor, false);
        clearPartySubscription(actor);
        return;
    case 4:
        if (actor.pendingOps > 0)
            return; // the other operation under this tag is still outstanding
        SDK_ACTOR_LOG(Info, "handlePartySubscription", actor.id) << " ]: stream has been finished";
        releaseActor(entry);
        return;
    default:
        return;
    }
}

void RoomsEventHandlerImpl::handlePartySubscriptionFailure(ActorMap::iterator entry, PartySubscriptionActor& actor)
{
    SDK_TRACE("handlePartySubscriptionFailure");
    switch (actor.state) {
    case 0:
        SDK_ACTOR_LOG(Error, "handlePartySubscriptionFailure", actor.id) << " ]: bad state " << actor.state;
        releaseActor(entry);
        prepareActorForNextPartySubscription();
        return;
    case 1:
    case 2:
    case 3:
        finishStream(actor, false);
        clearPartySubscription(actor);
        return;
    default:
        if (actor.pendingOps > 0)
            return;
        SDK_ACTOR_LOG(Warning, "handlePartySubscriptionFailure", actor.id)
            << " ]: stream has been finished with an error";
        releaseActor(entry);
        return;
    }
}

void RoomsEventHandlerImpl::operator()(PartiesJoinedEvent event)
{
    SDK_LOG(Info, "operator ()") << "parties joined event received for callId = " << event.callId << " with "
                                 << uint64_t(event.userIds.size()) << " ID(s), reqId = " << event.reqId;
    auto& parties = m_parties[event.callId];
    std::vector<std::string> joined;
    for (const std::string& id : event.userIds)
        if (parties.insert(id).second)
            joined.push_back(id);
    notifyPartiesChanged(event.reqId, event.callId, Change::Join, joined);
}

void RoomsEventHandlerImpl::operator()(PartiesLeftEvent event)
{
    SDK_LOG(Info, "operator ()") << "parties left event received for callId = " << event.callId << " with "
                                 << uint64_t(event.userIds.size()) << " ID(s), reqId = " << event.reqId;
    auto& parties = m_parties[event.callId];
    std::vector<std::string> left;
    for (const std::string& id : event.userIds)
        if (parties.erase(id))
            left.push_back(id);
    notifyPartiesChanged(event.reqId, event.callId, Change::Leave, left);
}

void RoomsEventHandlerImpl::operator()(CallFinishedInRoom event)
{
    SDK_LOG(Info, "operator ()") << "call end in room event received for callId = " << event.callId;
    m_parties.erase(event.callId);
    notifyPartiesChanged(std::string(), event.callId, Change::End, {});
    m_subscriptions.erase(event.callId);
}

void RoomsEventHandlerImpl::notifyPartiesChanged(const std::string& reqId, const std::string& callId, Change change,
                                                 const std::vector<std::string>& ids)
{
    auto subscribers = m_subscriptions.find(callId);
    if (subscribers == m_subscriptions.end()) {
        SDK_LOG(Info, "operator ()") << "no subscribers to notify for callId = " << callId;
        return;
    }
    SDK_LOG(Info, "operator ()") << "going to notify " << uint64_t(subscribers->second.size()) << " subscriber(s)";
    const std::vector<uint64_t> actorIds = subscribers->second;
    for (uint64_t actorId : actorIds) {
        auto entry = m_actors.find(actorId);
        if (entry == m_actors.end()) {
            SDK_LOG(Error, "operator ()") << "dangling subscription for actorId = " << actorId;
            continue;
        }
        if (!entry->second) {
            SDK_LOG(Error, "operator ()") << "null subscription for actorId = " << actorId;
            continue;
        }
        PartySubscriptionActor& actor = *entry->second;
        if (change == Change::Join) {
            for (const std::string& id : ids)
                if (!actor.pendingRemoved.erase(id))
                    actor.pendingUpdated.insert(id);
        } else if (change == Change::Leave) {
            for (const std::string& id : ids)
                if (!actor.pendingUpdated.erase(id))
                    actor.pendingRemoved.insert(id);
        } else {
            finishStream(actor, false);
        }
        actor.reqId = reqId;
        if (actor.state == 2) {
            SDK_ACTOR_LOG(Info, "operator ()", actor.id) << " ]: sending an update the idle subscriber";
            doNotify(actor);
        } else if (actor.state == 1 || actor.state == 3) {
            SDK_ACTOR_LOG(Info, "operator ()", actor.id) << " ]: postpone an update for the busy subscriber";
            actor.hasPendingUpdate = true;
        }
    }
}

void RoomsEventHandlerImpl::doNotify(PartySubscriptionActor& actor)
{
    SDK_TRACE("doNotify");
    if (actor.pendingUpdated.empty() && actor.pendingRemoved.empty()) {
        SDK_ACTOR_LOG(Warning, "doNotify", actor.id) << " ]: got a singular notification, skip it";
        actor.reqId.clear();
        actor.hasPendingUpdate = false;
        return;
    }
    wire::PartyChanged message;
    message.mutable_hdr()->set_timestamp(nowTimestamp());
    message.mutable_hdr()->set_reqid(actor.reqId);
    message.mutable_hdr()->set_callid(actor.callId);
    for (const std::string& id : actor.pendingUpdated)
        message.add_updated()->mutable_userid()->set_id(id);
    for (const std::string& id : actor.pendingRemoved)
        message.add_removed()->set_id(id);
    actor.reqId.clear();
    actor.pendingUpdated.clear();
    actor.pendingRemoved.clear();
    actor.hasPendingUpdate = false;
    actor.writer.Write(message, toTag(actor.id));
    ++actor.pendingOps;
    actor.state = 3;
}

void RoomsEventHandlerImpl::finishStream(PartySubscriptionActor& actor, bool cancel)
{
    SDK_TRACE("finishStream");
    if (actor.state >= 4)
        return;
    SDK_ACTOR_LOG(Info, "finishStream", actor.id) << " ]: finish stream";
    if (cancel) {
        actor.context.TryCancel();
    } else {
        actor.writer.Finish(grpc::Status(grpc::StatusCode::ABORTED, ""), toTag(actor.id));
        ++actor.pendingOps;
    }
    actor.state = 4;
}

void RoomsEventHandlerImpl::clearPartySubscription(PartySubscriptionActor& actor)
{
    SDK_TRACE("clearPartySubscription");
    auto it = m_subscriptions.find(actor.callId);
    if (it == m_subscriptions.end())
        return;
    std::erase(it->second, actor.id);
    SDK_LOG(Debug, "clearPartySubscription") << "m_subscriptions[ " << actor.callId
                                             << "].size() = " << uint64_t(it->second.size());
}

void RoomsEventHandlerImpl::releaseActor(ActorMap::iterator entry)
{
    releaseActorEntry(m_actors, entry);
}

} // namespace calls::sdk
