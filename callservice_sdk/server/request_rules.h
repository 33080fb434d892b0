#pragma once

#include "callservice_sdk/sdk/request_events.h"
#include "ulo-call-service.pb.h"

// Acceptance rules of the unary requests and their conversion into request events.
namespace calls::sdk {

namespace wire = com::ulo::calls::sdk::v1;

bool validLogin(const wire::LoginRequest& request);
bool validLogout(const wire::LogoutRequest& request);
bool validNewCall(const wire::NewCallRequest& request);
bool validChangeCallWindow(const wire::ChangeCallWindowRequest& request);
bool validChangeMyMedia(const wire::ChangeMyMediaRequest& request);
bool validChangeMediaSettings(const wire::ChangeMediaSettingsRequest& request);
bool validEndCall(const wire::EndCallRequest& request);
bool validHoldCall(const wire::ChangeCallHoldStateRequest& request);
bool validResumeCall(const wire::ChangeCallHoldStateRequest& request);
bool validProcessIncomingCall(const wire::IncomingCallActionRequest& request);
bool validPushConfig(const wire::ConfigEvent& request);
bool validPushCallMetadata(const wire::CallMetadataEvent& request);
bool validChangeVisiblePage(const wire::ChangeVisiblePageRequest& request);
bool validChangeHandState(const wire::ChangeHandStateRequest& request);
bool validSendDiagnosticsReport(const wire::SendDiagnosticsReportRequest& request);

LoginRequestEvent toLoginEvent(const wire::LoginRequest& request);
LogoutRequestEvent toLogoutEvent(const wire::LogoutRequest& request);
NewCallRequestEvent toNewCallEvent(const wire::NewCallRequest& request);
ChangeCallWindowRequestEvent toChangeCallWindowEvent(const wire::ChangeCallWindowRequest& request);
ChangeMyMediaRequestEvent toChangeMyMediaEvent(const wire::ChangeMyMediaRequest& request);
ChangeMediaSettingsRequestEvent toChangeMediaSettingsEvent(const wire::ChangeMediaSettingsRequest& request);
EndCallRequestEvent toEndCallEvent(const wire::EndCallRequest& request);
HoldCallRequestEvent toHoldCallEvent(const wire::ChangeCallHoldStateRequest& request);
ResumeCallRequestEvent toResumeCallEvent(const wire::ChangeCallHoldStateRequest& request);
ProcessIncomingCallRequestEvent toProcessIncomingCallEvent(const wire::IncomingCallActionRequest& request);
ConfigEvent toPushConfigEvent(const wire::ConfigEvent& request);
CallMetadataEvent toPushCallMetadataEvent(const wire::CallMetadataEvent& request);
ChangeVisiblePageRequestEvent toChangeVisiblePageEvent(const wire::ChangeVisiblePageRequest& request);
ChangeHandStateRequestEvent toChangeHandStateEvent(const wire::ChangeHandStateRequest& request);
SendDiagnosticsReportRequestEvent toSendDiagnosticsReportEvent(const wire::SendDiagnosticsReportRequest& request);

} // namespace calls::sdk
