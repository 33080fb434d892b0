#pragma once

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QStringList>

#include "gui/search/custom_abstract_list_model.h"
#include "gui/types/contact.h"

#include <memory>
#include <vector>

namespace Data
{
    struct ChatInfo;
}

namespace Logic
{
    // One row of the contact list: a shared contact (or contact group) record and what the
    // list knows about the user in that chat.
    class ContactItem
    {
    public:
        explicit ContactItem(std::shared_ptr<Data::Contact> contact);

        const std::shared_ptr<Data::Contact>& getContact() const noexcept { return contact_; }
        Data::Contact* get() const noexcept { return contact_.get(); }

        bool isVisible() const noexcept { return visible_; }
        void setVisible(bool visible) noexcept { visible_ = visible; }
        const QString& getRole() const noexcept { return role_; }
        void setRole(const QString& role) { role_ = role; }
        const QString& getDefaultRole() const noexcept { return defaultRole_; }
        void setDefaultRole(const QString& role) { defaultRole_ = role; }
        const QString& getStamp() const noexcept { return stamp_; }
        void setStamp(const QString& stamp) { stamp_ = stamp; }

        QString getAimId() const { return contact_ ? contact_->aimId : QString(); }
        int getOutgoingMsgCount() const { return contact_ ? contact_->outgoingCount : 0; }
        void setOutgoingMsgCount(int count) { if (contact_) contact_->outgoingCount = count; }
        bool isChat() const { return contact_ && contact_->isChat; }
        bool isMuted() const { return contact_ && contact_->mute; }
        bool isCounterEnabled() const { return contact_ && contact_->counterEnabled; }
        bool isChecked() const { return contact_ && contact_->isChecked; }
        void setChecked(bool checked) { if (contact_) contact_->isChecked = checked; }
        bool isLiveChat() const { return contact_ && contact_->livechat; }
        bool isOfficial() const { return contact_ && contact_->official; }
        bool isPublic() const { return contact_ && contact_->isPublic; }
        bool isChannel() const { return contact_ && contact_->isChannel; }
        bool isBot() const { return contact_ && contact_->isBot; }

        bool isGroup() const { return contact_ && contact_->getType() == 1; }
        bool sameId(const QString& id) const { return contact_ && contact_->aimId == id; }
        // The user cannot write here: no role in a channel, or a role without writing.
        bool isReadonly() const;

    private:
        std::shared_ptr<Data::Contact> contact_;
        bool visible_ = true;
        QString role_ = QStringLiteral("member");
        QString defaultRole_ = QStringLiteral("notamember");
        QString stamp_;
    };

    // The signed-in user's contacts, group chats, channels and contact groups as the core
    // reports them; a list model for the contact views and the by-id source of facts about a
    // contact or chat.
    class ContactListModel : public CustomAbstractListModel
    {
        Q_OBJECT

    Q_SIGNALS:
        void selectedContactChanged(const QString& _new, const QString& _prev);
        // Something shown in the contact's row changed (its presence, for one).
        void contactChanged(const QString& aimid);
        // The current chat changed; an empty id means none.
        void select(const QString& aimid, qint64 messageId, bool select, bool extraFlag);
        void contactRemoved(const QString& contact);
        void liveChatJoined(const QString& aimid);
        void liveChatRemoved(const QString& aimid);
        void yourRoleChanged(const QString& aimid);
        void contactRename(const QString& aimid);
        void muteChanged(const QString& aimid, bool isMuted);
        void liveChatJoinRequested(const QString& stamp, bool join);

    public:
        explicit ContactListModel(QObject* parent = nullptr);

        int rowCount(const QModelIndex& parent = QModelIndex()) const override;
        QVariant data(const QModelIndex& index, int role) const override;
        Qt::ItemFlags flags(const QModelIndex& index) const override;

        int indexOf(const QString& id) const;
        bool contains(const QString& id) const override { return indexOf(id) != -1; }
        bool hasContact(const QString& id) const { return contains(id); }
        const ContactItem* getContactItem(const QString& id) const;
        QModelIndex contactIndex(const QString& id) const;
        // The number of items that are not contact groups.
        int contactsCount() const;
        QStringList contactIds() const;

