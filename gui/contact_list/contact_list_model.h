#pragma once

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QStringList>

#include "gui/types/contact.h"

#include <memory>

namespace Logic
{
    // The contact list as the channel handlers see it: who is in it and who is muted.
    class ContactListModel : public QObject
    {
        Q_OBJECT

    Q_SIGNALS:
        void muteChanged(const QString& aimid, bool isMuted);
        void contactRemoved(const QString& aimid);
        // Something shown in the contact's row changed (its presence, for one).
        void contactChanged(const QString& aimid);
        // The current chat changed; an empty id means none.
        void select(const QString& aimid, qint64 messageId, bool select, bool extraFlag);
        void liveChatJoinRequested(const QString& stamp, bool join);

    public:
        void addContact(const QString& id, bool muted = false, bool channel = false);
        bool contains(const QString& id) const { return !id.isEmpty() && muted_.contains(id); }
        bool hasContact(const QString& id) const { return contains(id); }
        // The number of contacts the list shows.
        int contactsCount() const { return int(muted_.size()); }
        QStringList contactIds() const { return muted_.keys(); }
        bool isMuted(const QString& id) const { return muted_.value(id, false); }
        bool isChannel(const QString& id) const { return channels_.contains(id); }
        void setContactMuted(const QString& id, bool muted);
        // A contact list or a diff from the core: contacts are added with their flags, those
        // removed or deleted leave.
        void contactList(const std::shared_ptr<Data::ContactList>& list, const QString& type);
        // Removes the ids without a removal signal for each.
        void removeContactsFromModel(const QStringList& ids);

        // The chat that the chat area shows; setting it opens the chat.
        void setCurrent(const QString& id, qint64 messageId, bool select, bool extraFlag);
        // Opens a public chat by its nick, joining it when asked.
        void joinLiveChat(const QString& stamp, bool join);
        const QString& selectedContact() const noexcept { return current_; }
        // Threads are chats of their own whose parent is a chat of the list.
        void addThread(const QString& threadId, const QString& parentChat) { threads_.insert(threadId, parentChat); }
        bool isThread(const QString& id) const { return threads_.contains(id); }
        QString getThreadParentChat(const QString& threadId) const { return threads_.value(threadId); }
        // The user's role in a chat ("admin", "moder", "member", "readonly", "notamember",
        // "pending"); empty when unknown.
        void setYourRole(const QString& id, const QString& role) { roles_.insert(id, role); }
        QString getYourRole(const QString& id) const { return roles_.value(id); }
        // The user cannot write in the chat.
        bool isReadonly(const QString& id) const;
        void setChannel(const QString& id, bool channel);
        // Public chats anybody may find and read.
        void setPublic(const QString& id, bool isPublic) { if (isPublic) public_.insert(id); else public_.remove(id); }
        bool isPublic(const QString& id) const { return public_.contains(id); }
        // The chat's unread messages and whether a mention is among them.
        void setUnreads(const QString& id, int count, bool hasMention) { unreads_.insert(id, {count, hasMention}); }
        int getUnreadCount(const QString& id) const { return unreads_.value(id).first; }
        bool hasUnreadMentions(const QString& id) const { return unreads_.value(id).second; }

    private:
        QHash<QString, bool> muted_;
        QHash<QString, QString> threads_;
        QHash<QString, QString> roles_;
        QSet<QString> channels_;
        QSet<QString> public_;
        QHash<QString, std::pair<int, bool>> unreads_;
        QString current_;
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
