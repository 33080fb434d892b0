#include "core/wim/contactlist.h"

#include <atomic>

#include "common/utils/chat_id.h"
#include "core/archive/coll_util.h"
#include "core/collection_helper.h"
#include "core/tools/json_helper.h"
#include "core/urls/service_urls.h"

namespace core::wim
{
    namespace
    {
        // Numbers given to the buddies that the list reader makes, for the process's life.
        std::atomic<uint32_t> read_buddy_counter = 0;

        void add_text(rapidjson::Value& node, const char* name, const std::string& text, rapidjson::Document::AllocatorType& a)
        {
            if (!text.empty())
                tools::add_member(node, name, tools::make_string(text, a), a);
        }

        void set_text(coll_helper& coll, std::string_view name, const std::string& text)
        {
            if (!text.empty())
                coll.set_value_as_string(name, text);
        }

        coll_helper group_collection(const coll_helper& factory, const cl_group& group)
        {
            coll_helper out(factory->create_collection(), true);
            set_text(out, "group_name", group.name);
            out.set_value_as_int("group_id", static_cast<int32_t>(group.id));
            out.set_value_as_bool("added", group.added);
            out.set_value_as_bool("removed", group.removed);
            return out;
        }

        void push_buddy(const coll_helper& factory, iarray* contacts, const cl_buddy& buddy)
        {
            coll_helper contact(factory->create_collection(), true);
            set_text(contact, "aimId", buddy.aimid);
            buddy.presence->serialize_collection(contact);
            archive::coll::push_collection(factory.get(), contacts, contact.get());
        }
    }

    void cl_presence::unserialize_json(const rapidjson::Value& node)
    {
        search_cache_aimid.clear();
        search_cache_friendly.clear();
        search_cache_nick.clear();
        search_cache_ab_contact_name.clear();
        search_cache_sms_number.clear();
        friendly_words.clear();
        ab_contact_name_words.clear();

        tools::unserialize_value(node, "userType", user_type);
        tools::unserialize_value(node, "friendly", friendly);
        tools::unserialize_value(node, "iconId", icon_id);
        tools::unserialize_value(node, "bigIconId", big_icon_id);
        tools::unserialize_value(node, "largeIconId", large_icon_id);
        tools::unserialize_value(node, "statusMsg", status_msg);
        tools::unserialize_value(node, "nick", nick);
        tools::unserialize_flag(node, "mute", muted);
        tools::unserialize_flag(node, "counterEnabled", counter_enabled);
        tools::unserialize_flag(node, "official", is_official);
        tools::unserialize_flag(node, "deleted", deleted);
        tools::unserialize_value(node, "outgoingCount", outgoing_msg_count);
        tools::unserialize_flag(node, "public", is_public);
        tools::unserialize_flag(node, "livechat", is_live_chat);
        if (tools::unserialize_value(node, "chatType", chat_type))
            is_channel = chat_type == "channel";
        lastseen.unserialize(node);
        tools::unserialize_value(node, "abContactName", ab_contact_name);
        tools::unserialize_value(node, "smsNumber", sms_number);
        tools::unserialize_value(node, "otherNumber", other_number);
        if (const auto* custom_status = tools::find_member(node, "status"); custom_status && custom_status->IsObject())
            status.unserialize(*custom_status);
        if (std::string auto_addition; tools::unserialize_value(node, "autoAddition", auto_addition))
            auto_added = !auto_addition.empty();
        tools::unserialize_flag(node, "bot", is_bot);
        tools::unserialize_flag(node, "isFederation", is_federation);
        if (const auto* caps = tools::find_member(node, "capabilities"); caps && caps->IsArray())
        {
            for (const auto& cap : caps->GetArray())
            {
                if (cap.IsString())
                    capabilities.emplace(tools::string_view_of(cap));
            }
        }
    }

    void cl_presence::serialize_json(rapidjson::Value& node, rapidjson::Document::AllocatorType& a) const
    {
        add_text(node, "userType", user_type, a);
        add_text(node, "friendly", friendly, a);
        add_text(node, "iconId", icon_id, a);
        add_text(node, "bigIconId", big_icon_id, a);
        add_text(node, "largeIconId", large_icon_id, a);
        add_text(node, "statusMsg", status_msg, a);
        add_text(node, "nick", nick, a);
        if (muted)
            tools::add_member(node, "mute", true, a);
        // Servers of older protocol versions know only the mute flag.
        const bool counter = get_client_api_versions().effective() < 106 ? !muted : counter_enabled;
        tools::add_member(node, "counterEnabled", counter, a);
        if (is_official)
            tools::add_member(node, "official", true, a);
        if (deleted)
            tools::add_member(node, "deleted", true, a);
        if (outgoing_msg_count > 0)
            tools::add_member(node, "outgoingCount", outgoing_msg_count, a);

        if (is_chat)
        {
            if (is_public)
                tools::add_member(node, "public", true, a);
            if (is_live_chat)
                tools::add_member(node, "livechat", true, a);
            add_text(node, "chatType", chat_type, a);
        }
        else
        {
            lastseen.serialize_json(node, a);
            add_text(node, "abContactName", ab_contact_name, a);
            add_text(node, "smsNumber", sms_number, a);
            add_text(node, "otherNumber", other_number, a);
        }

        if (!status.get_status().isEmpty())
            status.serialize(node, a);
        if (auto_added)
            tools::add_member(node, "autoAddition", rapidjson::StringRef("autoAddSaved"), a);
        tools::add_member(node, "bot", is_bot, a);
        tools::add_member(node, "isFederation", is_federation, a);
        if (!capabilities.empty())
        {
            rapidjson::Value caps(rapidjson::kArrayType);
            for (const auto& cap : capabilities)
                caps.PushBack(tools::make_string(cap, a), a);
            tools::add_member(node, "capabilities", caps, a);
        }
    }

