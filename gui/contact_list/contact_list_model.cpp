#include "gui/contact_list/contact_list_model.h"

#include "gui/cache/avatars/avatar_storage.h"
#include "gui/cache/last_seen/last_seen_container.h"
#include "gui/core_dispatcher.h"
#include "gui/data/chat_info.h"
#include "gui/data/my_info.h"
#include "gui/gui_settings.h"
#include "gui/search/info_storage.h"
#include "gui/utils/features.h"
#include "gui/utils/widget_helpers.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QTimer>

#include <algorithm>
#include <optional>

Q_LOGGING_CATEGORY(lcContactList, "contactlist")

namespace
{
    Logic::ContactListModel*& modelHolder()
    {
        static Logic::ContactListModel* model = nullptr;
        return model;
    }
}

namespace Logic
{
    namespace
    {
        InfoStorage* infoStorage()
        {
            auto dispatcher = Ui::GetDispatcher();
            return dispatcher ? dispatcher->getInfoStorage() : nullptr;
        }

        std::optional<Data::ChatInfo> storedChatInfo(const QString& id)
        {
            auto storage = infoStorage();
            return storage && !id.isEmpty() ? storage->getChatInfo(id) : std::nullopt;
        }

        // The storage's record for the id, created when absent, changed and stored back.
        template <typename Change>
        void changeStoredChatInfo(const QString& id, Change change)
        {
            auto storage = infoStorage();
            if (!storage || id.isEmpty())
                return;
            auto info = storage->getChatInfo(id).value_or(Data::ChatInfo());
            info.aimId = id;
            change(info);
            storage->updateChatInfo(info);
        }

        QString storedRole(const QString& id)
        {
            const auto info = storedChatInfo(id);
            return info ? info->yourRole : QString();
        }
    }

    ContactItem::ContactItem(std::shared_ptr<Data::Contact> contact)
        : contact_(std::move(contact))
    {
    }

    bool ContactItem::isReadonly() const
    {
        if (role_.isEmpty())
            return isChannel();
        return role_ == u"readonly" || role_ == u"notamember" || role_ == u"pending";
    }

    ContactListModel::ContactListModel(QObject* parent)
        : CustomAbstractListModel(parent)
    {
        connectDispatcher();
        connect(getAvatarStorage(), &AvatarStorage::avatarChanged, this, [this](const QString& id) { avatarLoaded(id); });
    }

    void ContactListModel::connectDispatcher()
    {
        auto dispatcher = Ui::GetDispatcher();
        if (!dispatcher || dispatcher == dispatcher_)
            return;
        dispatcher_ = dispatcher;
        connect(dispatcher, &Ui::core_dispatcher::contactList, this, &ContactListModel::contactList);
        connect(dispatcher, &Ui::core_dispatcher::presense, this, &ContactListModel::presence);
        connect(dispatcher, &Ui::core_dispatcher::outgoingMsgCount, this, &ContactListModel::outgoingMsgCount);
        connect(dispatcher, &Ui::core_dispatcher::contactRemoved, this, &ContactListModel::onContactRemoved);
    }

    int ContactListModel::rowCount(const QModelIndex&) const
    {
        return int(visibleIndexes_.size());
    }

    QVariant ContactListModel::data(const QModelIndex& index, int role) const
    {
        const int row = index.row();
        if (row < 0 || index.column() < 0 || !index.model() || row >= int(contacts_.size()))
            return QVariant();
        // A row past the shown ones falls back to the first item, as views may ask during a change.
        const int position = row < int(visibleIndexes_.size()) ? visibleIndexes_[row] : 0;
        if (role == Qt::DisplayRole)
        {
            if (firstRequestedRow_ == 0 && lastRequestedRow_ == 0)
                firstRequestedRow_ = lastRequestedRow_ = row;
            firstRequestedRow_ = std::min(firstRequestedRow_, row);
            lastRequestedRow_ = std::max(lastRequestedRow_, row);
        }
        return QVariant::fromValue(contacts_[position].get());
    }

