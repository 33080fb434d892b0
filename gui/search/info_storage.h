#pragma once

#include <QtCore/QObject>
#include <QtCore/QSet>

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

    private:
        QSet<QString> bots_;
        QSet<QString> deleted_;
    };
}
