#pragma once

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QMetaType>
#include <QtCore/QString>
#include <QtGui/QPixmap>

#include "gui/data/id_info.h"
#include "gui/data/last_seen.h"

#include <map>
#include <memory>
#include <optional>

namespace core
{
    class coll_helper;
}

namespace Data
{
    // One contact of the presence and contact-list messages.
    struct Buddy
    {
        LastSeen lastSeen;
        QString aimId;
        QString friendly;
        QString abContactName;
        QString userType;
        QString statusMsg;
        QString otherNumber;
        QString iconId;
        QString bigIconId;
        QString largeIconId;
        int32_t groupId = -1;
        int32_t auxValue = 0;
        int32_t outgoingCount = 0;
        bool isChat = false;
        bool mute = false;
        bool counterEnabled = true;
        bool isChecked = false;
        bool livechat = false;
        bool official = false;
        bool isPublic = false;
        bool isChannel = false;
        bool isDeleted = false;
        bool isTemporary = false;
        bool autoRemove = false;
        bool isBot = false;
    };

    // A contact, group chat or channel of the contact list.
    struct Contact : Buddy
    {
        int32_t kind = 0;

        virtual ~Contact() = default;
        virtual QString getFriendly() const { return friendly.isEmpty() ? aimId : friendly; }
        virtual int getType() const { return kind; }

        // Takes a newer record of the same id; the group, the address-book name, the picker's
        // check mark and whether the id is a chat survive it.
        void applyBuddy(const Buddy& buddy);
    };

    // A contact group of the contact list.
    struct Group : Contact
    {
        int32_t groupNumber = -1;
        QString groupName;
        bool added = false;
        bool removed = false;

        QString getFriendly() const override { return groupName; }
        int getType() const override { return 1; }
    };

    struct GroupBuddy
    {
        int32_t id = 0;
        QString name;
        bool added = false;
        bool removed = false;
    };

    using ContactList = QMap<std::shared_ptr<Contact>, std::shared_ptr<GroupBuddy>>;

    void unserializeContactList(const core::coll_helper& collection, std::shared_ptr<ContactList>& list, QString& type);
    std::shared_ptr<Buddy> unserializeBuddy(const core::coll_helper& collection);
    bool unserializeAvatar(const core::coll_helper& collection, QPixmap& image);

    struct UserInfo
    {
        QString firstName;
        QString middleName;
        QString lastName;
        QString friendly;
        QString nick;
        QString about;
        QString phone;
        LastSeen lastSeen;
        int32_t commonChats = 0;
        bool muted = false;
        bool counterEnabled = false;
        bool official = false;
        bool isBot = false;
    };
    UserInfo unserializeUserInfo(const core::coll_helper& collection);

    // The display data of one id. A default record stands for an id whose name is not known.
    struct Friendly
    {
        QString name;
        QString nick;
        bool official = false;
        bool isDefault = true;
    };

    struct CommonChatInfo
    {
        QString aimid;
        QString friendly;
        int32_t membersCount = 0;
    };
}

Q_DECLARE_METATYPE(Data::UserInfo)
Q_DECLARE_METATYPE(Data::Friendly)
