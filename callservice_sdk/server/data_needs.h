#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>

#include "callservice_sdk/sdk/types.h"

namespace calls::sdk {

enum class NeedStatus : int32_t { None = 0, Scheduled = 1, Sent = 2 };

struct CallTokenNeed {
    std::string userId;
    bool mayUseCachedSession = true;
    NeedStatus status = NeedStatus::None;
};

struct PartiesNeed {
    std::set<std::string> toRequest;
    std::set<std::string> requested;
};

struct ContactListNeed {
    std::string userId;
    std::string sessionId;
    uint64_t pageSize = 0;
    std::optional<std::string> searchFilter;
    uint64_t pageToken = 0;
    bool sessionOpen = false;
    Direction direction = Direction::Forward;
    NeedStatus status = NeedStatus::None;
};

struct AddPartiesNeed {
    std::string callId;
    std::string link;
    std::set<std::string> userIds;
};

struct NetworkQualityNeed {
    std::string callId;
    std::optional<int32_t> quality;
    std::optional<int32_t> linkStatus;
};

// A one-shot need keyed by a call or target id.
struct KeyedNeed {
    std::string id;
    NeedStatus status = NeedStatus::None;
};

struct StoreSessionNeed {
    std::string userId;
    std::string sessionKey;
    int64_t sessionUid = -1;
    NeedStatus status = NeedStatus::None;
};

struct AvatarsNeed {
    uint64_t size = 0;
    std::set<std::string> toRequest;
    std::set<std::string> requested;
};

struct StartRecordingNeed {
    std::string requestId;
    std::string callId;
    std::optional<std::string> recordingName;
    std::optional<TranscriptionMode> transcription;
    NeedStatus status = NeedStatus::None;
};

struct RecordStateChange {
    std::string requestId;
    std::string callId;
    bool recording = false;
    std::optional<std::string> ownerId;
};

// What the host still needs from the client; merged as needs arrive, drained one request per
// write on the data channel.
struct DataNeeds {
    CallTokenNeed callToken;
    PartiesNeed partiesInfo;
    ContactListNeed contactList;
    AddPartiesNeed addParties;
    NetworkQualityNeed networkQuality;
    KeyedNeed callLink;
    KeyedNeed openChat;
    StoreSessionNeed storeSession;
    AvatarsNeed partiesAvatars;
    StartRecordingNeed startRecording;
    std::optional<std::string> requestId;
    std::deque<std::shared_ptr<RecordStateChange>> recordStateChanges;

    bool hasPending() const
    {
        return callToken.status == NeedStatus::Scheduled || !partiesInfo.toRequest.empty() ||
               contactList.status == NeedStatus::Scheduled || callLink.status == NeedStatus::Scheduled ||
               !addParties.userIds.empty() || startRecording.status == NeedStatus::Scheduled ||
               !recordStateChanges.empty() || openChat.status == NeedStatus::Scheduled ||
               !partiesAvatars.toRequest.empty() || networkQuality.quality || networkQuality.linkStatus ||
               storeSession.status == NeedStatus::Scheduled;
    }

    std::optional<std::string> takeRequestId()
    {
        std::optional<std::string> id = std::move(requestId);
        requestId.reset();
        return id;
    }
};

// The part of the needs that one written request carries.
struct SentPartyIds {
    std::set<std::string> ids;
};
struct SentAvatarIds {
    std::set<std::string> ids;
};
struct SentAddParties {
    std::string callId;
    std::set<std::string> ids;
};
struct SentCallLink {
    std::string callId;
};
struct SentOpenChat {
    std::string targetId;
};
struct SentStartRecording {
    std::string callId;
};
using SentNeed = std::variant<CallTokenNeed, SentPartyIds, ContactListNeed, SentCallLink, SentAddParties,
                              SentStartRecording, std::shared_ptr<RecordStateChange>, SentOpenChat, SentAvatarIds,
                              NetworkQualityNeed, StoreSessionNeed>;

} // namespace calls::sdk
