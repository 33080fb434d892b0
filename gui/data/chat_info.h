#pragma once

#include "gui/data/last_seen.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QMetaType>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVector>

#include <memory>

namespace core
{
    class coll_helper;
}

namespace Data
{
    struct ChatMemberInfo
    {
        QString aimId;
        QString role;
        LastSeen lastseen;
        QDateTime canRemoveTill;
        bool bot = false;
        bool isCreator = false;
    };

    // A group chat's or channel's profile, counters, the user's standing and its members.
    struct ChatInfo
    {
        QString aimId;
        QString name;
        QString location;
        QString about;
        QString rules;
        QString yourRole;
        QString owner;
        QString membersVersion;
        QString infoVersion;
        QString stamp;
        QString creator;
        QString defaultRole;
        QString inviter;
        int32_t createTime = -1;
        int32_t adminsCount = -1;
        int32_t membersCount = -1;
        int32_t friendsCount = -1;
        int32_t blockedCount = -1;
        int32_t pendingCount = -1;
        int32_t yourInvitesCount = -1;
        bool youBlocked = false;
        bool youPending = false;
        bool isPublic = false;
        bool joinModeration = false;
        bool threadsEnabled = false;
        bool isLive = false;
        bool isControlled = false;
        bool youMember = false;
        bool trustRequired = false;
        bool threadsAutoSubscribe = false;
        bool threadsAutoSubscribeWithExisting = false;
        bool systemMessagesAdminOnlyDisabled = false;
        QString messagesViewsCountEnabled = QStringLiteral("all");
        QString messagesViewersListEnabled = QStringLiteral("all");
        QString messagesCsvDownloadEnabled = QStringLiteral("admins");
        QVector<ChatMemberInfo> members;

        bool isReadonly() const { return yourRole == u"readonly"; }
    };
    using ChatInfoSptr = std::shared_ptr<ChatInfo>;

    struct ChatMembersPage
    {
        QString aimId;
        QString cursor;
        QVector<ChatMemberInfo> members;
    };

    struct ChatContacts
    {
        QString aimId;
        QString cursor;
        QStringList members;
    };

    struct ChatsHome
    {
        QList<ChatInfo> chats;
        QString newTag;
        bool needRestart = false;
        bool finished = false;
    };

    ChatInfo unserializeChatInfo(const core::coll_helper& collection);
    QVector<ChatMemberInfo> unserializeChatMembers(const core::coll_helper& collection, const QString& creator);
    ChatMembersPage unserializeChatMembersPage(const core::coll_helper& collection);
    ChatContacts unserializeChatContacts(const core::coll_helper& collection);
    ChatsHome unserializeChatsHome(const core::coll_helper& collection);

    bool isChatAdmin(const ChatInfoSptr& info);
    bool isChatAdminOrModer(const ChatInfoSptr& info);
    bool isChatModer(const ChatInfoSptr& info);
    bool isChatMember(const ChatInfoSptr& info);
    bool isChatControlled(const ChatInfoSptr& info);
    bool isDefaultRoleReadonly(const ChatInfoSptr& info);
}

Q_DECLARE_METATYPE(Data::ChatInfo)
Q_DECLARE_METATYPE(Data::ChatInfoSptr)
Q_DECLARE_METATYPE(Data::ChatMembersPage)
Q_DECLARE_METATYPE(Data::ChatContacts)
Q_DECLARE_METATYPE(Data::ChatsHome)
