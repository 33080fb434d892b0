#include "callservice_sdk/server/status_records.h"

#include "callservice_sdk/runtime/log_line.h"

namespace calls::sdk {
namespace {

constexpr size_t kRememberedOutcomes = 10;

const char* orUnknown(const std::optional<std::string>& value)
{
    return value ? value->c_str() : "<unknown>";
}

CallPhase phaseOf(CallSessionState state)
{
    switch (static_cast<int32_t>(state)) {
    case 0:
        return CallPhase::Prepared;
    case 1:
        return CallPhase::WaitingHall;
    case 3:
        return CallPhase::Postmortem;
    default:
        return CallPhase::Connected;
    }
}

const char* deviceTypeName(MediaDeviceType type)
{
    switch (static_cast<int32_t>(type)) {
    case 0:
        return "MICROPHONE";
    case 1:
        return "SCREENCAST";
    case 2:
        return "SPEAKER";
    case 3:
        return "CAMERA";
    default:
        return "";
    }
}

bool* onOffField(CallRecord& record, MediaDeviceType type)
{
    switch (static_cast<int32_t>(type)) {
    case 0:
        return &record.microOn;
    case 1:
        return &record.screencastOn;
    case 3:
        return &record.cameraOn;
    default:
        return nullptr;
    }
}

uint64_t* availabilityField(CallRecord& record, MediaDeviceType type)
{
    switch (static_cast<int32_t>(type)) {
    case 0:
        return &record.microAvailabilityFlags;
    case 1:
        return &record.screencastAvailabilityFlags;
    case 3:
        return &record.cameraAvailabilityFlags;
    default:
        return nullptr;
    }
}

bool isLiveDeltaPhase(CallPhase phase)
{
    return phase == CallPhase::WaitingHall || phase == CallPhase::Connected || phase == CallPhase::OnHold ||
           phase == CallPhase::Postmortem;
}

bool signalWaits(const CallRecord& record)
{
    return isLiveDeltaPhase(record.phase) &&
           (record.openChatSignal == SignalState::Requested || record.openProfileSignal == SignalState::Requested);
}

wire::CallSessionState wireSessionState(CallPhase phase)
{
    switch (phase) {
    case CallPhase::Prepared:
        return wire::PREPARED;
    case CallPhase::WaitingHall:
        return wire::WAITING_HALL;
    case CallPhase::OnHold:
        return wire::ON_HOLD;
    case CallPhase::Postmortem:
        return wire::POSTMORTEM;
    default:
        return wire::CONNECTED;
    }
}

void fillDevices(const std::vector<MediaDeviceInfo>& devices,
                 google::protobuf::RepeatedPtrField<std::string>* names,
                 google::protobuf::RepeatedPtrField<wire::MediaDeviceInfo>* infos)
{
    for (const MediaDeviceInfo& device : devices) {
        names->Add()->assign(device.name);
        wire::MediaDeviceInfo* info = infos->Add();
        info->set_id(device.id);
        info->set_name(device.name);
        info->set_isejected(device.isEjected);
        info->set_ispreferred(device.isPreferred);
    }
}

void fillTileInfo(const TileGroupInfo& info, wire::TileGroupInfo* out)
{
    out->set_pagecount(info.pageCount);
    out->set_currpageidx(info.currPageIdx);
}

template <typename Map>
std::optional<std::string> lookup(const Map& map, const std::string& key)
{
    auto it = map.find(key);
    if (it == map.end())
        return std::nullopt;
    return it->second;
}

} // namespace

bool differs(const CallRecord& a, const CallRecord& b)
{
    return a.phase != b.phase || a.microOn != b.microOn || a.cameraOn != b.cameraOn ||
           a.screencastOn != b.screencastOn || a.accepted != b.accepted || a.holdByMe != b.holdByMe ||
           a.handState != b.handState || a.errorCode != b.errorCode || a.link != b.link ||
           a.microAvailabilityFlags != b.microAvailabilityFlags ||
           a.cameraAvailabilityFlags != b.cameraAvailabilityFlags ||
           a.screencastAvailabilityFlags != b.screencastAvailabilityFlags || a.tileListInfo != b.tileListInfo ||
           a.tileGridInfo != b.tileGridInfo;
}

std::vector<MediaDeviceInfo>* StatusModel::deviceList(MediaDeviceType type)
{
    switch (static_cast<int32_t>(type)) {
    case 0:
        return &m_status.microphones;
    case 2:
        return &m_status.speakers;
    case 3:
        return &m_status.cameras;
    default:
        return nullptr;
    }
}

void StatusModel::forgetAnnouncedRequest(const std::string& reqId)
{
    auto it = m_callStore.announcedRequestToCall.find(reqId);
    if (it == m_callStore.announcedRequestToCall.end())
        return;
    m_callStore.announcedCallToRequest.erase(it->second);
    m_callStore.announcedRequestToCall.erase(it);
}

void StatusModel::rememberFinished(const std::string& reqId)
{
    trimFinishedRequests();
    m_callStore.finishedRequests.push_back(reqId);
}

// ---- host reports ----

std::optional<Notification> StatusModel::apply(HealthEvent event)
{
    SDK_LOG(Info, "operator ()") << "health event received, is_healthy = " << event.healthy;
    m_status.healthy = event.healthy;
    return Notification{};
}

std::optional<Notification> StatusModel::apply(InternalParamsEvent event)
{
    SDK_LOG(Info, "operator ()") << "internal params event received";
    m_status.internalParams = std::move(event.params);
    return Notification{};
}

std::optional<Notification> StatusModel::apply(UserLoggedIn event)
{
    SDK_LOG(Info, "operator ()") << "login event received, userId = " << event.userId
                                 << ", caused by reqId = " << orUnknown(event.reqId);
    if (!m_status.userIds.insert(event.userId).second)
        return std::nullopt;
    return Notification{std::move(event.reqId)};
}

std::optional<Notification> StatusModel::apply(UserLoggedOut event)
{
    SDK_LOG(Info, "operator ()") << "logout event received, userId = " << event.userId
                                 << ", caused by reqId = " << orUnknown(event.reqId);
    if (m_status.userIds.erase(event.userId) == 0)
        return std::nullopt;
    return Notification{std::move(event.reqId)};
}

std::optional<Notification> StatusModel::apply(CallRequested event)
{
    SDK_LOG(Info, "operator ()") << "call request event received, reqId = " << event.reqId
                                 << ", callId = " << orUnknown(event.callId);
    CallStore& store = m_callStore;
    if (event.callId) {
        const std::string& callId = *event.callId;
        if (store.announcedCallToRequest.count(callId) || store.liveCalls.count(callId)) {
            SDK_LOG(Info, "operator ()") << "callId = " << callId
                                         << " is being processed, seems like it's a pickup of a warmed up incoming call";
            return std::nullopt;
        }
        store.announcedRequestToCall.emplace(event.reqId, callId);
        store.announcedCallToRequest.emplace(callId, event.reqId);
    }
    store.requestToCall.emplace(event.reqId, std::string());
    return std::nullopt;
}

std::optional<Notification> StatusModel::apply(CallDropped event)
{
    SDK_LOG(Info, "operator ()") << "call failure event received, caused by reqId = " << orUnknown(event.reqId)
                                 << ", with error code " << event.errorCode;
    if (!event.reqId)
        return std::nullopt;
    const std::string& reqId = *event.reqId;
    CallStore& store = m_callStore;
    rememberFinished(reqId);
    if (auto callId = lookup(store.announcedRequestToCall, reqId)) {
        store.finishedRequestToCall.emplace(reqId, *callId);
        store.finishedCallToRequest.emplace(*callId, reqId);
    }
    store.outcomes.emplace(reqId, CallOutcome{event.errorCode, std::nullopt, std::nullopt, false});
    store.requestToCall.erase(reqId);
    forgetAnnouncedRequest(reqId);
    logCacheSize();
    return Notification{std::move(event.reqId)};
}

std::optional<Notification> StatusModel::apply(CallDroppedWithPostmortem event)
{
    SDK_LOG(Info, "operator ()") << "call failure with postmortem event received, caused by reqId = "
                                 << orUnknown(event.reqId) << ", with error code = " << event.errorCode;
    if (!event.reqId)
        return std::nullopt;
    m_callStore.requestToCall.erase(*event.reqId);
    m_callStore.postmortemFailures.emplace(*event.reqId,
                                           CallOutcome{event.errorCode, std::nullopt, std::nullopt, true});
    logCacheSize();
    return Notification{std::move(event.reqId)};
}

std::optional<Notification> StatusModel::apply(CallStarted event)
{
    SDK_LOG(Info, "operator ()") << "call start event received, callId = " << event.callId
                                 << ", initial state = " << static_cast<int32_t>(event.state)
                                 << ", caused by reqId = " << orUnknown(event.reqId);
    if (!m_status.callIds.insert(event.callId).second) {
        CallSessionStateChanged changed;
        changed.callId = event.callId;
        changed.state = event.state;
        return apply(std::move(changed));
    }
    CallStore& store = m_callStore;
    if (event.reqId) {
        store.requestToCall[*event.reqId] = event.callId;
        store.callToRequest.emplace(event.callId, *event.reqId);
        forgetAnnouncedRequest(*event.reqId);
    }
    CallRecord record;
    record.phase = phaseOf(event.state);
    store.liveCalls[event.callId] = std::move(record);
    logCacheSize();
    return Notification{std::move(event.reqId)};
}

std::optional<Notification> StatusModel::apply(CallSessionStateChanged event)
{
    SDK_LOG(Info, "operator ()") << "call session state change event received, callId = " << event.callId
                                 << ", new state = " << static_cast<int32_t>(event.state)
                                 << ", caused by reqId = " << orUnknown(event.reqId);
    auto it = m_callStore.liveCalls.find(event.callId);
    if (it == m_callStore.liveCalls.end()) {
        SDK_LOG(Error, "operator ()") << "changed call is not found, race condition";
        return std::nullopt;
    }
    const CallPhase phase = phaseOf(event.state);
    if (it->second.phase == phase)
        return std::nullopt;
    it->second.phase = phase;
    return Notification{};
}

std::optional<Notification> StatusModel::apply(CallAccepted event)
{
    SDK_LOG(Info, "operator ()") << "call accepted event received, callId = " << event.callId;
    auto it = m_callStore.liveCalls.find(event.callId);
    if (it == m_callStore.liveCalls.end()) {
        SDK_LOG(Error, "operator ()") << "accepted call is not found, race condition";
        return std::nullopt;
    }
    if (it->second.accepted)
        return std::nullopt;
    it->second.accepted = true;
    return Notification{};
}

std::optional<Notification> StatusModel::apply(CallJoinLinkChanged event)
{
    SDK_LOG(Info, "operator ()") << "call join link changed, callId = " << event.callId;
    auto it = m_callStore.liveCalls.find(event.callId);
    if (it == m_callStore.liveCalls.end()) {
        SDK_LOG(Error, "operator ()") << "changed call is not found, race condition";
        return std::nullopt;
    }
    if (it->second.link == event.link)
        return std::nullopt;
    it->second.link = std::move(event.link);
    return Notification{};
}

std::optional<Notification> StatusModel::apply(CallTileGroupChanged event)
{
    SDK_LOG(Info, "operator ()") << "call tile list changed, callId = " << event.callId;
    auto it = m_callStore.liveCalls.find(event.callId);
    if (it == m_callStore.liveCalls.end()) {
        SDK_LOG(Error, "operator ()") << "changed call is not found, race condition";
        return std::nullopt;
    }
    bool changed = false;
    if (event.tileListInfo && *event.tileListInfo != it->second.tileListInfo) {
        it->second.tileListInfo = *event.tileListInfo;
        changed = true;
    }
    if (event.tileGridInfo && *event.tileGridInfo != it->second.tileGridInfo) {
        it->second.tileGridInfo = *event.tileGridInfo;
        changed = true;
    }
    if (!changed)
        return std::nullopt;
    return Notification{};
}

std::optional<Notification> StatusModel::apply(CallHandStateChanged event)
{
    SDK_LOG(Info, "operator ()") << "call hand state changed, callId = " << event.callId;
    auto it = m_callStore.liveCalls.find(event.callId);
    if (it == m_callStore.liveCalls.end()) {
        SDK_LOG(Error, "operator ()") << "changed call is not found, race condition";
        return std::nullopt;
    }
    if (it->second.handState == event.handState)
        return std::nullopt;
    it->second.handState = event.handState;
    return Notification{};
}

std::optional<Notification> StatusModel::apply(CallFinished event)
{
    SDK_LOG(Info, "operator ()") << "call end event received, callId = " << event.callId
                                 << ", caused by reqId = " << orUnknown(event.reqId) << ", with error code = "
                                 << (event.errorCode ? std::to_string(*event.errorCode) : std::string("N/A"));
    if (m_status.callIds.erase(event.callId) == 0)
        return std::nullopt;
    CallStore& store = m_callStore;
    std::optional<std::string> startRequest;
    if (auto it = store.callToRequest.find(event.callId); it != store.callToRequest.end()) {
        startRequest = it->second;
        store.requestToCall.erase(it->second);
        store.callToRequest.erase(it);
    }
    std::optional<PostCallAction> postCallAction;
    if (auto it = store.liveCalls.find(event.callId); it != store.liveCalls.end()) {
        postCallAction = it->second.postCallAction;
        store.liveCalls.erase(it);
    }
    trimFinishedRequests();
    if (startRequest) {
        store.finishedRequests.push_back(*startRequest);
        store.finishedRequestToCall.emplace(*startRequest, event.callId);
        store.finishedCallToRequest.emplace(event.callId, *startRequest);
        store.outcomes.emplace(*startRequest, CallOutcome{event.errorCode, event.endingSide, postCallAction, false});
    }
    logCacheSize();
    return Notification{std::move(event.reqId)};
}

std::optional<Notification> StatusModel::apply(CallFinishedWithPostmortem event)
{
    SDK_LOG(Info, "operator ()") << "call end with postmortem event received, callId = " << event.callId
                                 << ", caused by reqId = " << orUnknown(event.reqId);
    auto it = m_callStore.liveCalls.find(event.callId);
    if (it == m_callStore.liveCalls.end()) {
        SDK_LOG(Error, "operator ()") << "ended call is not found";
        return std::nullopt;
    }
    if (it->second.phase == CallPhase::Postmortem)
        return std::nullopt;
    it->second.phase = CallPhase::Postmortem;
    it->second.errorCode = event.errorCode;
    it->second.endingSide = event.endingSide;
    return Notification{};
}

std::optional<Notification> StatusModel::apply(CallPostmortemCompleted event)
{
    SDK_LOG(Info, "operator ()") << "call postmortem completion event received, callKey = " << event.key.id
                                 << ", using " << (event.key.isCallId ? "call ID as a key" : "request ID as a key");
    CallStore& store = m_callStore;
    if (event.key.isCallId) {
        auto it = store.liveCalls.find(event.key.id);
        if (it == store.liveCalls.end() || it->second.phase != CallPhase::Postmortem) {
            SDK_LOG(Error, "operator ()") << "postmortem completed for an unexpected call ID";
            return std::nullopt;
        }
        it->second.postCallAction = event.postCallAction;
        CallFinished finished;
        finished.callId = event.key.id;
        finished.endingSide = it->second.endingSide.value_or(CallTerminationSide::Server);
        finished.errorCode = it->second.errorCode;
        return apply(std::move(finished));
    }
    const std::string& reqId = event.key.id;
    rememberFinished(reqId);
    if (auto callId = lookup(store.announcedRequestToCall, reqId)) {
        store.finishedRequestToCall.emplace(reqId, *callId);
        store.finishedCallToRequest.emplace(*callId, reqId);
    }
    if (auto it = store.postmortemFailures.find(reqId); it != store.postmortemFailures.end()) {
        store.outcomes.emplace(reqId, CallOutcome{it->second.errorCode.value_or(-1), std::nullopt,
                                                  event.postCallAction, true});
        store.postmortemFailures.erase(it);
    } else {
        SDK_LOG(Error, "operator ()") << "postmortem completed for an unexpected request ID";
    }
    forgetAnnouncedRequest(reqId);
    logCacheSize();
    return Notification{reqId};
}

std::optional<Notification> StatusModel::apply(CallMediaStateChanged event)
{
    SDK_TRACE("operator ()");
    SDK_LOG(Info, "operator ()") << "call media state change event received, callId = " << event.callId
                                 << ", caused by reqId = " << orUnknown(event.reqId) << ", "
                                 << deviceTypeName(event.deviceType) << " state --> " << (event.on ? "ON" : "OFF");
    auto it = m_callStore.liveCalls.find(event.callId);
    bool* field = it == m_callStore.liveCalls.end() ? nullptr : onOffField(it->second, event.deviceType);
    if (!field) {
        SDK_LOG(Error, "operator ()") << "target call is not found";
        return std::nullopt;
    }
    if (*field == event.on)
        return std::nullopt;
    *field = event.on;
    return Notification{};
}

std::optional<Notification> StatusModel::apply(CallMediaAvailabilityChanged event)
{
    SDK_TRACE("operator ()");
    SDK_LOG(Info, "operator ()") << "call media availability change event received, callId = " << event.callId
                                 << ", caused by reqId = " << orUnknown(event.reqId) << ", "
                                 << deviceTypeName(event.deviceType) << " avail --> " << event.availabilityFlags;
    auto it = m_callStore.liveCalls.find(event.callId);
    uint64_t* field = it == m_callStore.liveCalls.end() ? nullptr : availabilityField(it->second, event.deviceType);
    if (!field) {
        SDK_LOG(Error, "operator ()") << "target call is not found";
        return std::nullopt;
    }
    if (*field == event.availabilityFlags)
        return std::nullopt;
    *field = event.availabilityFlags;
    return Notification{};
}

std::optional<Notification> StatusModel::apply(CallOpenChat event)
{
    SDK_TRACE("operator ()");
    SDK_LOG(Info, "operator ()") << "open call chat event received, callId = " << event.callId;
    auto it = m_callStore.liveCalls.find(event.callId);
    if (it == m_callStore.liveCalls.end()) {
        SDK_LOG(Error, "operator ()") << "target call is not found";
        return std::nullopt;
    }
    if (it->second.openChatSignal != SignalState::None)
        return std::nullopt;
    it->second.openChatSignal = SignalState::Requested;
    return Notification{};
}

std::optional<Notification> StatusModel::apply(CallOpenProfile event)
{
    SDK_TRACE("operator ()");
    SDK_LOG(Info, "operator ()") << "open user profile event received, callId = " << event.callId
                                 << ", userId = " << event.userId;
    auto it = m_callStore.liveCalls.find(event.callId);
    if (it == m_callStore.liveCalls.end()) {
        SDK_LOG(Error, "operator ()") << "target call is not found";
        return std::nullopt;
    }
    CallRecord& record = it->second;
    if (record.profileUserId && *record.profileUserId != event.userId)
        SDK_LOG(Warning, "operator ()") << "re-write a target profile to open: " << *record.profileUserId << " --> "
                                        << event.userId;
    record.profileUserId = std::move(event.userId);
    if (record.openProfileSignal != SignalState::None)
        return std::nullopt;
    record.openProfileSignal = SignalState::Requested;
    return Notification{};
}

std::optional<Notification> StatusModel::apply(MediaDeviceAdded event)
{
    SDK_TRACE("operator ()");
    SDK_LOG(Info, "operator ()") << "Media device added event received, device type = "
                                 << static_cast<int32_t>(event.deviceType) << ", device ID: " << event.device.id;
    std::vector<MediaDeviceInfo>* list = deviceList(event.deviceType);
    if (!list)
        return std::nullopt;
    for (const MediaDeviceInfo& device : *list)
        if (device.id == event.device.id)
            return std::nullopt;
    list->push_back(std::move(event.device));
    return Notification{};
}

std::optional<Notification> StatusModel::apply(MediaDeviceRemoved event)
{
    SDK_TRACE("operator ()");
    SDK_LOG(Info, "operator ()") << "Media device removed event received, device type = "
                                 << static_cast<int32_t>(event.deviceType) << ", device ID: " << event.deviceId;
    std::vector<MediaDeviceInfo>* list = deviceList(event.deviceType);
    if (!list)
        return std::nullopt;
    for (auto it = list->begin(); it != list->end(); ++it) {
        if (it->id == event.deviceId) {
            list->erase(it);
            return Notification{};
        }
    }
    return std::nullopt;
}

std::optional<Notification> StatusModel::apply(MediaDeviceState event)
{
    SDK_TRACE("operator ()");
    SDK_LOG(Info, "operator ()") << "Media device state event received, device type = "
                                 << static_cast<int32_t>(event.deviceType) << ", " << uint64_t(event.devices.size())
                                 << " ID(s)";
    std::vector<MediaDeviceInfo>* list = deviceList(event.deviceType);
    if (!list || *list == event.devices)
        return std::nullopt;
    *list = std::move(event.devices);
    return Notification{};
}

std::optional<Notification> StatusModel::apply(SpeakerVolumeUpdated event)
{
    SDK_TRACE("operator ()");
    SDK_LOG(Info, "operator ()") << "Speaker volume info event received with current value = "
                                 << event.volume.currVal;
    if (m_status.speakerVolume == event.volume)
        return std::nullopt;
    m_status.speakerVolume = event.volume;
    return Notification{};
}

std::optional<Notification> StatusModel::apply(DiagnosticsReportCompleted event)
{
    SDK_TRACE("operator ()");
    SDK_LOG(Info, "operator ()") << "Diagnostics report completed event received for reqId = " << event.reqId
                                 << ", resultCode = " << static_cast<int32_t>(event.resultCode);
    m_status.diagnosticsReportResult = DiagnosticsResult{std::move(event.reqId), event.resultCode, std::move(event.msg)};
    return Notification{};
}

std::optional<Notification> StatusModel::apply(CallOnHold event)
{
    SDK_TRACE("operator ()");
    auto it = m_callStore.liveCalls.find(event.callId);
    if (it == m_callStore.liveCalls.end()) {
        SDK_LOG(Error, "operator ()") << "call is not found, race condition";
        return std::nullopt;
    }
    if (it->second.phase == CallPhase::OnHold)
        return std::nullopt;
    it->second.phase = CallPhase::OnHold;
    it->second.holdByMe = event.byMe;
    return Notification{};
}

std::optional<Notification> StatusModel::apply(CallResumed event)
{
    SDK_TRACE("operator ()");
    auto it = m_callStore.liveCalls.find(event.callId);
    if (it == m_callStore.liveCalls.end()) {
        SDK_LOG(Error, "operator ()") << "call is not found, race condition";
        return std::nullopt;
    }
    if (it->second.phase == CallPhase::Connected)
        return std::nullopt;
    it->second.phase = CallPhase::Connected;
    it->second.holdByMe = false;
    return Notification{};
}

// ---- views ----

CallRecord* StatusModel::findLiveCall(const CallSubscriptionKey& subscription)
{
    std::string callId = subscription.callKey;
    if (!subscription.boundByCallId) {
        auto request = m_callStore.requestToCall.find(subscription.callKey);
        if (request == m_callStore.requestToCall.end())
            return nullptr;
        callId = request->second;
    }
    auto it = m_callStore.liveCalls.find(callId);
    return it == m_callStore.liveCalls.end() ? nullptr : &it->second;
}

CallRecord StatusModel::lookupOutcome(const std::string& reqId) const
{
    CallRecord view;
    auto it = m_callStore.outcomes.find(reqId);
    if (it == m_callStore.outcomes.end()) {
        view.phase = CallPhase::NotFound;
        return view;
    }
    const CallOutcome& outcome = it->second;
    view.errorCode = outcome.errorCode;
    if (outcome.endingSide || outcome.postCallAction || outcome.reportAsEnded) {
        view.phase = CallPhase::Ended;
        view.endingSide = outcome.endingSide;
        view.postCallAction = outcome.postCallAction;
    } else {
        view.phase = CallPhase::Failed;
    }
    return view;
}

CallRecord StatusModel::computeCallView(const CallSubscriptionKey& subscription) const
{
    const CallStore& store = m_callStore;
    CallRecord view;
    if (subscription.callKey.empty()) {
        view.phase = CallPhase::NotFound;
        return view;
    }
    const auto postmortemOr = [&](const std::string& reqId, CallPhase otherwise) {
        CallRecord result;
        if (auto it = store.postmortemFailures.find(reqId); it != store.postmortemFailures.end()) {
            result.phase = CallPhase::Postmortem;
            result.errorCode = it->second.errorCode;
        } else {
            result.phase = otherwise;
        }
        return result;
    };
    std::string callId;
    if (subscription.boundByCallId) {
        if (auto reqId = lookup(store.announcedCallToRequest, subscription.callKey))
            return postmortemOr(*reqId, CallPhase::SettingUp);
        callId = subscription.callKey;
    } else {
        auto it = store.requestToCall.find(subscription.callKey);
        if (it == store.requestToCall.end()) {
            if (store.postmortemFailures.count(subscription.callKey))
                return postmortemOr(subscription.callKey, CallPhase::NotFound);
            return lookupOutcome(subscription.callKey);
        }
        if (it->second.empty()) {
            view.phase = CallPhase::SettingUp;
            return view;
        }
        callId = it->second;
    }
    if (auto it = store.liveCalls.find(callId); it != store.liveCalls.end())
        return it->second;
    if (auto reqId = lookup(store.finishedCallToRequest, callId))
        return lookupOutcome(*reqId);
    view.phase = CallPhase::NotFound;
    return view;
}

// ---- message building ----

void StatusModel::fillStatusReport(wire::StatusReport& report) const
{
    report.set_healthy(m_status.healthy);
    report.set_internalparams(m_status.internalParams);
    for (const std::string& userId : m_status.userIds)
        report.add_userids()->set_id(userId);
    for (const std::string& callId : m_status.callIds)
        report.add_callids(callId);
    fillDevices(m_status.microphones, report.mutable_microphones(), report.mutable_microphones_v2());
    fillDevices(m_status.speakers, report.mutable_speakers(), report.mutable_speakers_v2());
    fillDevices(m_status.cameras, report.mutable_cameras(), report.mutable_cameras_v2());
    wire::VolumeInfo* volume = report.mutable_speakervolume();
    volume->set_minval(m_status.speakerVolume.minVal);
    volume->set_maxval(m_status.speakerVolume.maxVal);
    volume->set_currval(m_status.speakerVolume.currVal);
    volume->set_mute(m_status.speakerVolume.mute);
    if (m_status.diagnosticsReportResult) {
        const DiagnosticsResult& result = *m_status.diagnosticsReportResult;
        wire::DiagnosticsReportResult* out = report.mutable_diagnosticsreportresult();
        out->set_origreqid(result.origReqId);
        const int32_t code = static_cast<int32_t>(result.resultCode);
        out->set_resultcode(code >= 0 && code <= 3 ? wire::DiagnosticsReportError(code) : wire::DRE_GENERIC_ERROR);
        if (result.msg)
            out->set_msg(*result.msg);
    }
}

void StatusModel::fillStatusReportDelta(const CachedStatus& last, wire::StatusReport& report) const
{
    const CachedStatus& now = m_status;
    if (now.healthy != last.healthy)
        report.set_healthy(now.healthy);
    if (now.internalParams != last.internalParams)
        report.set_internalparams(now.internalParams);
    if (now.userIds != last.userIds) {
        if (now.userIds.empty())
            report.set_allusersloggedout(true);
        for (const std::string& userId : now.userIds)
            report.add_userids()->set_id(userId);
    }
    if (now.callIds != last.callIds) {
        if (now.callIds.empty())
            report.set_allcallsended(true);
        for (const std::string& callId : now.callIds)
            report.add_callids(callId);
    }
    if (now.microphones != last.microphones) {
        if (now.microphones.empty())
            report.set_allmicrophonesdisconnected(true);
        fillDevices(now.microphones, report.mutable_microphones(), report.mutable_microphones_v2());
    }
    if (now.speakers != last.speakers) {
        if (now.speakers.empty())
            report.set_allspeakersdisconnected(true);
        fillDevices(now.speakers, report.mutable_speakers(), report.mutable_speakers_v2());
    }
    if (now.cameras != last.cameras) {
        if (now.cameras.empty())
            report.set_allcamerasdisconnected(true);
        fillDevices(now.cameras, report.mutable_cameras(), report.mutable_cameras_v2());
    }
    if (now.speakerVolume != last.speakerVolume) {
        wire::VolumeInfo* volume = report.mutable_speakervolume();
        volume->set_minval(now.speakerVolume.minVal);
        volume->set_maxval(now.speakerVolume.maxVal);
        volume->set_currval(now.speakerVolume.currVal);
        volume->set_mute(now.speakerVolume.mute);
    }
    if (now.diagnosticsReportResult) {
        wire::StatusReport full;
        fillStatusReport(full);
        report.mutable_diagnosticsreportresult()->Swap(full.mutable_diagnosticsreportresult());
    }
}

void StatusModel::fillCallIdentifiers(const CallSubscriptionKey& subscription, CallPhase phase,
                                      wire::CallEvent& event) const
{
    const CallStore& store = m_callStore;
    const bool announcedPhase = phase == CallPhase::SettingUp || phase == CallPhase::Postmortem;
    const bool finishedPhase = phase == CallPhase::Ended || phase == CallPhase::Failed || phase == CallPhase::NotFound;
    if (subscription.boundByCallId) {
        event.mutable_hdr()->set_callid(subscription.callKey);
        std::optional<std::string> origReqId = lookup(store.callToRequest, subscription.callKey);
        if (!origReqId && announcedPhase)
            origReqId = lookup(store.announcedCallToRequest, subscription.callKey);
        if (!origReqId && finishedPhase)
            origReqId = lookup(store.finishedCallToRequest, subscription.callKey);
        if (origReqId)
            event.set_origreqid(*origReqId);
        return;
    }
    event.set_origreqid(subscription.callKey);
    std::optional<std::string> callId = lookup(store.requestToCall, subscription.callKey);
    if (callId && callId->empty())
        callId.reset();
    if (!callId && announcedPhase)
        callId = lookup(store.announcedRequestToCall, subscription.callKey);
    if (!callId && finishedPhase)
        callId = lookup(store.finishedRequestToCall, subscription.callKey);
    if (callId)
        event.mutable_hdr()->set_callid(*callId);
}

bool StatusModel::fillCallEvent(const CallSubscriptionKey& subscription, const CallRecord& record,
                                wire::CallEvent& event) const
{
    fillCallIdentifiers(subscription, record.phase, event);
    switch (record.phase) {
    case CallPhase::SettingUp:
        event.mutable_settingup();
        break;
    case CallPhase::Prepared:
    case CallPhase::WaitingHall:
    case CallPhase::Connected:
    case CallPhase::OnHold: {
        wire::CallState* state = event.mutable_state();
        wire::MediaState* media = state->mutable_media();
        media->set_micro_on(record.microOn);
        media->set_camera_on(record.cameraOn);
        media->set_screencast_on(record.screencastOn);
        state->set_sessionstate(wireSessionState(record.phase));
        state->set_accepted(record.accepted);
        state->set_link(record.link);
        fillTileInfo(record.tileListInfo, state->mutable_tilelistinfo());
        fillTileInfo(record.tileGridInfo, state->mutable_tilegridinfo());
        state->set_handstate(record.handState == 1 ? wire::HAND_UP : wire::HAND_DOWN);
        state->set_microavailabilityflags(record.microAvailabilityFlags);
        state->set_cameraavailabilityflags(record.cameraAvailabilityFlags);
        state->set_screencastavailabilityflags(record.screencastAvailabilityFlags);
        state->set_holdbyme(record.holdByMe);
        break;
    }
    case CallPhase::Postmortem: {
        wire::CallState* state = event.mutable_state();
        state->set_sessionstate(wire::POSTMORTEM);
        if (record.errorCode)
            state->set_errorcode(*record.errorCode);
        break;
    }
    case CallPhase::Ended: {
        wire::CallEnded* ended = event.mutable_ended();
        ended->set_byagent(record.endingSide && *record.endingSide == CallTerminationSide::Client);
        if (record.errorCode)
            ended->set_errorcode(*record.errorCode);
        if (record.postCallAction)
            ended->set_action(*record.postCallAction == PostCallAction::Redial ? wire::REDIAL : wire::OPEN_CHAT);
        break;
    }
    case CallPhase::Failed: {
        wire::CallFailed* failed = event.mutable_failed();
        if (record.errorCode)
            failed->set_errorcode(*record.errorCode);
        break;
    }
    case CallPhase::NotFound:
        event.mutable_notfound();
        break;
    }
    return !signalWaits(record);
}

bool StatusModel::fillCallEventDelta(const CallSubscriptionKey& subscription, CallRecord& record,
                                     wire::CallEvent& event) const
{
    if (!subscription.lastNotified || subscription.lastNotified->phase != record.phase)
        return fillCallEvent(subscription, record, event);
    const CallRecord& last = *subscription.lastNotified;
    if (isLiveDeltaPhase(record.phase)) {
        fillCallIdentifiers(subscription, record.phase, event);
        wire::CallState delta;
        if (record.microOn != last.microOn || record.cameraOn != last.cameraOn ||
            record.screencastOn != last.screencastOn) {
            wire::MediaState* media = delta.mutable_media();
            media->set_micro_on(record.microOn);
            media->set_camera_on(record.cameraOn);
            media->set_screencast_on(record.screencastOn);
        }
        if (record.accepted != last.accepted)
            delta.set_accepted(record.accepted);
        if (record.link != last.link)
            delta.set_link(record.link);
        if (record.tileListInfo != last.tileListInfo)
            fillTileInfo(record.tileListInfo, delta.mutable_tilelistinfo());
        if (record.tileGridInfo != last.tileGridInfo)
            fillTileInfo(record.tileGridInfo, delta.mutable_tilegridinfo());
        if (record.handState != last.handState)
            delta.set_handstate(record.handState == 1 ? wire::HAND_UP : wire::HAND_DOWN);
        if (record.microAvailabilityFlags != last.microAvailabilityFlags)
            delta.set_microavailabilityflags(record.microAvailabilityFlags);
        if (record.cameraAvailabilityFlags != last.cameraAvailabilityFlags)
            delta.set_cameraavailabilityflags(record.cameraAvailabilityFlags);
        if (record.screencastAvailabilityFlags != last.screencastAvailabilityFlags)
            delta.set_screencastavailabilityflags(record.screencastAvailabilityFlags);

        if (delta.ByteSizeLong() > 0) {
            event.mutable_state()->Swap(&delta);
        } else if (record.openChatSignal == SignalState::Requested) {
            event.mutable_openchat();
            record.openChatSignal = SignalState::Sent;
        } else if (record.openProfileSignal == SignalState::Requested) {
            event.mutable_openprofile()->mutable_userid()->set_id(record.profileUserId.value_or(std::string()));
            record.openProfileSignal = SignalState::Sent;
        } else {
            event.mutable_state();
        }
    }
    return !signalWaits(record);
}

void StatusModel::trimFinishedRequests()
{
    CallStore& store = m_callStore;
    while (store.finishedRequests.size() > kRememberedOutcomes - 1) {
        const std::string oldest = store.finishedRequests.front();
        if (auto it = store.finishedRequestToCall.find(oldest); it != store.finishedRequestToCall.end()) {
            store.finishedCallToRequest.erase(it->second);
            store.finishedRequestToCall.erase(it);
        }
        store.outcomes.erase(oldest);
        store.finishedRequests.pop_front();
    }
}

void StatusModel::logCacheSize() const
{
    const CallStore& s = m_callStore;
    SDK_LOG(Debug, "logCacheSize") << "cache size: " << uint64_t(s.requestToCall.size()) << ", "
                                   << uint64_t(s.callToRequest.size()) << ", "
                                   << uint64_t(s.announcedRequestToCall.size()) << ", "
                                   << uint64_t(s.announcedCallToRequest.size()) << ", "
                                   << uint64_t(s.liveCalls.size()) << ", " << uint64_t(s.postmortemFailures.size())
                                   << ", " << uint64_t(s.finishedRequests.size()) << ", "
                                   << uint64_t(s.finishedRequestToCall.size()) << ", "
                                   << uint64_t(s.finishedCallToRequest.size()) << ", "
                                   << uint64_t(s.outcomes.size());
}

} // namespace calls::sdk
