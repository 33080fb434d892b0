#include "core/wim/subscriptions/subscription_type.h"

#include "core/configuration/features.h"

namespace core::wim::subscriptions
{
    std::string_view subscription_type_name(subscription_type type)
    {
        switch (type)
        {
            case subscription_type::antivirus: return "antivirus";
            case subscription_type::status: return "status";
            case subscription_type::call_room_info: return "callRoomInfo";
            case subscription_type::thread_update: return "threadUpdate";
            case subscription_type::task: return "task";
            case subscription_type::unread_tasks_count: return "unreadTasksCount";
            case subscription_type::unread_emails_count: return "unreadEmailsCount";
            case subscription_type::cloud_file_status: return "cloudFileStatus";
            case subscription_type::user_state: return "userState";
            case subscription_type::mini_apps_settings: return "miniAppsSettings";
            case subscription_type::gp_chat_creation: return "gpChatCreation";
            case subscription_type::dlp: return "dlp";
            case subscription_type::chat_reactions: return "chatReactions";
            case subscription_type::reaction_indicators: return "reactionIndicators";
            case subscription_type::own_reactions: return "ownReactions";
        }
        return {};
    }

    std::vector<subscription_type> default_subscriptions()
    {
        std::vector<subscription_type> kinds{ subscription_type::status };
        // The reactions configuration counts only above API version 144; below it is off.
        if (get_reactions_config().enabled)
            kinds.push_back(subscription_type::own_reactions);
        return kinds;
    }
}
