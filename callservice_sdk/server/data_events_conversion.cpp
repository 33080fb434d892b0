#include "callservice_sdk/server/data_events_conversion.h"

#include "callservice_sdk/runtime/log_line.h"

namespace calls::sdk {
namespace {

std::vector<CasedName> toCasedNames(const google::protobuf::RepeatedPtrField<wire::CasedName>& names)
{
    std::vector<CasedName> result;
    for (const wire::CasedName& name : names) {
        if (name.name().empty())
            continue;
        const int grammCase = name.case_();
        result.push_back(CasedName{grammCase >= 1 && grammCase <= 5 ? GrammCase(grammCase) : GrammCase::Nominative,
                                   name.name()});
    }
    return result;
}

} // namespace

bool check(const wire::CallToken& token)
{
    const char* reason = nullptr;
    if (!token.has_userid())
        reason = "call token owner is not provided";
    else if (token.tokenhost().empty())
        reason = "call token host is not provided";
    else if (token.tokenvalue().empty())
        reason = "call token is empty";
    else if (token.has_sessioninfo() && token.sessioninfo().key().empty())
        reason = "bad session info is received";
    if (reason)
        SDK_LOG(Error, "check") << reason;
    return reason == nullptr;
}

bool check(const wire::UserAvatar& avatar)
{
    const char* reason = nullptr;
    const wire::AvatarInfo& info = avatar.avatarinfo();
    if (!avatar.has_userid() || avatar.userid().id().empty())
        reason = "no user ID provided for an avatar";
    else if (info.has_raw() && info.raw().image().empty())
        reason = "bad raw image provided for an avatar";
    else if (info.has_raw() && !info.has_link())
        reason = nullptr;
    else if (!info.has_raw() && !info.has_link())
        reason = "no actual avatar provided";
    else if (info.has_link() && info.link().empty())
        reason = "bad link provided for an avatar";
    if (reason)
        SDK_LOG(Error, "check") << reason;
    return reason == nullptr;
}

bool check(const wire::UserInfo& info)
{
    if (!info.has_userid() || info.userid().id().empty()) {
        SDK_LOG(Error, "check") << "no user ID provided in the user info";
        return false;
    }
    return true;
}

AvatarInfo toAvatarInfo(const wire::AvatarInfo& info)
{
    AvatarInfo result;
    result.size = info.size();
    if (info.has_link())
        result.link = info.link();
    if (info.has_raw() && !info.raw().image().empty())
        result.raw = std::vector<uint8_t>(info.raw().image().begin(), info.raw().image().end());
    return result;
}

UserInfo toUserInfo(const wire::UserInfo& info)
{
    UserInfo result;
    result.userId = info.userid().id();
    result.firstNames = toCasedNames(info.firstnames());
    result.lastNames = toCasedNames(info.lastnames());
    if (info.has_gender()) {
        const int gender = info.gender();
        result.gender = gender == 1 || gender == 2 ? Gender(gender) : Gender::Unknown;
    }
    result.callCapability = info.callcapability();
    for (const wire::AvatarInfo& avatar : info.avatars())
        result.avatars.push_back(toAvatarInfo(avatar));
    if (info.has_lastonline())
        result.lastOnline = info.lastonline();
    if (info.has_pinned())
        result.pinned = info.pinned();
    if (info.has_favorite())
        result.favorite = info.favorite();
    if (info.has_membersnum())
        result.membersNum = info.membersnum();
    if (info.has_productspecificdata())
        result.productSpecificData = info.productspecificdata();
    return result;
}

UserAvatar toUserAvatar(const wire::UserAvatar& avatar)
{
    return UserAvatar{avatar.userid().id(), toAvatarInfo(avatar.avatarinfo())};
}

CallTokenDataEvent toCallTokenDataEvent(std::optional<std::string> reqId, const wire::CallToken& token)
{
    CallTokenDataEvent event;
    event.reqId = std::move(reqId);
    event.userId = token.userid().id();
    event.tokenHost = token.tokenhost();
    event.tokenValue = token.tokenvalue();
    if (token.has_appkey())
        event.appKey = token.appkey();
    if (token.has_sessioninfo())
        event.sessionInfo = SessionInfo{token.sessioninfo().key(), token.sessioninfo().uid()};
    return event;
}

} // namespace calls::sdk
