#pragma once
// What the signed-in user may do in a chat and with a message.

#include <QtCore/QString>

namespace Utils
{
    // "admin", "moder", "member" or "readonly", exactly.
    bool isChatMemberRole(const QString& role);
    // "thread", "channel", "group" or "dialog".
    QString chatTypeName(const QString& id);
    bool canShowReactionsList(const QString& chatId);
    bool canShowSmartreplies(const QString& chatId);
    // messageTime is the message's server time in seconds since the epoch; a limit of -1 is no
    // limit, 0 never.
    bool isWithinTimeLimit(qint64 messageTime, qint64 limit);
    bool isMessageDeletable(qint64 messageTime);
    bool isMessageEditable(qint64 messageTime);
}
