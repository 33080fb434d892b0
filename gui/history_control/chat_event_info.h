#pragma once

#include <QtCore/QString>

#include <memory>

namespace core
{
    class coll_helper;
}

namespace HistoryControl
{
    class ChatEventInfo;
    using ChatEventInfoSptr = std::shared_ptr<ChatEventInfo>;

    // A service message of a chat: what happened, by whom, in which chat.
    class ChatEventInfo
    {
    public:
        static ChatEventInfoSptr make(const core::coll_helper& info, bool isOutgoing, const QString& myAimid, const QString& aimId);

        const QString& eventType() const { return type_; }
        const QString& senderAimId() const { return sender_; }
        bool isOutgoing() const { return isOutgoing_; }
        // The event's display text, made on first request.
        const QString& formatEventText() const;

    private:
        QString type_;
        QString sender_;
        QString myAimId_;
        QString chatAimId_;
        bool isOutgoing_ = false;
        mutable QString text_;
        mutable bool textMade_ = false;
    };
}
