#pragma once

// The account's privacy groups: who may see the last-seen time, call, add the user to groups
// and (when the remote configuration shows it) send SMS notifications.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <rapidjson/document.h>

namespace core
{
    class coll_helper;
}

namespace core::wim
{
    class privacy_settings
    {
    public:
        // 0 not set; the others are the wire texts "everybody", "myContacts", "nobody".
        enum access : int32_t
        {
            not_set = 0,
            everybody = 1,
            my_contacts = 2,
            nobody = 3,
        };

        struct group
        {
            std::string name;
            int32_t value = not_set;
            // An integer the service tells along with the group ("inviteBlacklistSize").
            std::optional<std::string> extra_name;
            int32_t extra_value = 0;
        };

        // "lastseen", "calls", "groups" (with "inviteBlacklistSize") and, when the remote key
        // "show_sms_notify_setting" is on, "smsNotify"; all not set.
        privacy_settings();

        const std::vector<group>& get_groups() const { return groups_; }
        // False when the record has no such group.
        bool set_value(std::string_view name, int32_t value);
        int32_t get_value(std::string_view name) const;

        // A member {"allowTo": text} per group that is set, in list order.
        void serialize_json(rapidjson::Value& target, rapidjson::Document::AllocatorType& a) const;
        // The groups named in the service's "results".
        int32_t unserialize(const rapidjson::Value& results);
        // "privacy_groups": {"name", "allowTo", "blacklistSize"} per group that is set.
        void serialize(coll_helper& coll) const;

    private:
        std::vector<group> groups_;
    };
}
