#include "gui/data/id_info.h"

#include "core/collection_helper.h"
#include "gui/utils/features.h"

#include <QtCore/QStringList>

namespace Data
{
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
            info.type = IdInfo::Type::user;
        }
        else if (auto chat = c.get_value_as_collection("chat"))
        {
            const core::coll_helper ch(chat, false);
            readCommon(ch);
            info.stamp = ch.get_value_as_qstring("stamp");
            info.memberCount = ch.get_value_as_int64("member_count");
            info.type = IdInfo::Type::chat;
        }
        return info;
    }

    QString IdInfo::displayName() const
    {
        if (type == Type::chat || Features::isContactsRenameAllowed() || firstName.isEmpty())
            return name;
        const auto order = Features::isLeadingLastName() ? QStringList{lastName, firstName, middleName} : QStringList{firstName, middleName, lastName};
        QStringList parts;
        for (const auto& part : order)
            if (!part.isEmpty())
                parts << part;
        return parts.join(u' ');
    }
}
