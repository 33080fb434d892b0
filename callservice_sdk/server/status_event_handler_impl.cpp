#include "callservice_sdk/server/status_event_handler_impl.h"

#include "callservice_sdk/runtime/event_signals.h"
#include "callservice_sdk/runtime/log_line.h"
#include "callservice_sdk/server/actor_map.h"
#include "callservice_sdk/runtime/timestamp.h"

namespace calls::sdk {
namespace {

int32_t stateNumber(ActorState state)
{
    return static_cast<int32_t>(state);
}

// A stream's write completed: what it carried becomes what the client last received.
template <typename Info>
void completeWrite(Info& actor, const char* name)
{
    SDK_ACTOR_LOG(Info, name, actor.id) << " ]: " << (actor.state == ActorState::WritingFirst ? "first" : "yet another")
                                        << " message has been sent";
    actor.state = ActorState::Ready;
    actor.lastNotified = std::move(actor.inFlight);
    actor.inFlight.reset();
}

} // namespace

StatusEventHandlerImpl::StatusEventHandlerImpl(CallAgentService* service, ServerCqWrapper* completionQueue,
                                               std::unique_ptr<IGrpcListener> listener)
    : IStatusEventHandler(std::move(listener)), m_service(service), m_completionQueue(completionQueue)
{
    SDK_TRACE("StatusEventHandlerImpl");
    prepareActorForNextStatusRequest();
    prepareActorForNextStatusSubscription();
    prepareActorForNextCallSubscription();
}

StatusEventHandlerImpl::~StatusEventHandlerImpl()
{
    SDK_TRACE("~StatusEventHandlerImpl");
    m_actors.clear();
}

void StatusEventHandlerImpl::start()
{
    startListener();
}

void StatusEventHandlerImpl::stop()
{
    for (auto& [id, actor] : m_actors) {
        SDK_TRACE("wrapUpRpc");
        std::visit(
            [this](auto& info) {
                using Info = std::decay_t<decltype(*info)>;
                if constexpr (!std::is_same_v<Info, StatusRequestInfo>) {
                    if (info && (info->state == ActorState::WritingFirst || info->state == ActorState::Ready ||
                                 info->state == ActorState::Writing))
                        finishStream(info.get(), true);
                }
            },
            actor);
    }
    SDK_TRACE("stop");
    stopListener();
}

template <typename Info, typename Arm>
void StatusEventHandlerImpl::prepareActor(const char* name, Arm arm)
{
    SDK_TRACE(name);
    auto info = std::make_unique<Info>(++m_nextActorId);
    arm(*info, m_completionQueue->getCompletionQueue(), toTag(info->id));
    const uint64_t id = info->id;
    m_actors.emplace(id, std::move(info));
    SDK_LOG(Debug, name) << "m_actors.size() = " << uint64_t(m_actors.size());
}

void StatusEventHandlerImpl::prepareActorForNextStatusRequest()
{
    prepareActor<StatusRequestInfo>("prepareActorForNextStatusRequest", [this](auto& info, auto* cq, void* tag) {
        m_service->RequestGetStatus(&info.context, &info.request, &info.responder, cq, cq, tag);
    });
}

void StatusEventHandlerImpl::prepareActorForNextStatusSubscription()
{
    prepareActor<StatusSubscriptionInfo>("prepareActorForNextSubscription", [this](auto& info, auto* cq, void* tag) {
        m_service->RequestSubscribeToStatusNotifications(&info.context, &info.request, &info.writer, cq, cq, tag);
    });
}

void StatusEventHandlerImpl::prepareActorForNextCallSubscription()
{
    prepareActor<CallSubscriptionInfo>("prepareActorForNextSubscription", [this](auto& info, auto* cq, void* tag) {
        m_service->RequestSubscribeToCallNotifications(&info.context, &info.request, &info.writer, cq, cq, tag);
    });
}

void StatusEventHandlerImpl::operator()(GrpcEvent event)
{
    SDK_LOG(Debug, "operator ()") << "evTag = " << event.evTag << ", isFailure = " << event.isFailure;
    auto entry = m_actors.find(event.evTag);
    if (entry == m_actors.end()) {
        SDK_LOG(Warning, "operator ()") << "unexpected RPC tag " << event.evTag;
        return;
    }
    std::visit(
        [&](auto& info) {
            using Info = std::decay_t<decltype(*info)>;
            if constexpr (std::is_same_v<Info, StatusRequestInfo>) {
                handleStatusRequest(entry, *info, event.isFailure);
            } else if (event.isFailure) {
                handleSubscriptionFailure(entry, *info);
            } else if constexpr (std::is_same_v<Info, StatusSubscriptionInfo>) {
                handleStatusSubscription(entry, *info);
            } else {
                handleCallSubscription(entry, *info);
            }
        },
        entry->second);
}

void StatusEventHandlerImpl::handleStatusRequest(ActorMap::iterator entry, StatusRequestInfo& actor, bool isFailure)
{
    SDK_TRACE("handleStatusRequest");
    if (actor.state == ActorState::WaitingForRpc && !isFailure) {
        SDK_ACTOR_LOG(Info, "handleStatusRequest", actor.id) << " ]: new incoming GetStatus RPC is received";
        wire::StatusReport report;
        report.mutable_hdr()->set_timestamp(nowTimestamp());
        if (actor.request.has_hdr()) {
            SDK_ACTOR_LOG(Info, "handleStatusRequest", actor.id) << " ]: hdr.reqId = " << actor.request.hdr().reqid();
            report.mutable_hdr()->set_reqid(actor.request.hdr().reqid());
        }
        m_model.fillStatusReport(report);
        actor.responder.Finish(report, grpc::Status::OK, toTag(actor.id));
        actor.state = ActorState::WritingFirst;
        prepareActorForNextStatusRequest();
        return;
    }
    if (actor.state == ActorState::WaitingForRpc) {
        SDK_ACTOR_LOG(Error, "handleStatusRequest", actor.id) << " ]: bad state " << stateNumber(actor.state);
        releaseActor(entry);
        prepareActorForNextStatusRequest();
        return;
    }
    if (actor.state == ActorState::WritingFirst) {
        if (isFailure)
            SDK_ACTOR_LOG(Info, "handleStatusRequest", actor.id) << " ]: failed, to be released";
        else
            SDK_ACTOR_LOG(Info, "handleStatusRequest", actor.id) << " ]: response has been sent";
        releaseActor(entry);
        return;
    }
    SDK_ACTOR_LOG(Error, "handleStatusRequest", actor.id) << " ]: bad state " << stateNumber(actor.state);
    releaseActor(entry);
}

void StatusEventHandlerImpl::handleStatusSubscription(ActorMap::iterator entry, StatusSubscriptionInfo& actor)
{
    SDK_TRACE("handleStatusSubscription");
    switch (actor.state) {
    case ActorState::WaitingForRpc: {
        SDK_ACTOR_LOG(Info, "handleStatusSubscription", actor.id)
            << " ]: new incoming SubscribeToStatusNotifications RPC is received";
        wire::StatusReport report;
        report.mutable_hdr()->set_timestamp(nowTimestamp());
        m_model.fillStatusReport(report);
        actor.writer.Write(report, toTag(actor.id));
        actor.state = ActorState::WritingFirst;
        actor.inFlight = m_model.status();
        prepareActorForNextStatusSubscription();
        return;
    }
    case ActorState::WritingFirst:
    case ActorState::Writing:
        completeWrite(actor, "handleStatusSubscription");
        // A diagnostics result is delivered once: the first written message that carried it
        // takes it out of the cached state.
        if (actor.lastNotified && actor.lastNotified->diagnosticsReportResult)
            m_model.status().diagnosticsReportResult.reset();
        handlePendingUpdates(actor);
        return;
    case ActorState::Ready:
        SDK_ACTOR_LOG(Error, "handleStatusSubscription", actor.id) << " ]: bad state " << stateNumber(actor.state);
        finishStream(&actor, false);
        return;
    case ActorState::Finishing:
        SDK_ACTOR_LOG(Info, "handleStatusSubscription", actor.id) << " ]: stream has been finished";
        releaseActor(entry);
        return;
    }
}

void StatusEventHandlerImpl::handleCallSubscription(ActorMap::iterator entry, CallSubscriptionInfo& actor)
{
    SDK_TRACE("handleCallSubscription");
    switch (actor.state) {
    case ActorState::WaitingForRpc: {
        SDK_ACTOR_LOG(Info, "handleCallSubscription", actor.id)
            << " ]: new incoming SubscribeToCallNotifications RPC is received";
        const wire::CallInfoRequest& request = actor.request;
        if (request.has_hdr()) {
            SDK_ACTOR_LOG(Info, "handleCallSubscription", actor.id) << " ]: hdr.reqId = " << request.hdr().reqid();
            if (request.hdr().has_callid()) {
                SDK_ACTOR_LOG(Info, "handleCallSubscription", actor.id)
                    << " ]: hdr.callId = " << request.hdr().callid();
                actor.boundByCallId = true;
                actor.callKey = request.hdr().callid();
            }
        }
        if (request.has_origreqid()) {
            SDK_ACTOR_LOG(Info, "handleCallSubscription", actor.id) << " ]: origReqId = " << request.origreqid();
            if (!actor.boundByCallId)
                actor.callKey = request.origreqid();
        }
        wire::CallEvent event;
        event.mutable_hdr()->set_timestamp(nowTimestamp());
        if (request.has_hdr())
            event.mutable_hdr()->set_reqid(request.hdr().reqid());
        CallRecord view = m_model.computeCallView(actor);
        const bool settled = m_model.fillCallEvent(actor, view, event);
        actor.writer.Write(event, toTag(actor.id));
        actor.state = ActorState::WritingFirst;
        actor.inFlight = std::move(view);
        actor.hasPendingUpdate = !settled;
        prepareActorForNextCallSubscription();
        return;
    }
    case ActorState::WritingFirst:
    case ActorState::Writing:
        completeWrite(actor, "handleCallSubscription");
        handlePendingSignals(actor);
        if (actor.lastNotified && (actor.lastNotified->phase == CallPhase::Ended ||
                                   actor.lastNotified->phase == CallPhase::Failed ||
                                   actor.lastNotified->phase == CallPhase::NotFound))
            finishStream(&actor, false);
        else
            handlePendingUpdates(actor);
        return;
    case ActorState::Ready:
        SDK_ACTOR_LOG(Error, "handleCallSubscription", actor.id) << " ]: bad state " << stateNumber(actor.state);
        finishStream(&actor, false);
        return;
    case ActorState::Finishing:
        SDK_ACTOR_LOG(Info, "handleCallSubscription", actor.id) << " ]: stream has been finished";
        releaseActor(entry);
        return;
    }
}

template <typename Info>
void StatusEventHandlerImpl::handleSubscriptionFailure(ActorMap::iterator entry, Info& actor)
{
    SDK_TRACE("handleSubscriptionFailure");
    switch (actor.state) {
    case ActorState::WaitingForRpc:
        SDK_ACTOR_LOG(Error, "handleSubscriptionFailure", actor.id) << " ]: bad state " << stateNumber(actor.state);
        releaseActor(entry);
        if constexpr (std::is_same_v<Info, StatusSubscriptionInfo>)
            prepareActorForNextStatusSubscription();
        else
            prepareActorForNextCallSubscription();
        return;
    case ActorState::WritingFirst:
    case ActorState::Ready:
    case ActorState::Writing:
        finishStream(&actor, false);
        return;
    case ActorState::Finishing:
        SDK_ACTOR_LOG(Warning, "handleSubscriptionFailure", actor.id) << " ]: stream has been finished with an error";
        releaseActor(entry);
        return;
    }
}

void StatusEventHandlerImpl::handlePendingSignals(CallSubscriptionInfo& actor)
{
    SDK_TRACE("handlePendingSignals");
    CallRecord* live = m_model.findLiveCall(actor);
    if (!live || !actor.lastNotified)
        return;
    const CallRecord& sent = *actor.lastNotified;
    if (sent.openChatSignal == SignalState::Sent)
        live->openChatSignal = SignalState::None;
    if (sent.openProfileSignal == SignalState::Sent) {
        if (live->profileUserId == sent.profileUserId) {
            live->openProfileSignal = SignalState::None;
            live->profileUserId.reset();
        } else if (live->profileUserId) {
            live->openProfileSignal = SignalState::Requested;
        }
    }
}

bool StatusEventHandlerImpl::updateWanted(StatusSubscriptionInfo& actor)
{
    return actor.lastNotified && !(*actor.lastNotified == m_model.status());
}

bool StatusEventHandlerImpl::updateWanted(CallSubscriptionInfo& actor)
{
    const CallRecord view = m_model.computeCallView(actor);
    return (actor.lastNotified && differs(*actor.lastNotified, view)) ||
           view.openChatSignal == SignalState::Requested || view.openProfileSignal == SignalState::Requested;
}

template <typename Info>
void StatusEventHandlerImpl::handlePendingUpdates(Info& actor)
{
    SDK_TRACE("handlePendingUpdates");
    if (!actor.lastNotified) {
        SDK_ACTOR_LOG(Error, "handlePendingUpdates", actor.id) << " ]: bad state, last notified state is empty";
        finishStream(&actor, false);
        return;
    }
    if (!actor.hasPendingUpdate)
        return;
    actor.hasPendingUpdate = false;
    if (updateWanted(actor)) {
        SDK_ACTOR_LOG(Info, "handlePendingUpdates", actor.id) << " ]: sending a pending update for a subscriber";
        doNotify(actor, actor.pendingReqId);
    }
    actor.pendingReqId.reset();
}

void StatusEventHandlerImpl::notifySubscribers(const std::optional<std::string>& reqId)
{
    for (auto& [id, slot] : m_actors) {
        if (auto* holder = std::get_if<std::unique_ptr<StatusSubscriptionInfo>>(&slot)) {
            StatusSubscriptionInfo& actor = **holder;
            if (actor.state == ActorState::Ready) {
                if (updateWanted(actor)) {
                    SDK_ACTOR_LOG(Info, "operator ()", actor.id) << " ]: sending an update for the status subscriber";
                    doNotify(actor, reqId);
                }
            } else if (actor.state == ActorState::WritingFirst || actor.state == ActorState::Writing) {
                SDK_ACTOR_LOG(Info, "operator ()", actor.id) << " ]: postpone an update for the status subscriber";
                actor.hasPendingUpdate = true;
                actor.pendingReqId = reqId;
            }
        } else if (auto* call = std::get_if<std::unique_ptr<CallSubscriptionInfo>>(&slot)) {
            CallSubscriptionInfo& actor = **call;
            if (actor.state == ActorState::WritingFirst || actor.state == ActorState::Writing) {
                SDK_ACTOR_LOG(Info, "operator ()", actor.id) << " ]: postpone an update for call subscriber";
                actor.hasPendingUpdate = true;
                actor.pendingReqId = reqId;
            } else if (actor.state == ActorState::Ready && updateWanted(actor)) {
                SDK_ACTOR_LOG(Info, "operator ()", actor.id) << " ]: sending an update for the call subscriber";
                doNotify(actor, reqId);
            }
        }
    }
}

void StatusEventHandlerImpl::doNotify(StatusSubscriptionInfo& actor, const std::optional<std::string>& reqId)
{
    SDK_TRACE("doNotify");
    wire::StatusReport report;
    report.mutable_hdr()->set_timestamp(nowTimestamp());
    if (reqId)
        report.mutable_hdr()->set_reqid(*reqId);
    m_model.fillStatusReportDelta(*actor.lastNotified, report);
    actor.writer.Write(report, toTag(actor.id));
    actor.state = ActorState::Writing;
    actor.inFlight = m_model.status();
}

void StatusEventHandlerImpl::doNotify(CallSubscriptionInfo& actor, const std::optional<std::string>& reqId)
{
    SDK_TRACE("doNotify");
    wire::CallEvent event;
    event.mutable_hdr()->set_timestamp(nowTimestamp());
    if (reqId)
        event.mutable_hdr()->set_reqid(*reqId);
    CallRecord* live = m_model.findLiveCall(actor);
    CallRecord view = m_model.computeCallView(actor);
    CallRecord& used = live ? *live : view;
    const bool settled = m_model.fillCallEventDelta(actor, used, event);
    actor.writer.Write(event, toTag(actor.id));
    actor.state = ActorState::Writing;
    actor.inFlight = used;
    actor.hasPendingUpdate = !settled;
}

template <typename Info>
void StatusEventHandlerImpl::finishStream(Info* actor, bool cancel)
{
    SDK_TRACE("finishStream");
    if (!actor) {
        SDK_LOG(Error, "finishStream") << "null RPC context (" << typeName(typeid(Info)) << ")";
        return;
    }
    if (actor->state == ActorState::Finishing)
        return;
    SDK_ACTOR_LOG(Info, "finishStream", actor->id) << " ]: finish stream";
    if (cancel)
        actor->context.TryCancel();
    else
        actor->writer.Finish(grpc::Status(grpc::StatusCode::ABORTED, ""), toTag(actor->id));
    actor->state = ActorState::Finishing;
}

void StatusEventHandlerImpl::releaseActor(ActorMap::iterator entry)
{
    releaseActorEntry(m_actors, entry);
}

} // namespace calls::sdk