    Qt::ItemFlags ContactListModel::flags(const QModelIndex& index) const
    {
        if (!index.isValid())
            return Qt::ItemIsEnabled;
        Qt::ItemFlags result = CustomAbstractListModel::flags(index) | Qt::ItemIsEnabled;
        result &= ~Qt::ItemIsEditable;
        const int row = index.row();
        const bool group = row >= 0 && row < int(visibleIndexes_.size()) && contacts_[visibleIndexes_[row]].isGroup();
        if (row == 0 || group)
            result &= ~Qt::ItemIsSelectable;
        return result;
    }

    int ContactListModel::indexOf(const QString& id) const
    {
        if (id.isEmpty())
            return -1;
        return indexByAimId_.value(id, -1);
    }

    const ContactItem* ContactListModel::getContactItem(const QString& id) const
    {
        const int place = indexOf(id);
        return place == -1 ? nullptr : &contacts_[sortedIndexes_[place]];
    }

    int ContactListModel::rowOf(const QString& id) const
    {
        const int place = indexOf(id);
        if (place == -1)
            return 0;
        const auto it = std::find(visibleIndexes_.cbegin(), visibleIndexes_.cend(), sortedIndexes_[place]);
        return it == visibleIndexes_.cend() ? 0 : int(it - visibleIndexes_.cbegin());
    }

    QModelIndex ContactListModel::contactIndex(const QString& id) const
    {
        return index(rowOf(id));
    }

    int ContactListModel::contactsCount() const
    {
        return int(std::count_if(contacts_.cbegin(), contacts_.cend(), [](const auto& item) { return !item.isGroup(); }));
    }

    QStringList ContactListModel::contactIds() const
    {
        QStringList ids;
        for (const auto& item : contacts_)
        {
            if (!item.isGroup())
                ids.push_back(item.getAimId());
        }
        return ids;
    }

    QString ContactListModel::getRole(const QString& id) const
    {
        if (const auto item = getContactItem(id))
            return item->getRole();
        return storedRole(id);
    }

    bool ContactListModel::isAdminOrModerator(const QString& id) const
    {
        const QString role = getRole(id);
        return role == u"admin" || role == u"moder";
    }

    bool ContactListModel::isAdmin(const QString& id) const
    {
        if (const auto item = getContactItem(id); item && item->getRole() == u"admin")
            return true;
        const auto info = storedChatInfo(id);
        return info && (info->yourRole == u"admin" || (!info->creator.isEmpty() && info->creator == Ui::MyInfo()->aimId()));
    }

    bool ContactListModel::isReadonly(const QString& id) const
    {
        if (const auto item = getContactItem(id))
            return item->isReadonly();
        return storedRole(id) == u"readonly";
    }

    bool ContactListModel::isChannel(const QString& id) const
    {
        if (const auto item = getContactItem(id))
            return item->isChannel();
        const auto info = storedChatInfo(id);
        return info && info->defaultRole == u"readonly";
    }

    bool ContactListModel::isBot(const QString& id) const
    {
        if (auto storage = infoStorage(); storage && storage->isBot(id))
            return true;
        const auto item = getContactItem(id);
        return item && item->isBot();
    }

    bool ContactListModel::isMuted(const QString& id) const
    {
        const auto item = getContactItem(id);
        return item && item->isMuted();
    }

    bool ContactListModel::isChat(const QString& id) const
    {
        const auto item = getContactItem(id);
        return item && item->isChat();
    }

    bool ContactListModel::isLiveChat(const QString& id) const
    {
        const auto item = getContactItem(id);
        return item && item->isLiveChat();
    }

    bool ContactListModel::isOfficial(const QString& id) const
    {
        const auto item = getContactItem(id);
        return item && item->isOfficial();
    }

    bool ContactListModel::isPublic(const QString& id) const
    {
        if (const auto item = getContactItem(id))
            return item->isPublic();
        const auto info = storedChatInfo(id);
        return info && info->isPublic;
    }