    void cl_presence::serialize_collection(coll_helper& coll) const
    {
        set_text(coll, "userType", user_type);
        set_text(coll, "statusMsg", status_msg);
        set_text(coll, "otherNumber", other_number);
        set_text(coll, "smsNumber", sms_number);
        set_text(coll, "friendly", friendly);
        set_text(coll, "nick", nick);
        set_text(coll, "abContactName", ab_contact_name);
        coll.set_value_as_bool("is_chat", is_chat);
        coll.set_value_as_bool("mute", muted);
        coll.set_value_as_bool("counterEnabled", counter_enabled);
        coll.set_value_as_bool("official", is_official);
        coll.set_value_as_int("outgoingCount", outgoing_msg_count);
        coll.set_value_as_bool("livechat", is_live_chat);
        set_text(coll, "iconId", icon_id);
        set_text(coll, "bigIconId", big_icon_id);
        set_text(coll, "largeIconId", large_icon_id);
        coll.set_value_as_bool("public", is_public);
        coll.set_value_as_bool("channel", is_channel);
        coll.set_value_as_bool("autoAddition", auto_added);
        coll.set_value_as_bool("deleted", deleted);
        coll.set_value_as_bool("bot", is_bot);
        coll.set_value_as_bool("isFederation", is_federation);
        lastseen.serialize(coll);
        if (!status.get_status().isEmpty())
            status.serialize(coll);
    }

    contactlist::contactlist()
        : persons_(std::make_shared<archive::persons_map>())
    {
    }

    std::shared_ptr<cl_group> contactlist::read_group_json(const rapidjson::Value& group_node, const std::function<uint32_t()>& next_buddy_id)
    {
        const auto* id = tools::find_member(group_node, "id");
        if (!id || !id->IsInt())
            return nullptr;

        auto group = std::make_shared<cl_group>();
        group->id = static_cast<uint32_t>(id->GetInt());
        tools::unserialize_value(group_node, "name", group->name);

        if (const auto* buddies = tools::find_member(group_node, "buddies"); buddies && buddies->IsArray())
        {
            group->buddies.reserve(buddies->Size());
            for (const auto& buddy_node : buddies->GetArray())
            {
                auto buddy = std::make_shared<cl_buddy>();
                if (!tools::unserialize_value(buddy_node, "aimId", buddy->aimid))
                    continue;
                buddy->id = next_buddy_id();
                buddy->presence->unserialize_json(buddy_node);
                if (Utils::isChat(QString::fromStdString(buddy->aimid)))
                    buddy->presence->is_chat = true;
                update_person(*buddy);
                contacts_index_[buddy->aimid] = buddy;
                group->buddies.push_back(std::move(buddy));
            }
        }
        return group;
    }

    int32_t contactlist::unserialize_json(const rapidjson::Value& node)
    {
        if (const auto* groups = tools::find_member(node, "groups"); groups && groups->IsArray())
        {
            for (const auto& group_node : groups->GetArray())
            {
                if (auto group = read_group_json(group_node, [] { return ++read_buddy_counter; }))
                    groups_.push_back(std::move(group));
            }
        }

        if (const auto* ignored = tools::find_member(node, "ignorelist"); ignored && ignored->IsArray())
        {
            for (const auto& entry : ignored->GetArray())
            {
                if (std::string aimid; tools::unserialize_value(entry, "aimId", aimid))
                    ignorelist_.insert(std::move(aimid));
            }
        }
        return 0;
    }

    void contactlist::serialize_json(rapidjson::Value& node, rapidjson::Document::AllocatorType& a) const
    {
        rapidjson::Value groups(rapidjson::kArrayType);
        for (const auto& group : groups_)
        {
            rapidjson::Value group_node(rapidjson::kObjectType);
            tools::add_member(group_node, "name", tools::make_string(group->name, a), a);
            tools::add_member(group_node, "id", group->id, a);
            rapidjson::Value buddies(rapidjson::kArrayType);
            for (const auto& buddy : group->buddies)
            {
                rapidjson::Value buddy_node(rapidjson::kObjectType);
                tools::add_member(buddy_node, "aimId", tools::make_string(buddy->aimid, a), a);
                buddy->presence->serialize_json(buddy_node, a);
                buddies.PushBack(buddy_node, a);
            }
            tools::add_member(group_node, "buddies", buddies, a);
            groups.PushBack(group_node, a);
        }
        tools::add_member(node, "groups", groups, a);

        rapidjson::Value ignored(rapidjson::kArrayType);
        for (const auto& aimid : ignorelist_)
        {
            rapidjson::Value entry(rapidjson::kObjectType);
            tools::add_member(entry, "aimId", tools::make_string(aimid, a), a);
            ignored.PushBack(entry, a);
        }
        tools::add_member(node, "ignorelist", ignored, a);
    }

