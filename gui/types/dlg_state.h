#pragma once

#include "gui/types/message.h"

#include <QtCore/QMetaType>
#include <QtCore/QString>

namespace Data
{
    // One dialog as the chat list shows it.
    class DlgState
    {
    public:
        QString aimid;
        int64_t unreadCount = 0;
        int64_t lastReadMention = -1;
        int64_t lastMsgId = -1;
        int64_t yoursLastRead = -1;
        int64_t theirsLastRead = -1;
        int64_t theirsLastDelivered = -1;
        int64_t delUpTo = -1;
        int32_t time = -1;
        int32_t serverTime = -1;
        int32_t unreadMentionsCount = 0;
        bool outgoing = false;
        bool chat = false;
        bool visible = true;
        bool official = false;
        bool attention = false;
        bool hasMentionMe = false;
        bool noRecentsUpdate = false;
        bool hasReactionIndicators = false;
        bool suspicious = false;
        bool stranger = false;
        QString senderAimId;
        QString senderNick;
        QString friendly;
        QString infoVersion;
        QString membersVersion;
        MessageBuddySptr lastMessage;
        MessageBuddies pinnedMessages;
        Draft draft;
        QString draftText;

        bool operator==(const DlgState& other) const { return aimid == other.aimid; }
    };

    DlgState unserializeDlgState(const core::coll_helper& collection, const QString& myAimId);
}

Q_DECLARE_METATYPE(Data::DlgState)
