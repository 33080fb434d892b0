#pragma once

// The kinds of the server's update streams a session can subscribe to, with their wire names.

#include <cstdint>
#include <string_view>
#include <vector>

namespace core::wim::subscriptions
{
    enum class subscription_type : int32_t
    {
        antivirus = 1,
        status = 2,
        call_room_info = 3,
        thread_update = 4,
        task = 5,
        unread_tasks_count = 6,
        unread_emails_count = 7,
        cloud_file_status = 8,
        user_state = 9,
        mini_apps_settings = 10,
        gp_chat_creation = 11,
        dlp = 12,
        chat_reactions = 13,
        reaction_indicators = 14,
        own_reactions = 15,
    };

    // The wire name; empty for a value that names no kind.
    std::string_view subscription_type_name(subscription_type type);

    // What both session starts subscribe to: "status", then "ownReactions" while message
    // reactions are enabled.
    std::vector<subscription_type> default_subscriptions();
}
