#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace calls::sdk {

enum class MediaDeviceType : int32_t { Microphone = 0, Screencast = 1, Speaker = 2, Camera = 3 };

// The host's session state; 3 is the post-call phase, unknown values count as a live call.
enum class CallSessionState : int32_t { Prepared = 0, WaitingHall = 1, MainCall = 2, Postmortem = 3 };

// 0: the local user ended the call; any other value: another side did.
enum class CallTerminationSide : int32_t { Client = 0, Server = 1 };

enum class HandState : uint8_t { Down = 0, Up = 1 };

enum class PostCallAction : int32_t { Redial = 0, OpenChat = 1 };

enum class DiagnosticsReportError : int32_t {
    Ok = 0,
    Busy = 1,
    ReportTooBig = 2,
    ReportEmpty = 3,
    GenericError = 4,
};

enum class DiagnosticsReportType : uint8_t { Unknown = 0 };

enum class Direction : int32_t { Forward = 0, Backward = 1 };

enum class TranscriptionMode : int32_t { Disabled = 0, Audio = 1, Video = 2 };

enum class TokenType : int32_t { AccessToken = 0, CallToken = 1 };

enum class WindowAction : int32_t { Hide = 0, Show = 1, Minimize = 2, Fullscreenize = 3 };

enum class IncomingCallAction : int32_t { Prepare = 0, IndicateBusy = 1, Reject = 2, Accept = 3 };

enum class GrammCase : int32_t {
    Nominative = 0,
    Genitive = 1,
    Dative = 2,
    Accusative = 3,
    Instrumental = 4,
    Ablative = 5,
};

enum class Gender : int32_t { Unknown = 0, Male = 1, Female = 2 };

struct MediaDeviceInfo {
    std::string id;
    std::string name;
    bool isEjected = false;
    bool isPreferred = false;
    bool operator==(const MediaDeviceInfo&) const = default;
};

struct VolumeInfo {
    uint32_t minVal = 0;
    uint32_t maxVal = 0;
    uint32_t currVal = 0;
    bool mute = false;
    bool operator==(const VolumeInfo&) const = default;
};

struct TileGroupInfo {
    uint32_t pageCount = 0;
    uint32_t currPageIdx = 0;
    bool operator==(const TileGroupInfo&) const = default;
};

// Values in the protocol's numbering: quality 0 bad, 1 good; link status 0 down, 1 up.
struct NetworkQualityReport {
    std::optional<int32_t> quality;
    std::optional<int32_t> linkStatus;
};

struct SessionInfo {
    std::string key;
    int64_t uid = 0;
    bool operator==(const SessionInfo&) const = default;
};

// A call named by its call id (isCallId) or by the id of the request that started it.
struct CallKey {
    std::string id;
    bool isCallId = false;
    bool operator==(const CallKey&) const = default;
};

struct Token {
    std::string value;
    TokenType type = TokenType::AccessToken;
};

struct FastCallSetupInfo {
    std::string conversationId;
    std::optional<std::string> joinLink;
    std::string internalCallerParams;
};

struct FastCallErrorInfo {
    int64_t errorCode = 0;
    std::string targetId;
    std::string targetDescription;
};

struct CasedName {
    GrammCase grammCase = GrammCase::Nominative;
    std::string name;
};

struct AvatarInfo {
    uint64_t size = 0;
    std::optional<std::string> link;
    std::optional<std::vector<uint8_t>> raw;
};

struct UserInfo {
    std::string userId;
    std::vector<CasedName> firstNames;
    std::vector<CasedName> lastNames;
    std::optional<Gender> gender;
    bool callCapability = false;
    std::vector<AvatarInfo> avatars;
    std::optional<int64_t> lastOnline;
    std::optional<bool> pinned;
    std::optional<bool> favorite;
    std::optional<uint64_t> membersNum;
    std::optional<std::string> productSpecificData;
};

struct UserAvatar {
    std::string userId;
    AvatarInfo avatar;
};

} // namespace calls::sdk