    void contactlist::serialize_collection(coll_helper& coll, std::string_view type) const
    {
        if (!type.empty())
            coll.set_value_as_string("type", type);

        ibase_ptr<iarray> groups(coll->create_array());
        groups->reserve(static_cast<int32_t>(groups_.size()));
        for (const auto& group : groups_)
        {
            auto group_coll = group_collection(coll, *group);
            ibase_ptr<iarray> contacts(coll->create_array());
            contacts->reserve(static_cast<int32_t>(group->buddies.size()));
            for (const auto& buddy : group->buddies)
            {
                if (!is_ignored(buddy->aimid))
                    push_buddy(coll, contacts.get(), *buddy);
            }
            group_coll.set_value_as_array("contacts", contacts.get());
            archive::coll::push_collection(coll.get(), groups.get(), group_coll.get());
        }
        coll.set_value_as_array("groups", groups.get());
    }

    void contactlist::serialize_contact(std::string_view aimid, coll_helper& coll) const
    {
        ibase_ptr<iarray> groups(coll->create_array());
        for (const auto& group : groups_)
        {
            for (const auto& buddy : group->buddies)
            {
                if (buddy->aimid != aimid)
                    continue;
                auto group_coll = group_collection(coll, *group);
                ibase_ptr<iarray> contacts(coll->create_array());
                push_buddy(coll, contacts.get(), *buddy);
                group_coll.set_value_as_array("contacts", contacts.get());
                archive::coll::push_collection(coll.get(), groups.get(), group_coll.get());
            }
        }
        if (!groups->empty())
            coll.set_value_as_array("groups", groups.get());
    }

    void contactlist::serialize_ignorelist(coll_helper& coll) const
    {
        ibase_ptr<iarray> aimids(coll->create_array());
        aimids->reserve(static_cast<int32_t>(ignorelist_.size()));
        for (const auto& aimid : ignorelist_)
            archive::coll::push_string(coll.get(), aimids.get(), aimid);
        coll.set_value_as_array("aimids", aimids.get());
    }

    bool contactlist::exist(std::string_view aimid) const
    {
        return contacts_index_.find(aimid) != contacts_index_.end();
    }

    std::shared_ptr<cl_presence> contactlist::get_presence(std::string_view aimid) const
    {
        const auto it = contacts_index_.find(aimid);
        return it == contacts_index_.end() ? nullptr : it->second->presence;
    }

    std::string contactlist::get_user_type(std::string_view aimid) const
    {
        const auto presence = get_presence(aimid);
        return presence ? presence->user_type : std::string();
    }

    std::shared_ptr<cl_group> contactlist::get_first_group() const
    {
        return groups_.empty() ? nullptr : groups_.front();
    }

    QStringList contactlist::get_aimids() const
    {
        QStringList out;
        out.reserve(static_cast<qsizetype>(contacts_index_.size()));
        for (const auto& [aimid, buddy] : contacts_index_)
            out.push_back(QString::fromStdString(aimid));
        return out;
    }

    QStringList contactlist::get_ignore_list() const
    {
        QStringList out;
        out.reserve(static_cast<qsizetype>(ignorelist_.size()));
        for (const auto& aimid : ignorelist_)
            out.push_back(QString::fromStdString(aimid));
        return out;
    }

    void contactlist::set_changed_status(changed_status status)
    {
        if (changed_status_ == changed_status::full && status == changed_status::presence)
            return;
        changed_status_ = status;
    }

    void contactlist::ignore_contact(std::string_view aimid)
    {
        if (ignorelist_.emplace(aimid).second)
            set_changed_status(changed_status::full);
    }

    void contactlist::unignore_contact(std::string_view aimid)
    {
        if (ignorelist_.erase(std::string(aimid)) > 0)
            set_changed_status(changed_status::full);
    }

    void contactlist::set_ignore_list(std::unordered_set<std::string> ignored)
    {
        ignorelist_ = std::move(ignored);
        set_changed_status(changed_status::full);
        search_outdated_ = true;
    }

    void contactlist::set_outgoing_msg_count(std::string_view aimid, int32_t count)
    {
        if (count == -1)
            return;
        if (const auto presence = get_presence(aimid))
        {
            presence->outgoing_msg_count = count;
            if (changed_status_ != changed_status::full)
                changed_status_ = changed_status::presence;
        }
    }

    void contactlist::update_person(const cl_buddy& buddy)
    {
        archive::person person;
        person.friendly = QString::fromStdString(buddy.presence->friendly);
        person.nick = QString::fromStdString(buddy.presence->nick);
        person.official = buddy.presence->is_official;
        persons_->emplace(buddy.aimid, std::move(person));
    }
}
