#pragma once

#include "callservice_sdk/sdk/data_events.h"
#include "ulo-call-service.pb.h"

// Checks of the client's answers on the data channel and their conversion into SDK records.
namespace calls::sdk {

namespace wire = com::ulo::calls::sdk::v1;

// Each check logs the reason when it refuses.
bool check(const wire::CallToken& token);
bool check(const wire::UserAvatar& avatar);
bool check(const wire::UserInfo& info);

UserInfo toUserInfo(const wire::UserInfo& info);
AvatarInfo toAvatarInfo(const wire::AvatarInfo& info);
UserAvatar toUserAvatar(const wire::UserAvatar& avatar);
CallTokenDataEvent toCallTokenDataEvent(std::optional<std::string> reqId, const wire::CallToken& token);

} // namespace calls::sdk