    bool ContactListModel::isInContactList(const QString& id) const
    {
        const auto item = getContactItem(id);
        return item && !item->get()->isTemporary;
    }

    int ContactListModel::getOutgoingMsgCount(const QString& id) const
    {
        const auto item = getContactItem(id);
        return item ? item->getOutgoingMsgCount() : -2;
    }

    QString ContactListModel::getChatStamp(const QString& id) const
    {
        if (const auto item = getContactItem(id))
            return item->getStamp();
        const auto storage = infoStorage();
        const auto info = storage ? storage->getChatInfo(id) : std::nullopt;
        return info ? info->stamp : QString();
    }

    void ContactListModel::setChatStamp(const QString& id, const QString& stamp)
    {
        if (const int place = indexOf(id); place != -1)
            contacts_[sortedIndexes_[place]].setStamp(stamp);
    }

    bool ContactListModel::isCheckedItem(const QString& id) const
    {
        const auto item = getContactItem(id);
        return item && item->isChecked();
    }

    void ContactListModel::setCheckedItem(const QString& id, bool checked)
    {
        if (const int place = indexOf(id); place != -1)
            contacts_[sortedIndexes_[place]].setChecked(checked);
    }

    void ContactListModel::clearCheckedItems()
    {
        for (auto& item : contacts_)
            item.setChecked(false);
    }

    int ContactListModel::getCheckedItemsCount() const
    {
        return int(std::count_if(contacts_.cbegin(), contacts_.cend(), [](const auto& item) { return item.isChecked(); }));
    }

    QStringList ContactListModel::getCheckedContacts() const
    {
        QStringList ids;
        for (const auto& item : contacts_)
        {
            if (item.isChecked())
                ids.push_back(item.getAimId());
        }
        return ids;
    }

    QString ContactListModel::findContactByDisplayName(const QString& name) const
    {
        if (name.isEmpty())
            return QString();
        QString found;
        int matches = 0;
        for (const auto& item : contacts_)
        {
            if (item.get()->getFriendly() == name)
            {
                found = item.getAimId();
                ++matches;
            }
        }
        return matches == 1 ? found : QString();
    }

    void ContactListModel::setMuted(const QString& id, bool muted)
    {
        const int place = indexOf(id);
        if (place == -1)
            return;
        auto contact = contacts_[sortedIndexes_[place]].get();
        if (contact->mute == muted)
            return;
        contact->mute = muted;
        Q_EMIT muteChanged(id, muted);
        emitRowChanged(rowOf(id));
    }

    void ContactListModel::setContactVisible(const QString& id, bool visible)
    {
        const int place = indexOf(id);
        if (place == -1)
            return;
        auto& item = contacts_[sortedIndexes_[place]];
        if (item.isVisible() == visible)
            return;
        item.setVisible(visible);
        rebuildVisibleRows();
        emitAllChanged();
    }

    void ContactListModel::setYourRole(const QString& id, const QString& role)
    {
        if (const int place = indexOf(id); place != -1)
        {
            auto& item = contacts_[sortedIndexes_[place]];
            if (item.getRole() != role)
            {
                qCInfo(lcContactList, "%s", qUtf8Printable(QStringLiteral("contact-list-debug setYourRole before, _aimId=%1, role=%2").arg(id, role)));
                item.setRole(role);
            }
        }
        changeStoredChatInfo(id, [&role](Data::ChatInfo& info) { info.yourRole = role; });
        Q_EMIT yourRoleChanged(id);
    }

    void ContactListModel::setChannel(const QString& id, bool channel)
    {
        if (const int place = indexOf(id); place != -1)
            contacts_[sortedIndexes_[place]].get()->isChannel = channel;
        else
            changeStoredChatInfo(id, [channel](Data::ChatInfo& info) { info.defaultRole = channel ? QStringLiteral("readonly") : QString(); });
    }

