#pragma once

#include <QtCore/QString>

namespace core
{
    class coll_helper;
}

namespace Data
{
    // What a chat-info reply ("chats/info/get") tells about a chat and the user in it.
    struct ChatInfo
    {
        QString aimId;
        QString stamp;
        QString name;
        QString yourRole;
        bool youBlocked = false;
        bool youPending = false;
        bool isPublic = false;
        bool joinModeration = false;
        bool isChannel = false;
    };

    ChatInfo unserializeChatInfo(const core::coll_helper& helper);
}
