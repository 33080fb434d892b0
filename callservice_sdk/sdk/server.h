#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "callservice_sdk/sdk/config.h"
#include "callservice_sdk/sdk/data_events.h"
#include "callservice_sdk/sdk/export.h"
#include "callservice_sdk/sdk/log.h"
#include "callservice_sdk/sdk/request_events.h"
#include "callservice_sdk/sdk/types.h"

namespace calls::sdk {

class ServerImpl;

// Serves the CallAgent API. Report operations may be called from any thread and only post an
// event; subscribed callbacks run one at a time on the server's callback thread. Call stop()
// before destroying the server, and never stop or destroy it from a callback.
class QUENNET_API Server {
public:
    // Throws std::runtime_error("failed to open a listening port") when the port cannot be bound.
    explicit Server(const Config& config);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    uint16_t getPort() const;
    void start();
    void stop();

    void setApiResult(uint64_t actionId, int64_t resultCode);
    void setHealthy(bool healthy);
    void setInternalParams(std::string params);
    void setUserLoggedIn(std::optional<std::string> reqId, std::string userId);
    void setUserLoggedOut(std::optional<std::string> reqId, std::string userId);
    void setCallStarted(std::optional<std::string> reqId, std::string callId, CallSessionState state);
    void setCallSessionState(std::optional<std::string> reqId, std::string callId, CallSessionState state);
    void setCallAccepted(std::string callId);
    void setCallJoinLink(std::string callId, std::string link);
    void setCallTileGroupInfo(std::string callId, std::optional<TileGroupInfo> tileListInfo,
                              std::optional<TileGroupInfo> tileGridInfo);
    void setCallHandState(std::string callId, HandState handState);
    void setCallMediaState(std::optional<std::string> reqId, std::string callId, MediaDeviceType deviceType, bool on);
    void setCallMediaAvailability(std::optional<std::string> reqId, std::string callId, MediaDeviceType deviceType,
                                  uint64_t availabilityFlags);
    void setCallOnHold(std::string callId, bool byMe);
    void setCallResumed(std::string callId);
    void setCallFailed(std::optional<std::string> reqId, int64_t errorCode);
    void setCallFailedWithPostmortem(std::optional<std::string> reqId, int64_t errorCode);
    void setCallEnded(std::optional<std::string> reqId, std::string callId, CallTerminationSide endingSide);
    void setCallEndedWithPostmortem(std::optional<std::string> reqId, std::string callId,
                                    CallTerminationSide endingSide, std::optional<int64_t> errorCode);
    void setCallPostmortemCompleted(CallKey key, std::optional<PostCallAction> postCallAction);
    void signalOpenChat(std::string callId);
    void signalOpenProfile(std::string callId, std::string userId);
    void setMediaDeviceAdded(MediaDeviceType deviceType, MediaDeviceInfo device);
    void setMediaDeviceRemoved(MediaDeviceType deviceType, std::string deviceId);
    void setMediaDevices(MediaDeviceType deviceType, std::vector<MediaDeviceInfo> devices);
    void setSpeakerVolume(VolumeInfo volume);
    void setDiagnosticsReportResult(std::string reqId, DiagnosticsReportError resultCode,
                                    std::optional<std::string> msg);
    void setNeedCallToken(std::string reqId, std::string userId, bool mayUseCachedSession);
    void setNeedPartiesInfo(std::string reqId, std::vector<std::string> userIds);
    void setNeedPartiesAvatars(std::string reqId, uint64_t size, std::vector<std::string> userIds);
    void setNeedContactList(std::string reqId, std::string userId, std::string sessionId, uint64_t pageSize,
                            std::optional<std::string> searchFilter);
    void setNeedContactListPage(std::string reqId, std::string sessionId, uint64_t pageToken, Direction direction);
    void setNeedAddPartiesToCall(std::string reqId, std::string callId, std::vector<std::string> userIds,
                                 std::string link);
    void setNetworkQualityInfo(std::string reqId, std::string callId, NetworkQualityReport report);
    void setNeedCreateCallLink(std::string reqId, std::string callId);
    void signalOpenChatOutOfCall(std::string reqId, std::string targetId);
    void setStoreSession(std::string reqId, std::string userId, SessionInfo sessionInfo);
    void setStartRecording(std::string reqId, std::string callId, std::optional<std::string> recordingName,
                           std::optional<TranscriptionMode> transcription);
    void setStartRecording(std::string reqId, std::string callId, std::optional<std::string> recordingName);
    void setRecordStateChanged(std::string reqId, std::string callId, bool recording,
                               std::optional<std::string> ownerId);
    void setJoinedParties(std::string reqId, std::string callId, std::vector<std::string> userIds);
    void setLeftParties(std::string reqId, std::string callId, std::vector<std::string> userIds);

    void subscribe(std::function<void(const CallMetadataEvent&)> callback);
    void subscribe(std::function<void(const CallTokenDataEvent&)> callback);
    void subscribe(std::function<void(const ChangeCallWindowRequestEvent&)> callback);
    void subscribe(std::function<void(const ChangeHandStateRequestEvent&)> callback);
    void subscribe(std::function<void(const ChangeMediaSettingsRequestEvent&)> callback);
    void subscribe(std::function<void(const ChangeMyMediaRequestEvent&)> callback);
    void subscribe(std::function<void(const ChangeVisiblePageRequestEvent&)> callback);
    void subscribe(std::function<void(const ConfigEvent&)> callback);
    void subscribe(std::function<void(const ContactListClosedDataEvent&)> callback);
    void subscribe(std::function<void(const ContactListPageDataEvent&)> callback);
    void subscribe(std::function<void(const ContactListPageErrorDataEvent&)> callback);
    void subscribe(std::function<void(const EndCallRequestEvent&)> callback);
    void subscribe(std::function<void(const HoldCallRequestEvent&)> callback);
    void subscribe(std::function<void(const LoginRequestEvent&)> callback);
    void subscribe(std::function<void(const LogoutRequestEvent&)> callback);
    void subscribe(std::function<void(const NewCallRequestEvent&)> callback);
    void subscribe(std::function<void(const ProcessIncomingCallRequestEvent&)> callback);
    void subscribe(std::function<void(const ResumeCallRequestEvent&)> callback);
    void subscribe(std::function<void(const SendDiagnosticsReportRequestEvent&)> callback);
    void subscribe(std::function<void(const UsersAvatarsDataEvent&)> callback);
    void subscribe(std::function<void(const UsersInfoDataEvent&)> callback);

private:
    std::unique_ptr<ServerImpl> m_impl;
};

} // namespace calls::sdk