    void ContactListModel::setPublic(const QString& id, bool isPublic)
    {
        if (const int place = indexOf(id); place != -1)
            contacts_[sortedIndexes_[place]].get()->isPublic = isPublic;
        else
            changeStoredChatInfo(id, [isPublic](Data::ChatInfo& info) { info.isPublic = isPublic; });
    }

    bool ContactListModel::isGroupsEnabled() const
    {
        return Ui::get_gui_settings()->getValue<bool>("cl_groups_enabled", false);
    }

    void ContactListModel::addContact(const QString& id, bool muted, bool channel)
    {
        if (id.isEmpty())
            return;
        auto contact = std::make_shared<Data::Contact>();
        contact->aimId = id;
        contact->mute = muted;
        contact->isChannel = channel;
        QStringList removed;
        addItem(contact, removed);
        rebuildIndex();
    }

    void ContactListModel::addTemporaryContact(const QString& id, const QString& name, bool removeLater)
    {
        auto storage = infoStorage();
        if (id.isEmpty() || (storage && storage->isContactDeleted(id)))
            return;
        auto contact = std::make_shared<Data::Contact>();
        contact->aimId = id;
        contact->friendly = name;
        contact->isTemporary = true;
        contact->autoRemove = removeLater;
        if (const auto info = storedChatInfo(id); info && !info->aimId.isEmpty())
        {
            contact->isChat = true;
            contact->isChannel = info->defaultRole == u"readonly";
            contact->isPublic = info->isPublic;
        }
        contact->isBot = storage && storage->isBot(id);
        QStringList removed;
        addItem(contact, removed);
        updatePlaceholders();
        setContactVisible(id, false);
    }

    int ContactListModel::addItem(const std::shared_ptr<Data::Contact>& contact, QStringList& removedIds)
    {
        const QString& id = contact->aimId;
        if (auto storage = infoStorage())
            storage->setContactDeleted(id, contact->isDeleted);

        if (const int place = indexOf(id); place != -1)
        {
            if (contact->isDeleted)
            {
                removedIds.push_back(id);
                return int(contacts_.size());
            }
            auto existing = contacts_[sortedIndexes_[place]].get();
            if (existing->mute != contact->mute)
                Q_EMIT muteChanged(id, contact->mute);
            existing->applyBuddy(*contact);
            getAvatarStorage()->invalidate(id);
            emitRowChanged(rowOf(id));
        }
        else
        {
            if (contact->isDeleted)
                return int(contacts_.size());
            contacts_.emplace_back(contact);
            const int last = int(contacts_.size()) - 1;
            sortedIndexes_.push_back(last);
            indexByAimId_.insert(id, last);
            visibleIndexes_.push_back(last);
            emitRowChanged(int(visibleIndexes_.size()) - 1);
            Q_EMIT contactRename(id);
        }
        sortPending_ = true;
        return int(contacts_.size());
    }

    void ContactListModel::contactList(const std::shared_ptr<Data::ContactList>& list, const QString& type)
    {
        if (!list)
            return;
        const bool deletedList = type == u"deleted";
        // The rows that the merge appends are announced as one reset: updates of known ids,
        // skipped entries and group rows make the appended count unknown beforehand.
        beginResetModel();
        QStringList removedIds;
        for (auto it = list->cbegin(); it != list->cend(); ++it)
        {
            const auto& contact = it.key();
            if (!contact || contact->aimId.isEmpty())
                continue;
            if (deletedList)
            {
                removedIds.push_back(contact->aimId);
                continue;
            }
            if (contact->userType == u"sms")
                continue;
            addItem(contact, removedIds);
            if (contact->isDeleted)
                continue;
            if (contact->livechat)
                Q_EMIT liveChatJoined(contact->aimId);
            Q_EMIT contactChanged(contact->aimId);
            if (!Features::isUserStateSubscribeEnabled())
                getLastSeenContainer()->setContactLastSeen(contact->aimId, contact->lastSeen);
        }

        QList<int> groupsDone;
        for (auto it = list->cbegin(); it != list->cend(); ++it)
        {
            const auto& groupRecord = it.value();
            if (!groupRecord || !it.key() || groupsDone.contains(groupRecord->id))
                continue;
            if (!deletedList)
            {
                groupsDone.push_back(groupRecord->id);
                auto group = std::make_shared<Data::Group>();
                group->groupId = groupRecord->id;
                group->groupNumber = groupRecord->id;
                group->aimId = QString::number(groupRecord->id);
                group->groupName = groupRecord->name;
                group->added = groupRecord->added;
                group->removed = groupRecord->removed;
                addItem(group, removedIds);
            }
            else if (groupRecord->removed)
            {
                for (const auto& item : contacts_)
                {
                    if (item.get()->groupId == groupRecord->id)
                        removedIds.push_back(item.getAimId());
                }
            }
        }
        rebuildIndex();
        endResetModel();

        removeContactsFromModel(removedIds, true);
        updatePlaceholders();
        sortPending_ = true;
    }

