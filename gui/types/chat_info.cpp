#include "gui/types/chat_info.h"

#include "gui/gui_coll_helper.h"

namespace Data
{
    ChatInfo unserializeChatInfo(const core::coll_helper& c)
    {
        ChatInfo info;
        info.aimId = c.get_value_as_qstring("aimid");
        info.stamp = c.get_value_as_qstring("stamp");
        info.name = c.get_value_as_qstring("name");
        info.yourRole = c.get_value_as_qstring("your_role");
        info.youBlocked = c.get_value_as_bool("you_blocked");
        info.youPending = c.get_value_as_bool("you_pending");
        info.isPublic = c.get_value_as_bool("public");
        info.joinModeration = c.get_value_as_bool("joinModeration");
        info.isChannel = c.get_value_as_bool("channel");
        return info;
    }
}
