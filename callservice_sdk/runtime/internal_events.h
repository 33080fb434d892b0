#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "callservice_sdk/sdk/types.h"

// Events that the server's report operations post to its handlers' queues.
namespace calls::sdk {

// ---- status queue ----

struct HealthEvent {
    bool healthy = false;
};

struct InternalParamsEvent {
    std::string params;
};

struct UserLoggedIn {
    std::optional<std::string> reqId;
    std::string userId;
};

struct UserLoggedOut {
    std::optional<std::string> reqId;
    std::string userId;
};

struct CallRequested {
    std::string reqId;
    std::optional<std::string> callId;
};

struct CallDropped {
    std::optional<std::string> reqId;
    int64_t errorCode = 0;
};

struct CallDroppedWithPostmortem {
    std::optional<std::string> reqId;
    int64_t errorCode = 0;
};

// The pair that opens every per-call status event.
struct CallEventBase {
    std::optional<std::string> reqId;
    std::string callId;
};

struct CallStarted : CallEventBase {
    CallSessionState state = CallSessionState::Prepared;
};

struct CallSessionStateChanged : CallEventBase {
    CallSessionState state = CallSessionState::Prepared;
};

struct CallAccepted : CallEventBase {};

struct CallJoinLinkChanged : CallEventBase {
    std::string link;
};

struct CallTileGroupChanged : CallEventBase {
    std::optional<TileGroupInfo> tileListInfo;
    std::optional<TileGroupInfo> tileGridInfo;
};

struct CallHandStateChanged : CallEventBase {
    uint8_t handState = 0;
};

struct CallFinished : CallEventBase {
    CallTerminationSide endingSide = CallTerminationSide::Client;
    std::optional<int64_t> errorCode;
};

struct CallFinishedWithPostmortem : CallEventBase {
    CallTerminationSide endingSide = CallTerminationSide::Client;
    std::optional<int64_t> errorCode;
};

struct CallPostmortemCompleted {
    CallKey key;
    std::optional<PostCallAction> postCallAction;
};

struct CallMediaStateChanged : CallEventBase {
    MediaDeviceType deviceType = MediaDeviceType::Microphone;
    bool on = false;
};

struct CallMediaAvailabilityChanged : CallEventBase {
    uint64_t availabilityFlags = 0;
    MediaDeviceType deviceType = MediaDeviceType::Microphone;
};

struct CallOpenChat {
    std::string callId;
};

struct CallOpenProfile {
    std::string callId;
    std::string userId;
};

struct MediaDeviceAdded {
    MediaDeviceType deviceType = MediaDeviceType::Microphone;
    MediaDeviceInfo device;
};

struct MediaDeviceRemoved {
    MediaDeviceType deviceType = MediaDeviceType::Microphone;
    std::string deviceId;
};

struct MediaDeviceState {
    MediaDeviceType deviceType = MediaDeviceType::Microphone;
    std::vector<MediaDeviceInfo> devices;
};

struct SpeakerVolumeUpdated {
    VolumeInfo volume;
};

struct DiagnosticsReportCompleted {
    std::string reqId;
    DiagnosticsReportError resultCode = DiagnosticsReportError::Ok;
    std::optional<std::string> msg;
};

struct CallOnHold : CallEventBase {
    bool byMe = false;
};

struct CallResumed : CallEventBase {};

// ---- API queue ----

struct ApiResultEvent {
    uint64_t actionId = 0;
    int64_t resultCode = 0;
};

// ---- data queue ----

struct CallTokenRequestEvent {
    std::string reqId;
    std::string userId;
    bool mayUseCachedSession = true;
};

struct PartiesInfoRequestEvent {
    std::string reqId;
    std::vector<std::string> userIds;
};

struct PartiesAvatarsRequestEvent {
    std::string reqId;
    uint64_t size = 0;
    std::vector<std::string> userIds;
};

struct ContactListRequestEvent {
    std::string reqId;
    std::string sessionId;
    std::string userId;
    uint64_t pageSize = 0;
    std::optional<std::string> searchFilter;
};

struct ContactListPageRequestEvent {
    std::string reqId;
    std::string sessionId;
    uint64_t pageToken = 0;
    Direction direction = Direction::Forward;
};

struct AddPartiesToCallRequestEvent {
    std::string reqId;
    std::string callId;
    std::vector<std::string> userIds;
    std::string link;
};

struct NetworkQualityInfoEvent {
    std::string reqId;
    std::string callId;
    NetworkQualityReport report;
};

struct CreateCallLinkRequestEvent {
    std::string reqId;
    std::string callId;
};

struct OpenChatOutOfCallEvent {
    std::string reqId;
    std::string targetId;
};

struct StoreSessionInfoEvent {
    std::string reqId;
    std::string userId;
    SessionInfo sessionInfo;
};

struct StartRecordingRequestEvent {
    std::string reqId;
    std::string callId;
    std::optional<std::string> recordingName;
    std::optional<TranscriptionMode> transcription;
};

struct RecordStateChangedEvent {
    std::string reqId;
    std::string callId;
    bool recording = false;
    std::optional<std::string> ownerId;
};

struct ResetDataNeedsEvent {};

// ---- rooms queue ----

struct PartiesJoinedEvent {
    std::string reqId;
    std::string callId;
    std::vector<std::string> userIds;
};

struct PartiesLeftEvent {
    std::string reqId;
    std::string callId;
    std::vector<std::string> userIds;
};

struct CallFinishedInRoom {
    std::string callId;
};

} // namespace calls::sdk
