#pragma once

#include <QString>

namespace Utils
{
    // The domain suffix of group-chat ids, and the placeholder id that call avatars use.
    inline constexpr char16_t chat_domain_suffix[] = u"@chat.sendrik";
    inline constexpr char16_t default_call_avatar_id[] = u"~default_call_avatar_id~";

    // Whether an id names a group chat: it ends with the chat-domain suffix (case-sensitive) or
    // it is the call-avatar placeholder.
    bool isChat(const QString& id);
}
