#include "callservice_sdk/server/api_event_handler_impl.h"

#include "callservice_sdk/runtime/log_line.h"
#include "callservice_sdk/server/actor_map.h"
#include "callservice_sdk/runtime/timestamp.h"

namespace calls::sdk {

std::atomic<uint64_t> ApiEventHandlerImpl::s_lastActorId{0};

ApiEventHandlerImpl::ApiEventHandlerImpl(CallAgentService* service, ServerCqWrapper* completionQueue,
                                         std::unique_ptr<IGrpcListener> listener, ApiEventSignals* signals)
    : IEventHandlerWithGrpc(std::move(listener)), m_service(service), m_completionQueue(completionQueue),
      m_signals(signals)
{
    SDK_TRACE("ApiEventHandlerImpl");
    [this]<size_t... Is>(std::index_sequence<Is...>) {
        (prepareActorForNextRequest<Is>(), ...);
    }(std::make_index_sequence<kUnaryRpcCount>());
    SDK_LOG(Debug, "ApiEventHandlerImpl") << "m_actors.size() = " << uint64_t(m_actors.size());
}

ApiEventHandlerImpl::~ApiEventHandlerImpl()
{
    SDK_TRACE("~ApiEventHandlerImpl");
    m_actors.clear();
}

void ApiEventHandlerImpl::start()
{
    startListener();
}

void ApiEventHandlerImpl::stop()
{
    SDK_TRACE("stop");
    stopListener();
}

template <size_t I>
void ApiEventHandlerImpl::prepareActorForNextRequest()
{
    SDK_TRACE("prepareActorForNextRequest");
    auto info = std::make_unique<ApiRequestInfo<I>>(++s_lastActorId);
    UnaryRpc<I>::arm(m_service, &info->context, &info->request, &info->responder,
                     m_completionQueue->getCompletionQueue(), toTag(info->id));
    const uint64_t id = info->id;
    m_actors.emplace(id, ApiActor(std::in_place_index<I>, std::move(info)));
    SDK_LOG(Debug, "prepareActorForNextRequest") << "m_actors.size() = " << uint64_t(m_actors.size());
}

void ApiEventHandlerImpl::operator()(GrpcEvent event)
{
    SDK_TRACE("operator ()");
    SDK_LOG(Debug, "operator ()") << "evTag = " << event.evTag << ", isFailure = " << event.isFailure;
    auto entry = m_actors.find(event.evTag);
    if (entry == m_actors.end()) {
        SDK_LOG(Warning, "operator ()") << "unexpected RPC tag " << event.evTag;
        return;
    }
    if (event.isFailure) {
        SDK_ACTOR_LOG(Info, "operator ()", event.evTag) << " ]: failed, to be released";
        releaseActor(entry);
        return;
    }
    std::visit(
        [&]<size_t I>(std::unique_ptr<ApiRequestInfo<I>>& info) {
            // Only a request that has just arrived stays in the map after handleRequest.
            const bool arrived = info->state == ActorState::WaitingForRpc;
            ApiRequestInfo<I>& actor = *info;
            if (handleRequest<I>(entry, actor) && arrived && I != 2 && I != 9)
                m_signals->emit(UnaryRpc<I>::convert(actor.request));
        },
        entry->second);
}

template <size_t I>
bool ApiEventHandlerImpl::handleRequest(ActorMap::iterator entry, ApiRequestInfo<I>& actor)
{
    SDK_TRACE("handleRequest");
    switch (actor.state) {
    case ActorState::WaitingForRpc: {
        const auto& request = actor.request;
        const bool valid = UnaryRpc<I>::valid(request);
        SDK_ACTOR_LOG(Info, "handleRequest", actor.id) << " ]: new incoming RPC request is received (valid: " << valid
                                                       << ")";
        if (request.has_hdr()) {
            SDK_ACTOR_LOG(Info, "handleRequest", actor.id) << " ]: hdr.reqId = " << request.hdr().reqid();
            if (request.hdr().has_callid())
                SDK_ACTOR_LOG(Info, "handleRequest", actor.id) << " ]: hdr.callId = " << request.hdr().callid();
        }
        // New and incoming calls reach the status handler before the client can act on the answer.
        if (valid && (I == 2 || I == 9))
            m_signals->emit(UnaryRpc<I>::convert(request));
        wire::GenericResponse response;
        response.mutable_hdr()->set_timestamp(nowTimestamp());
        if (request.has_hdr())
            response.mutable_hdr()->set_reqid(request.hdr().reqid());
        response.set_accepted(valid);
        if (!valid)
            response.set_errorcode(400);
        actor.responder.Finish(response, grpc::Status::OK, toTag(actor.id));
        actor.state = ActorState::WritingFirst;
        prepareActorForNextRequest<I>();
        return valid;
    }
    case ActorState::WritingFirst:
        SDK_ACTOR_LOG(Info, "handleRequest", actor.id) << " ]: response has been sent";
        releaseActor(entry);
        return false;
    default:
        SDK_ACTOR_LOG(Error, "handleRequest", actor.id) << " ]: bad state " << static_cast<int32_t>(actor.state);
        releaseActor(entry);
        return false;
    }
}

void ApiEventHandlerImpl::operator()(ApiResultEvent event)
{
    SDK_TRACE("operator ()");
    SDK_LOG(Debug, "operator ()") << "action id = " << event.actionId;
    auto entry = m_actors.find(event.actionId);
    if (entry == m_actors.end()) {
        SDK_LOG(Warning, "operator ()") << "unexpected result for action id " << event.actionId;
        return;
    }
    // Every call is answered when it arrives; a result can never become an answer, and the
    // actor stays as it is while its gRPC operation is outstanding.
    std::visit(
        [&](auto& info) {
            SDK_LOG(Error, "operator ()") << "illegal request state " << static_cast<int32_t>(info->state)
                                          << " for action id " << event.actionId;
        },
        entry->second);
}

void ApiEventHandlerImpl::releaseActor(ActorMap::iterator entry)
{
    releaseActorEntry(m_actors, entry);
}

} // namespace calls::sdk