    void ContactListModel::presence(const std::shared_ptr<Data::Buddy>& buddy)
    {
        if (!buddy)
            return;
        if (auto storage = infoStorage())
            storage->setContactDeleted(buddy->aimId, buddy->isDeleted);
        const int place = indexOf(buddy->aimId);
        if (place == -1)
            return;
        contacts_[sortedIndexes_[place]].get()->applyBuddy(*buddy);
        sortPending_ = true;
        markRowChanged(rowOf(buddy->aimId));
        Q_EMIT contactChanged(buddy->aimId);
        if (!Features::isUserStateSubscribeEnabled())
            getLastSeenContainer()->setContactLastSeen(buddy->aimId, buddy->lastSeen);
    }

    void ContactListModel::outgoingMsgCount(const QString& _aimid, int _count)
    {
        const int place = indexOf(_aimid);
        if (place == -1)
            return;
        auto& item = contacts_[sortedIndexes_[place]];
        if (item.getOutgoingMsgCount() == _count)
            return;
        item.setOutgoingMsgCount(_count);
        sortPending_ = true;
    }

    void ContactListModel::updateChatInfo(const Data::ChatInfo& info)
    {
        const int place = indexOf(info.aimId);
        if (place == -1)
            return;
        QString role = info.yourRole;
        if (info.youPending)
            role = QStringLiteral("pending");
        else if (!info.youMember || role.isEmpty())
            role = QStringLiteral("notamember");
        auto& item = contacts_[sortedIndexes_[place]];
        item.setDefaultRole(info.defaultRole);
        item.setStamp(info.stamp);
        if (item.getRole() != role)
        {
            item.setRole(role);
            Q_EMIT yourRoleChanged(info.aimId);
        }
        item.get()->isPublic = info.isPublic;
        item.get()->isChannel = info.defaultRole == u"readonly";
    }

    void ContactListModel::onContactRemoved(const QString& contact)
    {
        removeContactsFromModel({ contact }, true);
    }

    int ContactListModel::removeItem(const QString& id)
    {
        const auto it = std::find_if(contacts_.begin(), contacts_.end(), [&id](const auto& item) { return item.sameId(id); });
        if (it == contacts_.end())
            return int(contacts_.size());
        const int position = int(it - contacts_.begin());
        const bool liveChat = it->isLiveChat();
        contacts_.erase(it);
        indexByAimId_.remove(id);
        for (auto* list : { &sortedIndexes_, &visibleIndexes_ })
        {
            list->erase(std::remove(list->begin(), list->end(), position), list->end());
            for (auto& entry : *list)
            {
                if (entry > position)
                    --entry;
            }
        }
        if (liveChat)
            Q_EMIT liveChatRemoved(id);
        return position;
    }

    void ContactListModel::removeContactsFromModel(const QStringList& ids, bool emitRemoved)
    {
        if (ids.isEmpty())
            return;
        for (const auto& id : ids)
            removeItem(id);
        rebuildIndex();
        sortPending_ = false;
        Q_EMIT dataChanged(index(firstRequestedRow_), index(lastRequestedRow_));
        if (emitRemoved)
        {
            for (const auto& id : ids)
                Q_EMIT contactRemoved(id);
        }
        updatePlaceholders();
    }

