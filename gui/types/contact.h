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
        QString aimId;
        QString friendly;
        QString abContactName;
        QString userType;
        QString statusMsg;
        QString otherNumber;
        QString iconId;
        QString bigIconId;
        QString largeIconId;
        int32_t outgoingCount = 0;
        bool isChat = false;
        bool muted = false;
        bool counterEnabled = false;
        bool isLiveChat = false;
        bool isOfficial = false;
        bool isPublic = false;
        bool isChannel = false;
        bool deleted = false;
        bool bot = false;
        LastSeen lastSeen;
    };
    using Contact = Buddy;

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
