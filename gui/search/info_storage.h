#pragma once

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QSet>

#include "gui/data/chat_info.h"

#include <optional>

namespace Logic
{
    // Per-contact information the dispatcher learns along the way: here the known bots.
    class InfoStorage : public QObject
    {
        Q_OBJECT

    Q_SIGNALS:
        void newBotKnown(const QString& aimId);

    public:
        explicit InfoStorage(QObject* parent) : QObject(parent) {}

        void addBot(const QString& id)
        {
            if (bots_.contains(id))
                return;
            bots_.insert(id);
            Q_EMIT newBotKnown(id);
        }
        bool isBot(const QString& id) const { return bots_.contains(id); }
        bool isKnownBot(const QString& id) const { return bots_.contains(id); }

        // Contacts the core reported as deleted.
        void setContactDeleted(const QString& id, bool deleted)
        {
            if (deleted)
                deleted_.insert(id);
            else
                deleted_.remove(id);
        }
        bool isContactDeleted(const QString& id) const { return deleted_.contains(id); }

        // Chat information as the core last reported it, found by id or by nick.
        void updateChatInfo(const Data::ChatInfo& info)
        {
            if (info.aimId.isEmpty())
                return;
            chats_.insert(info.aimId, info);
            if (!info.stamp.isEmpty())
                stamps_.insert(info.stamp, info.aimId);
        }
        std::optional<Data::ChatInfo> getChatInfo(const QString& id) const
        {
            const auto it = chats_.constFind(id);
            return it == chats_.cend() ? std::nullopt : std::optional<Data::ChatInfo>(*it);
        }
        QString aimIdByStamp(const QString& stamp) const { return stamp.isEmpty() ? QString() : stamps_.value(stamp); }
        // The storage's own mark that the user is blocked in the chat.
        void setYouBlocked(const QString& id, bool blocked)
        {
            if (blocked)
                blocked_.insert(id);
            else
                blocked_.remove(id);
        }
        bool isYouBlocked(const QString& id) const { return blocked_.contains(id); }

    private:
        QSet<QString> bots_;
        QSet<QString> deleted_;
        QHash<QString, Data::ChatInfo> chats_;
        QHash<QString, QString> stamps_;
        QSet<QString> blocked_;
    };
}
