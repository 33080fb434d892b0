#include "gui/types/contact.h"

#include "core/collection_helper.h"
#include "gui/gui_coll_helper.h"

namespace Data
{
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
            b.mute = c.get_value_as_bool("mute");
            b.counterEnabled = c.get_value_as_bool("counterEnabled", true);
            b.livechat = c.get_value_as_bool("livechat");
            b.official = c.get_value_as_bool("official");
            b.iconId = c.get_value_as_qstring("iconId");
            b.bigIconId = c.get_value_as_qstring("bigIconId");
            b.largeIconId = c.get_value_as_qstring("largeIconId");
            b.outgoingCount = c.get_value_as_int("outgoingCount");
            b.isDeleted = c.get_value_as_bool("deleted");
            b.isBot = c.get_value_as_bool("bot");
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
                contact->groupId = group->id;
                contact->isPublic = c.get_value_as_bool("public");
                contact->isChannel = c.get_value_as_bool("channel");
                list->insert(contact, group);
            });
        });
    }

    void Contact::applyBuddy(const Buddy& buddy)
    {
        const auto oldGroupId = groupId;
        const auto oldIsChat = isChat;
        const auto oldAbContactName = abContactName;
        const auto checked = isChecked;
        static_cast<Buddy&>(*this) = buddy;
        isChecked = checked;
        if (groupId == -1)
            groupId = oldGroupId;
        if (abContactName.isEmpty() && !oldAbContactName.isEmpty())
            abContactName = oldAbContactName;
        isChat = oldIsChat;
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
}
