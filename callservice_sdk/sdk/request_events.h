#pragma once

#include <optional>
#include <string>

#include "callservice_sdk/sdk/types.h"

// Accepted unary requests of the call-service API, handed to the host's subscriptions.
namespace calls::sdk {

struct LoginRequestEvent {
    std::string reqId;
    std::string userId;
    std::optional<Token> token;
};

struct LogoutRequestEvent {
    std::string reqId;
    std::string userId;
};

struct NewCallRequestEvent {
    std::string reqId;
    std::string userId;
    bool micro_on = false;
    bool camera_on = false;
    bool isChatCall = false;
    std::optional<std::string> link;
    std::optional<std::string> peerId;
    std::optional<std::string> preferredMicrophone;
    std::optional<std::string> preferredSpeaker;
    std::optional<std::string> preferredCamera;
    std::optional<std::string> description;
    std::optional<std::string> externalLink;
    std::optional<std::string> createCallPayload;
    std::optional<FastCallSetupInfo> fastCallSetupInfo;
    std::optional<FastCallErrorInfo> fastCallErrorInfo;
    bool presetDeviceByUid = false;
};

struct ChangeCallWindowRequestEvent {
    std::string reqId;
    CallKey callKey;
    WindowAction action = WindowAction::Hide;
    bool casual = false;
};

struct ChangeMyMediaRequestEvent {
    std::string reqId;
    std::string callId;
    bool micro_on = false;
    bool camera_on = false;
};

struct ChangeMediaSettingsRequestEvent {
    std::string reqId;
    std::optional<std::string> callId;
    std::optional<std::string> targetMicrophone;
    std::optional<std::string> targetSpeaker;
    std::optional<std::string> targetCamera;
    std::optional<bool> microEnabled;
    std::optional<bool> cameraEnabled;
    std::optional<bool> screencastEnabled;
    std::optional<uint32_t> volumeLevel;
    std::optional<bool> volumeMute;
    bool selectDeviceByUid = false;
};

struct EndCallRequestEvent {
    std::string reqId;
    CallKey callKey;
};

struct HoldCallRequestEvent {
    std::string reqId;
    std::string callId;
};

struct ResumeCallRequestEvent {
    std::string reqId;
    std::string callId;
};

struct ProcessIncomingCallRequestEvent {
    std::string reqId;
    std::string callId;
    IncomingCallAction action = IncomingCallAction::Reject;
    bool micro_on = false;
    bool camera_on = false;
    std::optional<std::string> callerId;
    std::optional<std::string> callerDescription;
    std::optional<FastCallSetupInfo> fastCallSetupInfo;
};

struct ConfigEvent {
    std::string reqId;
    std::string data;
};

struct CallMetadataEvent {
    std::string reqId;
    std::string callId;
    std::optional<int64_t> unreadMsgCount;
    std::optional<std::string> callDescription;
    std::optional<std::string> targetId;
    std::optional<std::string> targetDescription;
    std::optional<std::string> remoteErrorInfo;
    std::optional<std::string> productSpecificData;
};

struct ChangeVisiblePageRequestEvent {
    std::string reqId;
    std::string callId;
    std::optional<uint32_t> tileListPageIdx;
    std::optional<uint32_t> tileGridPageIdx;
};

struct ChangeHandStateRequestEvent {
    std::string reqId;
    std::string callId;
    uint8_t handState = 0; // 1: hand up
};

struct SendDiagnosticsReportRequestEvent {
    std::string reqId;
    DiagnosticsReportType reportType = DiagnosticsReportType::Unknown;
};

} // namespace calls::sdk
