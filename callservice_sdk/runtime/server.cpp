#include "callservice_sdk/sdk/server.h"

#include "callservice_sdk/runtime/server_impl.h"

namespace calls::sdk {
namespace {

CallEventBase base(std::optional<std::string> reqId, std::string callId)
{
    return CallEventBase{std::move(reqId), std::move(callId)};
}

} // namespace

Server::Server(const Config& config) : m_impl(std::make_unique<ServerImpl>(config)) {}

Server::~Server() = default;

uint16_t Server::getPort() const
{
    return m_impl->getPort();
}

void Server::start()
{
    m_impl->start();
}

void Server::stop()
{
    m_impl->stop();
}

void Server::setApiResult(uint64_t actionId, int64_t resultCode)
{
    m_impl->pushApi(ApiResultEvent{actionId, resultCode});
}

void Server::setHealthy(bool healthy)
{
    m_impl->pushStatus(HealthEvent{healthy});
}

void Server::setInternalParams(std::string params)
{
    m_impl->pushStatus(InternalParamsEvent{std::move(params)});
}

void Server::setUserLoggedIn(std::optional<std::string> reqId, std::string userId)
{
    m_impl->pushStatus(UserLoggedIn{std::move(reqId), std::move(userId)});
}

void Server::setUserLoggedOut(std::optional<std::string> reqId, std::string userId)
{
    m_impl->pushStatus(UserLoggedOut{std::move(reqId), std::move(userId)});
}

void Server::setCallStarted(std::optional<std::string> reqId, std::string callId, CallSessionState state)
{
    m_impl->pushStatus(CallStarted{base(std::move(reqId), std::move(callId)), state});
}

void Server::setCallSessionState(std::optional<std::string> reqId, std::string callId, CallSessionState state)
{
    m_impl->pushStatus(CallSessionStateChanged{base(std::move(reqId), std::move(callId)), state});
}

void Server::setCallAccepted(std::string callId)
{
    m_impl->pushStatus(CallAccepted{base(std::nullopt, std::move(callId))});
}

void Server::setCallJoinLink(std::string callId, std::string link)
{
    m_impl->pushStatus(CallJoinLinkChanged{base(std::nullopt, std::move(callId)), std::move(link)});
}

void Server::setCallTileGroupInfo(std::string callId, std::optional<TileGroupInfo> tileListInfo,
                                  std::optional<TileGroupInfo> tileGridInfo)
{
    m_impl->pushStatus(CallTileGroupChanged{base(std::nullopt, std::move(callId)), tileListInfo, tileGridInfo});
}

void Server::setCallHandState(std::string callId, HandState handState)
{
    m_impl->pushStatus(CallHandStateChanged{base(std::nullopt, std::move(callId)),
                                            uint8_t(handState == HandState::Up ? 1 : 0)});
}

void Server::setCallMediaState(std::optional<std::string> reqId, std::string callId, MediaDeviceType deviceType,
                               bool on)
{
    m_impl->pushStatus(CallMediaStateChanged{base(std::move(reqId), std::move(callId)), deviceType, on});
}

void Server::setCallMediaAvailability(std::optional<std::string> reqId, std::string callId,
                                      MediaDeviceType deviceType, uint64_t availabilityFlags)
{
    m_impl->pushStatus(
        CallMediaAvailabilityChanged{base(std::move(reqId), std::move(callId)), availabilityFlags, deviceType});
}

void Server::setCallOnHold(std::string callId, bool byMe)
{
    m_impl->pushStatus(CallOnHold{base(std::nullopt, std::move(callId)), byMe});
}

void Server::setCallResumed(std::string callId)
{
    m_impl->pushStatus(CallResumed{base(std::nullopt, std::move(callId))});
}

void Server::setCallFailed(std::optional<std::string> reqId, int64_t errorCode)
{
    m_impl->pushStatus(CallDropped{std::move(reqId), errorCode});
    m_impl->pushData(ResetDataNeedsEvent{});
}

void Server::setCallFailedWithPostmortem(std::optional<std::string> reqId, int64_t errorCode)
{
    m_impl->pushStatus(CallDroppedWithPostmortem{std::move(reqId), errorCode});
    m_impl->pushData(ResetDataNeedsEvent{});
}

void Server::setCallEnded(std::optional<std::string> reqId, std::string callId, CallTerminationSide endingSide)
{
    if (m_impl->hasRooms())
        m_impl->pushRooms(CallFinishedInRoom{callId});
    m_impl->pushStatus(CallFinished{base(std::move(reqId), std::move(callId)), endingSide, std::nullopt});
    m_impl->pushData(ResetDataNeedsEvent{});
}

void Server::setCallEndedWithPostmortem(std::optional<std::string> reqId, std::string callId,
                                        CallTerminationSide endingSide, std::optional<int64_t> errorCode)
{
    if (m_impl->hasRooms())
        m_impl->pushRooms(CallFinishedInRoom{callId});
    m_impl->pushStatus(CallFinishedWithPostmortem{base(std::move(reqId), std::move(callId)), endingSide, errorCode});
    m_impl->pushData(ResetDataNeedsEvent{});
}

void Server::setCallPostmortemCompleted(CallKey key, std::optional<PostCallAction> postCallAction)
{
    m_impl->pushStatus(CallPostmortemCompleted{std::move(key), postCallAction});
    m_impl->pushData(ResetDataNeedsEvent{});
}

void Server::signalOpenChat(std::string callId)
{
    m_impl->pushStatus(CallOpenChat{std::move(callId)});
}

void Server::signalOpenProfile(std::string callId, std::string userId)
{
    m_impl->pushStatus(CallOpenProfile{std::move(callId), std::move(userId)});
}

void Server::setMediaDeviceAdded(MediaDeviceType deviceType, MediaDeviceInfo device)
{
    m_impl->pushStatus(MediaDeviceAdded{deviceType, std::move(device)});
}

void Server::setMediaDeviceRemoved(MediaDeviceType deviceType, std::string deviceId)
{
    m_impl->pushStatus(MediaDeviceRemoved{deviceType, std::move(deviceId)});
}

void Server::setMediaDevices(MediaDeviceType deviceType, std::vector<MediaDeviceInfo> devices)
{
    m_impl->pushStatus(MediaDeviceState{deviceType, std::move(devices)});
}

void Server::setSpeakerVolume(VolumeInfo volume)
{
    m_impl->pushStatus(SpeakerVolumeUpdated{volume});
}

void Server::setDiagnosticsReportResult(std::string reqId, DiagnosticsReportError resultCode,
                                        std::optional<std::string> msg)
{
    m_impl->pushStatus(DiagnosticsReportCompleted{std::move(reqId), resultCode, std::move(msg)});
}

void Server::setNeedCallToken(std::string reqId, std::string userId, bool mayUseCachedSession)
{
    m_impl->pushData(CallTokenRequestEvent{std::move(reqId), std::move(userId), mayUseCachedSession});
}

void Server::setNeedPartiesInfo(std::string reqId, std::vector<std::string> userIds)
{
    m_impl->pushData(PartiesInfoRequestEvent{std::move(reqId), std::move(userIds)});
}

void Server::setNeedPartiesAvatars(std::string reqId, uint64_t size, std::vector<std::string> userIds)
{
    m_impl->pushData(PartiesAvatarsRequestEvent{std::move(reqId), size, std::move(userIds)});
}

void Server::setNeedContactList(std::string reqId, std::string userId, std::string sessionId, uint64_t pageSize,
                                std::optional<std::string> searchFilter)
{
    m_impl->pushData(ContactListRequestEvent{std::move(reqId), std::move(sessionId), std::move(userId), pageSize,
                                             std::move(searchFilter)});
}

void Server::setNeedContactListPage(std::string reqId, std::string sessionId, uint64_t pageToken,
                                    Direction direction)
{
    m_impl->pushData(ContactListPageRequestEvent{std::move(reqId), std::move(sessionId), pageToken, direction});
}

void Server::setNeedAddPartiesToCall(std::string reqId, std::string callId, std::vector<std::string> userIds,
                                     std::string link)
{
    m_impl->pushData(
        AddPartiesToCallRequestEvent{std::move(reqId), std::move(callId), std::move(userIds), std::move(link)});
}

void Server::setNetworkQualityInfo(std::string reqId, std::string callId, NetworkQualityReport report)
{
    m_impl->pushData(NetworkQualityInfoEvent{std::move(reqId), std::move(callId), report});
}

void Server::setNeedCreateCallLink(std::string reqId, std::string callId)
{
    m_impl->pushData(CreateCallLinkRequestEvent{std::move(reqId), std::move(callId)});
}

void Server::signalOpenChatOutOfCall(std::string reqId, std::string targetId)
{
    m_impl->pushData(OpenChatOutOfCallEvent{std::move(reqId), std::move(targetId)});
}

void Server::setStoreSession(std::string reqId, std::string userId, SessionInfo sessionInfo)
{
    m_impl->pushData(StoreSessionInfoEvent{std::move(reqId), std::move(userId), std::move(sessionInfo)});
}

void Server::setStartRecording(std::string reqId, std::string callId, std::optional<std::string> recordingName,
                               std::optional<TranscriptionMode> transcription)
{
    m_impl->pushData(
        StartRecordingRequestEvent{std::move(reqId), std::move(callId), std::move(recordingName), transcription});
}

void Server::setStartRecording(std::string reqId, std::string callId, std::optional<std::string> recordingName)
{
    setStartRecording(std::move(reqId), std::move(callId), std::move(recordingName), std::nullopt);
}

void Server::setRecordStateChanged(std::string reqId, std::string callId, bool recording,
                                   std::optional<std::string> ownerId)
{
    m_impl->pushData(RecordStateChangedEvent{std::move(reqId), std::move(callId), recording, std::move(ownerId)});
}

void Server::setJoinedParties(std::string reqId, std::string callId, std::vector<std::string> userIds)
{
    if (m_impl->hasRooms())
        m_impl->pushRooms(PartiesJoinedEvent{std::move(reqId), std::move(callId), std::move(userIds)});
}

void Server::setLeftParties(std::string reqId, std::string callId, std::vector<std::string> userIds)
{
    if (m_impl->hasRooms())
        m_impl->pushRooms(PartiesLeftEvent{std::move(reqId), std::move(callId), std::move(userIds)});
}

#define QUENNET_SUBSCRIBE(EVENT, HUB)                                                                              \
    void Server::subscribe(std::function<void(const EVENT&)> callback)                                             \
    {                                                                                                              \
        m_impl->subscribe##HUB<EVENT>(std::move(callback));                                                        \
    }

QUENNET_SUBSCRIBE(CallMetadataEvent, Request)
QUENNET_SUBSCRIBE(CallTokenDataEvent, Data)
QUENNET_SUBSCRIBE(ChangeCallWindowRequestEvent, Request)
QUENNET_SUBSCRIBE(ChangeHandStateRequestEvent, Request)
QUENNET_SUBSCRIBE(ChangeMediaSettingsRequestEvent, Request)
QUENNET_SUBSCRIBE(ChangeMyMediaRequestEvent, Request)
QUENNET_SUBSCRIBE(ChangeVisiblePageRequestEvent, Request)
QUENNET_SUBSCRIBE(ConfigEvent, Request)
QUENNET_SUBSCRIBE(ContactListClosedDataEvent, Data)
QUENNET_SUBSCRIBE(ContactListPageDataEvent, Data)
QUENNET_SUBSCRIBE(ContactListPageErrorDataEvent, Data)
QUENNET_SUBSCRIBE(EndCallRequestEvent, Request)
QUENNET_SUBSCRIBE(HoldCallRequestEvent, Request)
QUENNET_SUBSCRIBE(LoginRequestEvent, Request)
QUENNET_SUBSCRIBE(LogoutRequestEvent, Request)
QUENNET_SUBSCRIBE(NewCallRequestEvent, Request)
QUENNET_SUBSCRIBE(ProcessIncomingCallRequestEvent, Request)
QUENNET_SUBSCRIBE(ResumeCallRequestEvent, Request)
QUENNET_SUBSCRIBE(SendDiagnosticsReportRequestEvent, Request)
QUENNET_SUBSCRIBE(UsersAvatarsDataEvent, Data)
QUENNET_SUBSCRIBE(UsersInfoDataEvent, Data)

#undef QUENNET_SUBSCRIBE

} // namespace calls::sdk
