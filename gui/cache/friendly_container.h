#pragma once

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QString>

namespace Logic
{
    // Display names and nicks by id.
    class FriendlyContainer : public QObject
    {
        Q_OBJECT

    Q_SIGNALS:
        void friendlyChanged(const QString& _aimid, const QString& _friendly);

    public:
        void updateFriendly(const QString& id, const QString& name, const QString& nick);
        QString getFriendly(const QString& id) const;
        QString getNick(const QString& id) const;
        // Asks the core for the contact's names ("idinfo/get") while only the id is known.
        void requestIfUnknown(const QString& id);

    private:
        struct Entry
        {
            QString name;
            QString nick;
        };
        QHash<QString, Entry> entries_;
    };

    FriendlyContainer* getFriendlyContainer();
    void resetFriendlyContainer();
}