        QString getRole(const QString& id) const;
        QString getYourRole(const QString& id) const { return getRole(id); }
        bool isAdminOrModerator(const QString& id) const;
        bool isAdmin(const QString& id) const;
        // The user cannot write in the chat.
        bool isReadonly(const QString& id) const;
        bool isChannel(const QString& id) const;
        bool isBot(const QString& id) const;
        bool isMuted(const QString& id) const;
        bool isChat(const QString& id) const;
        bool isLiveChat(const QString& id) const;
        bool isOfficial(const QString& id) const;
        // Public chats anybody may find and read.
        bool isPublic(const QString& id) const;
        bool isInContactList(const QString& id) const;
        int getOutgoingMsgCount(const QString& id) const;
        QString getChatStamp(const QString& id) const;
        void setChatStamp(const QString& id, const QString& stamp);
        bool isCheckedItem(const QString& id) const;
        void setCheckedItem(const QString& id, bool checked);
        void clearCheckedItems();
        int getCheckedItemsCount() const;
        QStringList getCheckedContacts() const;
        QString findContactByDisplayName(const QString& name) const;
        void setMuted(const QString& id, bool muted);
        void setContactMuted(const QString& id, bool muted) { setMuted(id, muted); }
        void setContactVisible(const QString& id, bool visible);
        // The user's role in a chat ("admin", "moder", "member", "readonly", "notamember",
        // "pending"); kept on the item and in the chat info storage.
        void setYourRole(const QString& id, const QString& role);
        void setChannel(const QString& id, bool channel);
        void setPublic(const QString& id, bool isPublic);
        bool isGroupsEnabled() const;
        bool isSortPending() const noexcept { return sortPending_; }
        // Listens to the current dispatcher's contact signals, once per dispatcher.
        void connectDispatcher();

        // Adds a plain contact of the list, as a received list would.
        void addContact(const QString& id, bool muted = false, bool channel = false);
        // A contact met outside the list: it answers by-id questions but never shows as a row.
        void addTemporaryContact(const QString& id, const QString& name, bool removeLater);
        // Removes the ids without a removal signal for each.
        void removeContactsFromModel(const QStringList& ids, bool emitRemoved = false);
        void removeTemporaryContacts();

        // The chat that the chat area shows; setting it opens the chat.
        void setCurrent(const QString& id, qint64 messageId, bool select, bool extraFlag);
        // Opens a public chat by its nick, joining it when asked.
        void joinLiveChat(const QString& stamp, bool join);
        const QString& selectedContact() const noexcept { return current_; }
        // Threads are chats of their own whose parent is a chat of the list.
        void addThread(const QString& threadId, const QString& parentChat) { threads_.insert(threadId, parentChat); }
        bool isThread(const QString& id) const { return threads_.contains(id); }
        QString getThreadParentChat(const QString& threadId) const { return threads_.value(threadId); }
        // The chat's unread messages and whether a mention is among them.
        void setUnreads(const QString& id, int count, bool hasMention) { unreads_.insert(id, {count, hasMention}); }
        int getUnreadCount(const QString& id) const { return unreads_.value(id).first; }
        bool hasUnreadMentions(const QString& id) const { return unreads_.value(id).second; }

    public Q_SLOTS:
        void contactList(const std::shared_ptr<Data::ContactList>& list, const QString& type);
        void presence(const std::shared_ptr<Data::Buddy>& buddy);
        void onContactRemoved(const QString& contact);
        void outgoingMsgCount(const QString& _aimid, int _count);
        void updateChatInfo(const Data::ChatInfo& info);
        void avatarLoaded(const QString& id);
        void scrolled(int value);
        void groupClicked(int groupId);

    private:
        int addItem(const std::shared_ptr<Data::Contact>& contact, QStringList& removedIds);
        int removeItem(const QString& id);
        void rebuildIndex();
        void rebuildVisibleRows();
        int rowOf(const QString& id) const;
        void emitRowChanged(int row);
        void emitAllChanged();
        void markRowChanged(int row);
        void flushChangedRows();
        void updatePlaceholders();

        std::vector<ContactItem> contacts_;
        std::vector<int> sortedIndexes_;
        QHash<QString, int> indexByAimId_;
        std::vector<int> visibleIndexes_;
        bool sortPending_ = false;
        int scrollValue_ = 0;
        mutable int firstRequestedRow_ = 0;
        mutable int lastRequestedRow_ = 0;
        std::vector<int> changedRows_;
        QHash<QString, QString> threads_;
        QHash<QString, std::pair<int, bool>> unreads_;
        QString current_;
        QPointer<QObject> dispatcher_;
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
