#pragma once

#include <optional>
#include <string>
#include <vector>

#include "callservice_sdk/sdk/types.h"

// The client's answers read from the data channel, handed to the host's subscriptions.
// reqId is the header's reqId, present whenever the received message had a header.
namespace calls::sdk {

struct CallTokenDataEvent {
    std::optional<std::string> reqId;
    std::string userId;
    std::string tokenHost;
    std::string tokenValue;
    std::optional<std::string> appKey;
    std::optional<SessionInfo> sessionInfo;
};

struct UsersInfoDataEvent {
    std::optional<std::string> reqId;
    std::vector<UserInfo> users;
};

struct UsersAvatarsDataEvent {
    std::optional<std::string> reqId;
    std::vector<UserAvatar> avatars;
};

struct ContactListPageDataEvent {
    std::optional<std::string> reqId;
    std::string sessionId;
    uint64_t pageToken = 0;
    bool lastPage = false;
    std::vector<UserInfo> users;
};

struct ContactListPageErrorDataEvent {
    std::optional<std::string> reqId;
    std::string sessionId;
    uint64_t pageToken = 0;
    int64_t errorCode = 0;
};

struct ContactListClosedDataEvent {
    std::optional<std::string> reqId;
    std::string sessionId;
    int64_t errorCode = 0;
};

} // namespace calls::sdk
