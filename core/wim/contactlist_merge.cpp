// How the contact list takes in the server's changes: diffs, presence updates and a whole new
// list.

#include <algorithm>
#include <map>

#include <QtGlobal>

#include "common/utils/chat_id.h"
#include "core/tools/json_helper.h"
#include "core/wim/contactlist.h"

namespace core::wim
{
    namespace
    {
        bool icons_differ(const cl_presence& a, const cl_presence& b)
        {
            return a.icon_id != b.icon_id || a.big_icon_id != b.big_icon_id || a.large_icon_id != b.large_icon_id;
        }
    }

    int32_t contactlist::unserialize_diff_json(const rapidjson::Value& data)
    {
        if (!data.IsArray())
            return 0;
        uint32_t buddy_counter = 0;
        for (const auto& group_node : data.GetArray())
        {
            auto group = read_group_json(group_node, [&buddy_counter] { return ++buddy_counter; });
            if (!group)
                continue;
            group->added = tools::find_member(group_node, "added") != nullptr;
            group->removed = tools::find_member(group_node, "removed") != nullptr;
            groups_.push_back(std::move(group));
        }
        return 0;
    }

    void contactlist::merge_from_diff(std::string_view type, const std::shared_ptr<contactlist>& diff, std::vector<std::string>& removed)
    {
        if (!diff)
            return;

        if (type == "created")
        {
            for (const auto& diff_group : diff->groups_)
            {
                if (diff_group->added)
                {
                    auto group = std::make_shared<cl_group>();
                    group->id = diff_group->id;
                    group->name = diff_group->name;
                    groups_.push_back(std::move(group));
                }
                for (const auto& group : groups_)
                {
                    if (group->id != diff_group->id)
                        continue;
                    for (const auto& buddy : diff_group->buddies)
                    {
                        qInfo("contact-list-debug merge_from_diff add person. buddie, cl index %s", buddy->aimid.c_str());
                        update_person(*buddy);
                        group->buddies.push_back(buddy);
                        contacts_index_[buddy->aimid] = buddy;
                    }
                }
            }
            set_changed_status(changed_status::full);
        }
        else if (type == "updated")
        {
            for (const auto& diff_group : diff->groups_)
            {
                for (const auto& buddy : diff_group->buddies)
                {
                    update_person(*buddy);
                    update_presence(buddy->aimid, buddy->presence);
                }
            }
            set_changed_status(changed_status::presence);
        }
        else if (type == "deleted")
        {
            std::map<std::string, int32_t> counters;
            for (const auto& diff_group : diff->groups_)
            {
                for (auto group_it = groups_.begin(); group_it != groups_.end();)
                {
                    auto& group = *group_it;
                    if (group->id == diff_group->id)
                    {
                        for (const auto& buddy : diff_group->buddies)
                        {
                            const auto before = group->buddies.size();
                            std::erase_if(group->buddies, [&buddy](const auto& b) { return b->aimid == buddy->aimid; });
                            counters[buddy->aimid] += static_cast<int32_t>(before - group->buddies.size());
                        }
                        if (diff_group->removed)
                        {
                            group_it = groups_.erase(group_it);
                            continue;
                        }
                    }
                    else
                    {
                        for (const auto& buddy : diff_group->buddies)
                        {
                            const bool held = std::any_of(group->buddies.begin(), group->buddies.end(),
                                                          [&buddy](const auto& b) { return b->aimid == buddy->aimid; });
                            if (held)
                                ++counters[buddy->aimid];
                        }
                    }
                    ++group_it;
                }
            }
            for (const auto& [aimid, count] : counters)
            {
                if (count != 1)
                    continue;
                contacts_index_.erase(aimid);
                removed.push_back(aimid);
            }
            set_changed_status(changed_status::full);
        }
        else
        {
            return;
        }
        search_outdated_ = true;
    }

    void contactlist::update_presence(std::string_view aimid, const std::shared_ptr<cl_presence>& presence)
    {
        const auto stored = get_presence(aimid);
        if (!stored)
        {
            qInfo("contact-list-debug update_presence failed: cannot get presence for %s", std::string(aimid).c_str());
            return;
        }
        if (!presence)
            return;

        if (stored->friendly != presence->friendly || stored->ab_contact_name != presence->ab_contact_name || stored->nick != presence->nick)
        {
            stored->search_cache_aimid.clear();
            stored->search_cache_friendly.clear();
            stored->search_cache_nick.clear();
            stored->search_cache_ab_contact_name.clear();
            stored->search_cache_sms_number.clear();
            stored->friendly_words.clear();
            stored->ab_contact_name_words.clear();
        }

        stored->user_type = presence->user_type;
        stored->chat_type = presence->chat_type;
        stored->status_msg = presence->status_msg;
        stored->other_number = presence->other_number;
        stored->sms_number = presence->sms_number;
        stored->capabilities = presence->capabilities;
        stored->friendly = presence->friendly;
        stored->nick = presence->nick;
        stored->is_chat = presence->is_chat;
        stored->muted = presence->muted;
        stored->is_live_chat = presence->is_live_chat;
        stored->is_official = presence->is_official;
        stored->is_public = presence->is_public;
        stored->auto_added = presence->auto_added;
        stored->deleted = presence->deleted;
        stored->is_bot = presence->is_bot;
        stored->is_federation = presence->is_federation;
        if (stored->lastseen.get_state() != last_seen::bot)
            stored->lastseen = presence->lastseen;
        stored->status = presence->status;

        icons_changed_ = icons_differ(*stored, *presence);
        stored->icon_id = presence->icon_id;
        stored->big_icon_id = presence->big_icon_id;
        stored->large_icon_id = presence->large_icon_id;

        if (changed_status_ != changed_status::full)
            changed_status_ = changed_status::presence;
    }

    std::vector<std::string> contactlist::update_cl(const contactlist& other)
    {
        groups_ = other.groups_;

        std::vector<std::string> reload;
        std::map<std::string, int32_t> outgoing_counts;
        for (const auto& [aimid, buddy] : contacts_index_)
        {
            outgoing_counts.emplace(aimid, buddy->presence->outgoing_msg_count);
            const auto it = other.contacts_index_.find(aimid);
            if (it == other.contacts_index_.end() || icons_differ(*buddy->presence, *it->second->presence))
                reload.push_back(aimid);
        }

        contacts_index_ = other.contacts_index_;
        for (const auto& [aimid, buddy] : contacts_index_)
        {
            if (const auto count = outgoing_counts.find(aimid); count != outgoing_counts.end())
                buddy->presence->outgoing_msg_count = count->second;
        }

        changed_status_ = changed_status::full;
        search_outdated_ = true;
        return reload;
    }
}
