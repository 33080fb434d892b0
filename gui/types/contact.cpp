#include "gui/types/contact.h"

#include "core/collection_helper.h"
#include "gui/gui_coll_helper.h"

namespace Data
{
    LastSeen unserializeLastSeen(const core::coll_helper& collection)
    {
        LastSeen lastSeen;
        auto sub = collection.get_value_as_collection("lastseen");
        if (!sub)
            return lastSeen;
        const core::coll_helper c(sub, false);
        if (c.is_value_exist("time"))
            lastSeen.time = c.get_value_as_int64("time");
        const std::string state = c.get_value_as_string("state");
        if (state == "absent")
            lastSeen.state = LastSeen::State::absent;
        else if (state == "blocked")
            lastSeen.state = LastSeen::State::blocked;
        else if (state == "bot")
            lastSeen.state = LastSeen::State::bot;
        return lastSeen;
    }

    namespace
    {
        void readBuddy(Buddy& b, const core::coll_helper& c, const char* idKey)
        {
            b.aimId = c.get_value_as_qstring(idKey);
            b.friendly = c.get_value_as_qstring("friendly");
            b.abContactName = c.get_value_as_qstring("abContactName");
            b.userType = c.get_value_as_qstring("userType");
            b.statusMsg = c.get_value_as_qstring("statusMsg");
            b.otherNumber = c.get_value_as_qstring("otherNumber");
            b.isChat = c.get_value_as_bool("is_chat");
            b.muted = c.get_value_as_bool("mute");
            b.counterEnabled = c.get_value_as_bool("counterEnabled");
            b.isLiveChat = c.get_value_as_bool("livechat");
            b.isOfficial = c.get_value_as_bool("official");
            b.iconId = c.get_value_as_qstring("iconId");
            b.bigIconId = c.get_value_as_qstring("bigIconId");
            b.largeIconId = c.get_value_as_qstring("largeIconId");
            b.outgoingCount = c.get_value_as_int("outgoingCount");
            b.deleted = c.get_value_as_bool("deleted");
            b.bot = c.get_value_as_bool("bot");
            b.lastSeen = unserializeLastSeen(c);
        }
    }

    using Ui::forEachCollection;

    void unserializeContactList(const core::coll_helper& collection, std::shared_ptr<ContactList>& list, QString& type)
    {
        if (collection.is_value_exist("type"))
            type = collection.get_value_as_qstring("type");
        forEachCollection(collection.get_value_as_array("groups"), [&list](const core::coll_helper& g)
        {
            auto group = std::make_shared<GroupBuddy>();
            group->id = g.get_value_as_int("group_id");
            group->name = g.get_value_as_qstring("group_name");
            group->added = g.get_value_as_bool("added");
            group->removed = g.get_value_as_bool("removed");
            forEachCollection(g.get_value_as_array("contacts"), [&list, &group](const core::coll_helper& c)
            {
                auto contact = std::make_shared<Contact>();
                readBuddy(*contact, c, "aimId");
                contact->isPublic = c.get_value_as_bool("public");
                contact->isChannel = c.get_value_as_bool("channel");
                list->insert(contact, group);
            });
        });
    }

    std::shared_ptr<Buddy> unserializeBuddy(const core::coll_helper& collection)
    {
        auto buddy = std::make_shared<Buddy>();
        readBuddy(*buddy, collection, "aimid");
        return buddy;
    }

    bool unserializeAvatar(const core::coll_helper& collection, QPixmap& image)
    {
        if (!collection.get_value_as_bool("result"))
            return false;
        if (auto stream = collection.get_value_as_stream("avatar"))
        {
            const int64_t size = stream->size();
            if (size > 0)
            {
                const uint8_t* data = stream->read(size);
                image.loadFromData(data, uint(size));
            }
            stream->reset();
        }
        return true;
    }

    UserInfo unserializeUserInfo(const core::coll_helper& c)
    {
        UserInfo info;
        if (c.get_value_as_int("error") != 0)
            return info;
        info.firstName = c.get_value_as_qstring("firstName");
        info.middleName = c.get_value_as_qstring("middleName");
        info.lastName = c.get_value_as_qstring("lastName");
        info.friendly = c.get_value_as_qstring("friendly");
        info.nick = c.get_value_as_qstring("nick");
        info.about = c.get_value_as_qstring("about");
        info.phone = c.get_value_as_qstring("phone");
        info.lastSeen = unserializeLastSeen(c);
        info.commonChats = c.get_value_as_int("commonChats");
        info.muted = c.get_value_as_bool("mute");
        info.counterEnabled = c.get_value_as_bool("counterEnabled");
        info.official = c.get_value_as_bool("official");
        info.isBot = c.get_value_as_bool("bot");
        return info;
    }

    IdInfo unserializeIdInfo(const core::coll_helper& c)
    {
        IdInfo info;
        if (c.is_value_exist("error"))
            return info;
        const auto readCommon = [&info](const core::coll_helper& s)
        {
            info.sn = s.get_value_as_qstring("sn");
            info.name = s.get_value_as_qstring("name");
            info.description = s.get_value_as_qstring("description");
            info.firstName = s.get_value_as_qstring("first_name");
            info.middleName = s.get_value_as_qstring("middle_name");
            info.lastName = s.get_value_as_qstring("last_name");
        };
        if (auto user = c.get_value_as_collection("user"))
        {
            const core::coll_helper u(user, false);
            readCommon(u);
            info.nick = u.get_value_as_qstring("nick");
            info.isBot = u.get_value_as_bool("bot");
            info.kind = IdInfo::user;
        }
        else if (auto chat = c.get_value_as_collection("chat"))
        {
            const core::coll_helper ch(chat, false);
            readCommon(ch);
            info.stamp = ch.get_value_as_qstring("stamp");
            info.memberCount = ch.get_value_as_int64("member_count");
            info.kind = IdInfo::chat;
        }
        return info;
    }

    QString IdInfo::getFriendly() const
    {
        if (kind == chat || firstName.isEmpty())
            return name;
        QStringList parts;
        for (const auto& part : {firstName, middleName, lastName})
            if (!part.isEmpty())
                parts << part;
        return parts.join(QLatin1Char(' '));
    }
}