    void ContactListModel::removeTemporaryContacts()
    {
        QStringList ids;
        for (const auto& item : contacts_)
        {
            if (item.get()->autoRemove)
                ids.push_back(item.getAimId());
        }
        removeContactsFromModel(ids, true);
    }

    void ContactListModel::rebuildIndex()
    {
        indexByAimId_.clear();
        for (int place = 0; place < int(sortedIndexes_.size()); ++place)
            indexByAimId_.insert(contacts_[sortedIndexes_[place]].getAimId(), place);
        rebuildVisibleRows();
    }

    void ContactListModel::rebuildVisibleRows()
    {
        const bool groups = isGroupsEnabled();
        visibleIndexes_.clear();
        for (const int position : sortedIndexes_)
        {
            const auto& item = contacts_[position];
            if (item.isVisible() && (groups || !item.isGroup()))
                visibleIndexes_.push_back(position);
        }
    }

    void ContactListModel::emitRowChanged(int row)
    {
        const auto changed = index(row);
        Q_EMIT dataChanged(changed, changed);
    }

    void ContactListModel::emitAllChanged()
    {
        Q_EMIT dataChanged(index(0), index(rowCount()));
    }

    void ContactListModel::markRowChanged(int row)
    {
        changedRows_.push_back(row);
        QTimer::singleShot(2000, this, [this, scroll = scrollValue_]()
        {
            if (scroll == scrollValue_ && !changedRows_.empty())
                flushChangedRows();
        });
    }

    void ContactListModel::flushChangedRows()
    {
        for (const int row : changedRows_)
        {
            if (row >= firstRequestedRow_ && row <= lastRequestedRow_)
                emitRowChanged(row);
        }
        changedRows_.clear();
    }

    void ContactListModel::avatarLoaded(const QString& id)
    {
        if (indexOf(id) != -1)
            emitRowChanged(rowOf(id));
    }

    void ContactListModel::scrolled(int value)
    {
        scrollValue_ = value;
        firstRequestedRow_ = lastRequestedRow_ = 0;
    }

    void ContactListModel::groupClicked(int groupId)
    {
        for (auto& item : contacts_)
        {
            if (item.get()->groupId != groupId || item.isGroup())
                continue;
            item.setVisible(!item.isVisible());
            emitRowChanged(rowOf(item.getAimId()));
        }
        rebuildVisibleRows();
    }

    void ContactListModel::updatePlaceholders()
    {
        Utils::updateListPlaceholders({ int(Utils::PlaceholdersType::ContactList) });
    }

    void ContactListModel::setCurrent(const QString& id, qint64 messageId, bool select, bool extraFlag)
    {
        current_ = id;
        Q_EMIT this->select(id, messageId, select, extraFlag);
    }

    void ContactListModel::joinLiveChat(const QString& stamp, bool join)
    {
        if (!stamp.isEmpty())
            Q_EMIT liveChatJoinRequested(stamp, join);
    }

    ContactListModel* getContactListModel()
    {
        if (!modelHolder())
            modelHolder() = new ContactListModel();
        // The model may be first asked for while the dispatcher is still being built; it
        // listens to the dispatcher once there is one.
        modelHolder()->connectDispatcher();
        return modelHolder();
    }

    void resetContactListModel()
    {
        if (modelHolder())
            modelHolder()->deleteLater();
        modelHolder() = nullptr;
    }

    void IgnoreMembersModel::setItems(const QStringList& ids)
    {
        items_ = ids;
        Q_EMIT changed();
    }

    IgnoreMembersModel* getIgnoreModel()
    {
        static IgnoreMembersModel* model = new IgnoreMembersModel();
        return model;
    }

    void updateIgnoredModel(const QStringList& ids)
    {
        getIgnoreModel()->setItems(ids);
        getContactListModel()->removeContactsFromModel(ids);
    }
}
