#include "callservice_sdk/server/request_rules.h"

namespace calls::sdk {
namespace {

// H: a header with a non-zero timestamp, a non-empty reqId and, when present, a non-empty callId.
template <typename Request>
bool headerValid(const Request& request)
{
    if (!request.has_hdr())
        return false;
    const wire::Header& hdr = request.hdr();
    return hdr.timestamp() != 0 && !hdr.reqid().empty() && (!hdr.has_callid() || !hdr.callid().empty());
}

// H and C: the header also names the call.
template <typename Request>
bool headerWithCall(const Request& request)
{
    return headerValid(request) && request.hdr().has_callid();
}

bool userPresent(bool has, const wire::UserId& user)
{
    return has && !user.id().empty();
}

template <typename Request>
bool callKeyValid(const Request& request)
{
    if (!headerValid(request))
        return false;
    if (request.has_origreqid() && request.origreqid().empty())
        return false;
    return request.hdr().has_callid() != request.has_origreqid();
}

template <typename Request>
CallKey callKeyOf(const Request& request)
{
    if (request.hdr().has_callid())
        return CallKey{request.hdr().callid(), true};
    return CallKey{request.origreqid(), false};
}

template <typename T>
std::optional<std::string> optionalString(bool has, const T& value)
{
    if (!has)
        return std::nullopt;
    return std::string(value);
}

FastCallSetupInfo toFastCallSetupInfo(const wire::FastCallSetupInfo& info)
{
    return FastCallSetupInfo{info.conversationid(), optionalString(info.has_joinlink(), info.joinlink()),
                             info.internalcallerparams()};
}

} // namespace

bool validLogin(const wire::LoginRequest& r)
{
    return headerValid(r) && userPresent(r.has_userid(), r.userid()) && (!r.has_token() || !r.token().value().empty());
}

bool validLogout(const wire::LogoutRequest& r)
{
    return headerValid(r) && userPresent(r.has_userid(), r.userid());
}

bool validNewCall(const wire::NewCallRequest& r)
{
    if (!headerValid(r) || !userPresent(r.has_userid(), r.userid()))
        return false;
    if (r.has_peerid() && r.peerid().id().empty())
        return false;
    if (r.has_link() && r.link().empty())
        return false;
    if (r.has_fastcallsetupinfo() && r.fastcallsetupinfo().internalcallerparams().empty())
        return false;
    const int kinds = int(r.has_peerid()) + int(r.has_link()) + int(r.has_createcallpayload()) +
                      int(r.has_fastcallerrorinfo());
    if (kinds > 1)
        return false;
    if (r.has_createcallpayload() && !(r.has_ischatcall() && r.ischatcall()))
        return false;
    if (r.has_peerid() && r.has_ischatcall() && r.ischatcall())
        return false;
    return true;
}

bool validChangeCallWindow(const wire::ChangeCallWindowRequest& r)
{
    return callKeyValid(r);
}

bool validChangeMyMedia(const wire::ChangeMyMediaRequest& r)
{
    return headerWithCall(r);
}

bool validChangeMediaSettings(const wire::ChangeMediaSettingsRequest& r)
{
    if (!headerValid(r))
        return false;
    if ((r.has_targetmicrophone() && r.targetmicrophone().empty()) ||
        (r.has_targetspeaker() && r.targetspeaker().empty()) || (r.has_targetcamera() && r.targetcamera().empty()))
        return false;
    const bool callSettings = r.has_microenabled() || r.has_cameraenabled() || r.has_screencastenabled() ||
                              r.has_volumelevel() || r.has_volumemute();
    if (callSettings)
        return r.hdr().has_callid();
    return r.has_targetmicrophone() || r.has_targetspeaker() || r.has_targetcamera();
}

bool validEndCall(const wire::EndCallRequest& r)
{
    return callKeyValid(r);
}

bool validHoldCall(const wire::ChangeCallHoldStateRequest& r)
{
    return headerWithCall(r);
}

bool validResumeCall(const wire::ChangeCallHoldStateRequest& r)
{
    return headerWithCall(r);
}

bool validProcessIncomingCall(const wire::IncomingCallActionRequest& r)
{
    if (!headerWithCall(r))
        return false;
    if (r.has_fastcallsetupinfo()) {
        const wire::FastCallSetupInfo& info = r.fastcallsetupinfo();
        if (info.conversationid() != r.hdr().callid() || info.internalcallerparams().empty())
            return false;
    }
    return true;
}

bool validPushConfig(const wire::ConfigEvent& r)
{
    return headerValid(r) && !r.data().empty();
}

bool validPushCallMetadata(const wire::CallMetadataEvent& r)
{
    return headerWithCall(r) && (r.has_unreadmsgcount() || r.has_calldescription() || r.has_targetid() ||
                                 r.has_targetdescription() || r.has_remoteerrorinfo() || r.has_productspecificdata());
}

bool validChangeVisiblePage(const wire::ChangeVisiblePageRequest& r)
{
    return headerWithCall(r) && (r.has_tilelistpageidx() || r.has_tilegridpageidx());
}

bool validChangeHandState(const wire::ChangeHandStateRequest& r)
{
    return headerWithCall(r) && (r.handstate() == wire::HAND_DOWN || r.handstate() == wire::HAND_UP);
}

bool validSendDiagnosticsReport(const wire::SendDiagnosticsReportRequest& r)
{
    return headerValid(r);
}

LoginRequestEvent toLoginEvent(const wire::LoginRequest& r)
{
    LoginRequestEvent event{r.hdr().reqid(), r.userid().id(), std::nullopt};
    if (r.has_token())
        event.token = Token{r.token().value(), r.token().type() == wire::CALL_TOKEN ? TokenType::CallToken
                                                                                    : TokenType::AccessToken};
    return event;
}

LogoutRequestEvent toLogoutEvent(const wire::LogoutRequest& r)
{
    return LogoutRequestEvent{r.hdr().reqid(), r.userid().id()};
}

NewCallRequestEvent toNewCallEvent(const wire::NewCallRequest& r)
{
    NewCallRequestEvent event;
    event.reqId = r.hdr().reqid();
    event.userId = r.userid().id();
    event.micro_on = r.micro_on();
    event.camera_on = r.camera_on();
    event.isChatCall = r.has_ischatcall() && r.ischatcall();
    event.link = optionalString(r.has_link(), r.link());
    event.peerId = optionalString(r.has_peerid(), r.peerid().id());
    event.preferredMicrophone = optionalString(r.has_preferredmicrophone(), r.preferredmicrophone());
    event.preferredSpeaker = optionalString(r.has_preferredspeaker(), r.preferredspeaker());
    event.preferredCamera = optionalString(r.has_preferredcamera(), r.preferredcamera());
    event.description = optionalString(r.has_description(), r.description());
    event.externalLink = optionalString(r.has_externallink(), r.externallink());
    event.createCallPayload = optionalString(r.has_createcallpayload(), r.createcallpayload());
    if (r.has_fastcallsetupinfo())
        event.fastCallSetupInfo = toFastCallSetupInfo(r.fastcallsetupinfo());
    if (r.has_fastcallerrorinfo()) {
        const wire::FastCallErrorInfo& info = r.fastcallerrorinfo();
        event.fastCallErrorInfo = FastCallErrorInfo{info.errorcode(), info.targetid().id(), info.targetdescription()};
    }
    event.presetDeviceByUid = r.presetdevicebyuid();
    return event;
}

ChangeCallWindowRequestEvent toChangeCallWindowEvent(const wire::ChangeCallWindowRequest& r)
{
    const int action = r.action();
    return ChangeCallWindowRequestEvent{r.hdr().reqid(), callKeyOf(r),
                                        action >= 1 && action <= 3 ? WindowAction(action) : WindowAction::Hide,
                                        r.has_casual() && r.casual()};
}

ChangeMyMediaRequestEvent toChangeMyMediaEvent(const wire::ChangeMyMediaRequest& r)
{
    return ChangeMyMediaRequestEvent{r.hdr().reqid(), r.hdr().callid(), r.micro_on(), r.camera_on()};
}

ChangeMediaSettingsRequestEvent toChangeMediaSettingsEvent(const wire::ChangeMediaSettingsRequest& r)
{
    ChangeMediaSettingsRequestEvent event;
    event.reqId = r.hdr().reqid();
    event.callId = optionalString(r.hdr().has_callid(), r.hdr().callid());
    event.targetMicrophone = optionalString(r.has_targetmicrophone(), r.targetmicrophone());
    event.targetSpeaker = optionalString(r.has_targetspeaker(), r.targetspeaker());
    event.targetCamera = optionalString(r.has_targetcamera(), r.targetcamera());
    if (r.has_microenabled())
        event.microEnabled = r.microenabled();
    if (r.has_cameraenabled())
        event.cameraEnabled = r.cameraenabled();
    if (r.has_screencastenabled())
        event.screencastEnabled = r.screencastenabled();
    if (r.has_volumelevel())
        event.volumeLevel = r.volumelevel();
    if (r.has_volumemute())
        event.volumeMute = r.volumemute();
    event.selectDeviceByUid = r.selectdevicebyuid();
    return event;
}

EndCallRequestEvent toEndCallEvent(const wire::EndCallRequest& r)
{
    return EndCallRequestEvent{r.hdr().reqid(), callKeyOf(r)};
}

HoldCallRequestEvent toHoldCallEvent(const wire::ChangeCallHoldStateRequest& r)
{
    return HoldCallRequestEvent{r.hdr().reqid(), r.hdr().callid()};
}

ResumeCallRequestEvent toResumeCallEvent(const wire::ChangeCallHoldStateRequest& r)
{
    return ResumeCallRequestEvent{r.hdr().reqid(), r.hdr().callid()};
}

ProcessIncomingCallRequestEvent toProcessIncomingCallEvent(const wire::IncomingCallActionRequest& r)
{
    ProcessIncomingCallRequestEvent event;
    event.reqId = r.hdr().reqid();
    event.callId = r.hdr().callid();
    const int action = r.action();
    event.action = action == 0 || action == 1 || action == 3 ? IncomingCallAction(action) : IncomingCallAction::Reject;
    event.micro_on = r.has_micro_on() && r.micro_on();
    event.camera_on = r.has_camera_on() && r.camera_on();
    event.callerId = optionalString(r.has_callerid(), r.callerid().id());
    event.callerDescription = optionalString(r.has_callerdescription(), r.callerdescription());
    if (r.has_fastcallsetupinfo())
        event.fastCallSetupInfo = toFastCallSetupInfo(r.fastcallsetupinfo());
    return event;
}

ConfigEvent toPushConfigEvent(const wire::ConfigEvent& r)
{
    return ConfigEvent{r.hdr().reqid(), r.data()};
}

CallMetadataEvent toPushCallMetadataEvent(const wire::CallMetadataEvent& r)
{
    CallMetadataEvent event;
    event.reqId = r.hdr().reqid();
    event.callId = r.hdr().callid();
    if (r.has_unreadmsgcount())
        event.unreadMsgCount = r.unreadmsgcount();
    event.callDescription = optionalString(r.has_calldescription(), r.calldescription());
    event.targetId = optionalString(r.has_targetid(), r.targetid().id());
    event.targetDescription = optionalString(r.has_targetdescription(), r.targetdescription());
    event.remoteErrorInfo = optionalString(r.has_remoteerrorinfo(), r.remoteerrorinfo());
    event.productSpecificData = optionalString(r.has_productspecificdata(), r.productspecificdata());
    return event;
}

ChangeVisiblePageRequestEvent toChangeVisiblePageEvent(const wire::ChangeVisiblePageRequest& r)
{
    ChangeVisiblePageRequestEvent event{r.hdr().reqid(), r.hdr().callid(), std::nullopt, std::nullopt};
    if (r.has_tilelistpageidx())
        event.tileListPageIdx = r.tilelistpageidx();
    if (r.has_tilegridpageidx())
        event.tileGridPageIdx = r.tilegridpageidx();
    return event;
}

ChangeHandStateRequestEvent toChangeHandStateEvent(const wire::ChangeHandStateRequest& r)
{
    return ChangeHandStateRequestEvent{r.hdr().reqid(), r.hdr().callid(),
                                       uint8_t(r.handstate() == wire::HAND_UP ? 1 : 0)};
}

SendDiagnosticsReportRequestEvent toSendDiagnosticsReportEvent(const wire::SendDiagnosticsReportRequest& r)
{
    return SendDiagnosticsReportRequestEvent{r.hdr().reqid(), DiagnosticsReportType::Unknown};
}

} // namespace calls::sdk
