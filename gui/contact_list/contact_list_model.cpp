#include "gui/contact_list/contact_list_model.h"

#include "gui/core_dispatcher.h"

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
    void ContactListModel::addContact(const QString& id, bool muted, bool channel)
    {
        if (id.isEmpty())
            return;
        muted_.insert(id, muted);
        if (channel)
            channels_.insert(id);
        else
            channels_.remove(id);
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

    bool ContactListModel::isReadonly(const QString& id) const
    {
        const QString role = getYourRole(id);
        return role == u"readonly" || role == u"notamember" || role == u"pending";
    }

    void ContactListModel::setChannel(const QString& id, bool channel)
    {
        if (channel)
            channels_.insert(id);
        else
            channels_.remove(id);
    }

    void ContactListModel::setContactMuted(const QString& id, bool muted)
    {
        const auto it = muted_.find(id);
        if (it == muted_.end() || it.value() == muted)
            return;
        it.value() = muted;
        Q_EMIT muteChanged(id, muted);
    }

    void ContactListModel::removeContactsFromModel(const QStringList& ids)
    {
        for (const auto& id : ids)
        {
            muted_.remove(id);
            channels_.remove(id);
        }
    }

    void ContactListModel::contactList(const std::shared_ptr<Data::ContactList>& list, const QString&)
    {
        if (!list)
            return;
        for (auto it = list->cbegin(); it != list->cend(); ++it)
        {
            const auto& contact = it.key();
            if (!contact || contact->aimId.isEmpty())
                continue;
            if (contact->deleted || (it.value() && it.value()->removed))
                removeContactsFromModel({ contact->aimId });
            else
                addContact(contact->aimId, contact->muted, contact->isChannel);
        }
    }

    ContactListModel* getContactListModel()
    {
        if (!modelHolder())
        {
            modelHolder() = new ContactListModel();
            if (auto dispatcher = Ui::GetDispatcher())
                QObject::connect(dispatcher, &Ui::core_dispatcher::contactList, modelHolder(), &ContactListModel::contactList);
        }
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
