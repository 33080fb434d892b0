#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "callservice_sdk/runtime/internal_events.h"
#include "ulo-call-service.pb.h"

namespace calls::sdk {

namespace wire = com::ulo::calls::sdk::v1;

struct DiagnosticsResult {
    std::string origReqId;
    DiagnosticsReportError resultCode = DiagnosticsReportError::Ok;
    std::optional<std::string> msg;
    bool operator==(const DiagnosticsResult&) const = default;
};

// What the host has reported about the service; every StatusReport is built from it.
struct CachedStatus {
    bool healthy = false;
    std::string internalParams;
    std::unordered_set<std::string> userIds;
    std::unordered_set<std::string> callIds;
    std::vector<MediaDeviceInfo> microphones;
    std::vector<MediaDeviceInfo> speakers;
    std::vector<MediaDeviceInfo> cameras;
    VolumeInfo speakerVolume;
    std::optional<DiagnosticsResult> diagnosticsReportResult;
    bool operator==(const CachedStatus&) const = default;
};

enum class CallPhase : int32_t {
    SettingUp = 0,
    Prepared = 1,
    WaitingHall = 2,
    Connected = 3,
    OnHold = 4,
    Postmortem = 5,
    Ended = 6,
    Failed = 7,
    NotFound = 8,
};

enum class SignalState : int32_t { None = 0, Requested = 1, Sent = 2 };

struct CallOutcome {
    std::optional<int64_t> errorCode;
    std::optional<CallTerminationSide> endingSide;
    std::optional<PostCallAction> postCallAction;
    bool reportAsEnded = false;
};

// A live call, a subscriber's computed view of a call, or what a subscriber was last sent.
struct CallRecord {
    CallPhase phase = CallPhase::SettingUp;
    std::optional<int64_t> errorCode;
    std::optional<CallTerminationSide> endingSide;
    std::optional<PostCallAction> postCallAction;
    std::string link;
    TileGroupInfo tileListInfo;
    TileGroupInfo tileGridInfo;
    uint64_t microAvailabilityFlags = 0;
    uint64_t cameraAvailabilityFlags = 0;
    uint64_t screencastAvailabilityFlags = 0;
    uint8_t handState = 0;
    bool microOn = false;
    bool cameraOn = false;
    bool screencastOn = false;
    bool accepted = false;
    bool holdByMe = false;
    SignalState openChatSignal = SignalState::None;
    SignalState openProfileSignal = SignalState::None;
    std::optional<std::string> profileUserId;
};

// Whether two records differ in anything a client is shown (signals are not compared).
bool differs(const CallRecord& a, const CallRecord& b);

struct CallStore {
    std::unordered_map<std::string, std::string> requestToCall;
    std::unordered_map<std::string, std::string> callToRequest;
    std::unordered_map<std::string, std::string> announcedRequestToCall;
    std::unordered_map<std::string, std::string> announcedCallToRequest;
    std::unordered_map<std::string, CallRecord> liveCalls;
    std::unordered_map<std::string, CallOutcome> postmortemFailures;
    std::deque<std::string> finishedRequests;
    std::unordered_map<std::string, std::string> finishedRequestToCall;
    std::unordered_map<std::string, std::string> finishedCallToRequest;
    std::unordered_map<std::string, CallOutcome> outcomes;
};

// How a call subscriber names its call, and what it was last sent.
struct CallSubscriptionKey {
    bool boundByCallId = false;
    std::string callKey;
    std::optional<CallRecord> lastNotified;
};

// A change that status or call subscribers must be offered, with the request id it carries.
struct Notification {
    std::optional<std::string> reqId;
};

// The status handler's cached state: the host's reports change it, subscribers read it.
// Runs on the status processor's thread only.
class StatusModel {
public:
    CachedStatus& status() { return m_status; }
    const CachedStatus& status() const { return m_status; }
    CallStore& callStore() { return m_callStore; }

    // Reports of the host; each returns the notification to send, if anything changed.
    std::optional<Notification> apply(HealthEvent event);
    std::optional<Notification> apply(InternalParamsEvent event);
    std::optional<Notification> apply(UserLoggedIn event);
    std::optional<Notification> apply(UserLoggedOut event);
    std::optional<Notification> apply(CallRequested event);
    std::optional<Notification> apply(CallDropped event);
    std::optional<Notification> apply(CallDroppedWithPostmortem event);
    std::optional<Notification> apply(CallStarted event);
    std::optional<Notification> apply(CallSessionStateChanged event);
    std::optional<Notification> apply(CallAccepted event);
    std::optional<Notification> apply(CallJoinLinkChanged event);
    std::optional<Notification> apply(CallTileGroupChanged event);
    std::optional<Notification> apply(CallHandStateChanged event);
    std::optional<Notification> apply(CallFinished event);
    std::optional<Notification> apply(CallFinishedWithPostmortem event);
    std::optional<Notification> apply(CallPostmortemCompleted event);
    std::optional<Notification> apply(CallMediaStateChanged event);
    std::optional<Notification> apply(CallMediaAvailabilityChanged event);
    std::optional<Notification> apply(CallOpenChat event);
    std::optional<Notification> apply(CallOpenProfile event);
    std::optional<Notification> apply(MediaDeviceAdded event);
    std::optional<Notification> apply(MediaDeviceRemoved event);
    std::optional<Notification> apply(MediaDeviceState event);
    std::optional<Notification> apply(SpeakerVolumeUpdated event);
    std::optional<Notification> apply(DiagnosticsReportCompleted event);
    std::optional<Notification> apply(CallOnHold event);
    std::optional<Notification> apply(CallResumed event);

    CallRecord* findLiveCall(const CallSubscriptionKey& subscription);
    CallRecord computeCallView(const CallSubscriptionKey& subscription) const;
    CallRecord lookupOutcome(const std::string& reqId) const;

    void fillStatusReport(wire::StatusReport& report) const;
    void fillStatusReportDelta(const CachedStatus& lastNotified, wire::StatusReport& report) const;
    void fillCallIdentifiers(const CallSubscriptionKey& subscription, CallPhase phase, wire::CallEvent& event) const;
    bool fillCallEvent(const CallSubscriptionKey& subscription, const CallRecord& record, wire::CallEvent& event) const;
    bool fillCallEventDelta(const CallSubscriptionKey& subscription, CallRecord& record, wire::CallEvent& event) const;

    void trimFinishedRequests();
    void logCacheSize() const;

private:
    std::vector<MediaDeviceInfo>* deviceList(MediaDeviceType type);
    void forgetAnnouncedRequest(const std::string& reqId);
    void rememberFinished(const std::string& reqId);

    CachedStatus m_status;
    CallStore m_callStore;
};

} // namespace calls::sdk
