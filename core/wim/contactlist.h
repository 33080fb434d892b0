#pragma once

#include <cstdint>
#include <map>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <QString>
#include <QStringList>

#include <rapidjson/document.h>

#include "core/archive/persons.h"
#include "core/wim/last_seen.h"
#include "core/wim/user_status.h"

namespace core
{
    class coll_helper;
}

namespace core::wim
{
    struct local_contacts_search_params;

    // One contact's presence and profile fields as the contact list keeps them.
    struct cl_presence
    {
        std::string user_type;
        std::string chat_type;
        std::string status_msg;
        std::string other_number;
        std::string sms_number;
        std::set<std::string> capabilities;
        std::string ab_contact_name;
        std::string friendly;
        std::string nick;
        last_seen lastseen;
        user_status status;
        int32_t outgoing_msg_count = 0;
        bool is_chat = false;
        bool muted = false;
        bool is_live_chat = false;
        bool is_official = false;
        bool is_public = false;
        bool is_channel = false;
        bool auto_added = false;
        bool deleted = false;
        bool counter_enabled = true;
        bool is_bot = false;
        bool is_federation = false;
        std::string icon_id;
        std::string big_icon_id;
        std::string large_icon_id;

        // Upper-case forms for the local search, filled when it runs and cleared on every read.
        std::string search_cache_aimid;
        std::string search_cache_friendly;
        std::string search_cache_nick;
        std::string search_cache_ab_contact_name;
        std::string search_cache_sms_number;
        std::vector<std::string> friendly_words;
        std::vector<std::string> ab_contact_name_words;

        // Reads the members of one buddy object; absent or mistyped members keep their fields.
        void unserialize_json(const rapidjson::Value& node);
        void serialize_json(rapidjson::Value& node, rapidjson::Document::AllocatorType& a) const;
        void serialize_collection(coll_helper& coll) const;
    };

    struct cl_buddy
    {
        // A running number given when the buddy was read; nothing looks it up.
        uint32_t id = 0;
        std::string aimid;
        std::shared_ptr<cl_presence> presence = std::make_shared<cl_presence>();
    };

    struct cl_group
    {
        uint32_t id = 0;
        std::string name;
        std::vector<std::shared_ptr<cl_buddy>> buddies;
        // Only in diffs: the group is new, or is to be deleted.
        bool added = false;
        bool removed = false;
    };

    // The account's contact list: its groups of contacts, an index of all contacts by id, the
    // ignore list and the names handed to the message archive. Used on "core main" only.
    class contactlist
    {
    public:
        enum class changed_status : int32_t
        {
            full = 0,      // membership or the ignore list changed: save at once
            presence = 1,  // only presence fields changed: saves may be spaced out
            none = 2,
        };

        contactlist();

        // Adds the groups, contacts and ignored ids of the JSON form (the cache file and the
        // server's buddy list); returns 0.
        int32_t unserialize_json(const rapidjson::Value& node);
        void serialize_json(rapidjson::Value& node, rapidjson::Document::AllocatorType& a) const;
        // The GUI form of the whole list ("type" empty) or of a diff; ignored ids are left out.
        void serialize_collection(coll_helper& coll, std::string_view type) const;
        // Every group that holds the id, each with that contact alone.
        void serialize_contact(std::string_view aimid, coll_helper& coll) const;
        void serialize_ignorelist(coll_helper& coll) const;

        // Server changes: a diff's "data" array read into this (empty) list, a diff of type
        // "created", "updated" or "deleted" applied (removed ids appended in ascending order),
        // one contact's presence taken in, and a whole new list taken over. `update_cl`
        // returns the ids whose avatars must be reloaded.
        int32_t unserialize_diff_json(const rapidjson::Value& data);
        void merge_from_diff(std::string_view type, const std::shared_ptr<contactlist>& diff, std::vector<std::string>& removed);
        void update_presence(std::string_view aimid, const std::shared_ptr<cl_presence>& presence);
        std::vector<std::string> update_cl(const contactlist& other);

        bool exist(std::string_view aimid) const;
        bool exist(const QString& aimid) const { return exist(aimid.toStdString()); }
        bool is_empty() const { return contacts_index_.empty(); }
        std::shared_ptr<cl_presence> get_presence(std::string_view aimid) const;
        std::string get_user_type(std::string_view aimid) const;
        std::shared_ptr<cl_group> get_first_group() const;
        QStringList get_aimids() const;
        QStringList get_ignore_list() const;
        const std::vector<std::shared_ptr<cl_group>>& get_groups() const { return groups_; }

        changed_status get_changed_status() const { return changed_status_; }
        // A presence change never downgrades a pending full save.
        void set_changed_status(changed_status status);
        bool is_search_outdated() const { return search_outdated_; }
        void set_search_outdated(bool outdated) { search_outdated_ = outdated; }
        bool is_icons_changed() const { return icons_changed_; }
        void set_icons_changed(bool changed) { icons_changed_ = changed; }

        void ignore_contact(std::string_view aimid);
        void unignore_contact(std::string_view aimid);
        bool is_ignored(std::string_view aimid) const { return ignorelist_.count(std::string(aimid)) > 0; }
        void set_ignore_list(std::unordered_set<std::string> ignored);
        // A count of -1 is ignored.
        void set_outgoing_msg_count(std::string_view aimid, int32_t count);
        // Enters the buddy's names for the archive; an id already known keeps its record.
        void update_person(const cl_buddy& buddy);
        archive::persons_map_ptr get_persons() const { return persons_; }

        // One match of the local search.
        struct search_match
        {
            std::string aimid;
            bool is_chat = false;
            int32_t priority = 0;
            std::vector<std::string> highlights;
        };
        // Contacts whose upper-cased id, name or nick holds the typed text, or else one of the
        // texts the symbol patterns spell; ordered by id, ignored contacts left out.
        std::vector<search_match> search(const local_contacts_search_params& params) const;
        // The pattern of the newest search that finished with no other search in flight.
        const QString& get_last_search_pattern() const { return last_search_pattern_; }
        void set_last_search_pattern(const QString& pattern) { last_search_pattern_ = pattern; }

    private:
        // Reads one group of a server answer with its buddies, entering each buddy into the
        // index and the persons under the next id; null for a group without a numeric id.
        std::shared_ptr<cl_group> read_group_json(const rapidjson::Value& group_node, const std::function<uint32_t()>& next_buddy_id);

        changed_status changed_status_ = changed_status::none;
        bool search_outdated_ = false;
        bool icons_changed_ = false;
        std::vector<std::shared_ptr<cl_group>> groups_;
        std::unordered_set<std::string> ignorelist_;
        QString last_search_pattern_;
        archive::persons_map_ptr persons_;
        std::map<std::string, std::shared_ptr<cl_buddy>, std::less<>> contacts_index_;
    };
}
