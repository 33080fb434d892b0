#pragma once

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QStringList>

namespace Logic
{
    // The contact list as the channel handlers see it: who is in it and who is muted.
    class ContactListModel : public QObject
    {
        Q_OBJECT

    Q_SIGNALS:
        void muteChanged(const QString& aimid, bool isMuted);
        void contactRemoved(const QString& aimid);

    public:
        void addContact(const QString& id, bool muted = false, bool channel = false);
        bool contains(const QString& id) const { return !id.isEmpty() && muted_.contains(id); }
        bool isMuted(const QString& id) const { return muted_.value(id, false); }
        bool isChannel(const QString& id) const { return channels_.contains(id); }
        void setContactMuted(const QString& id, bool muted);
        // Removes the ids without a removal signal for each.
        void removeContactsFromModel(const QStringList& ids);

    private:
        QHash<QString, bool> muted_;
        QSet<QString> channels_;
    };

    ContactListModel* getContactListModel();
    void resetContactListModel();

    // The ignored members, replaced as a whole.
    class IgnoreMembersModel : public QObject
    {
        Q_OBJECT

    Q_SIGNALS:
        void changed();

    public:
        void setItems(const QStringList& ids);
        const QStringList& items() const { return items_; }

    private:
        QStringList items_;
    };

    IgnoreMembersModel* getIgnoreModel();
    void updateIgnoredModel(const QStringList& ids);
}
