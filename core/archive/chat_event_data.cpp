#include "core/archive/chat_event_data.h"

#include <algorithm>
#include <array>

#include <QDebug>

#include "core/archive/coll_util.h"
#include "core/archive/tlv_form.h"

namespace core::archive
{
    namespace
    {
        enum tlv_type : uint32_t
        {
            type_tlv = 23,
            channel_tlv = 80,
            captcha_tlv = 63,
            sender_tlv = 43,
            sender_friendly_tlv = 24,
            members_friendly_tlv = 25,
            members_tlv = 51,
            requested_by_tlv = 90,
            requested_by_friendly_tlv = 91,
            new_name_tlv = 26,
            new_description_tlv = 33,
            new_rules_tlv = 42,
            new_stamp_tlv = 85,
            new_threads_enabled_tlv = 125,
            generic_tlv = 32,
            sender_status_tlv = 96,
            owner_status_tlv = 97,
            sender_status_description_tlv = 98,
            owner_status_description_tlv = 99,
            task_title_tlv = 118,
            task_assignee_tlv = 119,
            task_end_time_tlv = 120,
            task_status_tlv = 122,
            task_priority_tlv = 126,
            task_editor_tlv = 123,
            added_tag_tlv = 127,
            removed_tag_tlv = 128,
        };

        // The server's suffix of consumer-network ids, dropped from member ids.
        constexpr std::string_view consumer_suffix = "@uin.zibbo";

        bool known(int32_t type) { return type >= 2 && type <= 38; }

        void check_type(int32_t type)
        {
            if (!known(type))
                qWarning("unknown type");
        }

        constexpr std::array<std::pair<std::string_view, int32_t>, 16> member_event_names = { {
            { "addMembers", mchat_add_members },
            { "invite", mchat_invite },
            { "leave", mchat_leave },
            { "delMembers", mchat_del_members },
            { "kicked", mchat_kicked },
            { "admGranted", mchat_adm_granted },
            { "admRevoked", mchat_adm_revoked },
            { "allowedToWrite", mchat_allowed_to_write },
            { "disallowedToWrite", mchat_disallowed_to_write },
            { "waitingForApprove", mchat_waiting_for_approve },
            { "joiningApproved", mchat_joining_approved },
            { "joiningRejected", mchat_joining_rejected },
            { "waitingCanceled", mchat_waiting_canceled },
            { "ownReassigned", mchat_own_reassigned },
            { "absentOwner", mchat_absent_owner },
            { "ownAutoReassign", mchat_own_auto_reassign },
        } };

        int32_t member_event_type_from_string(std::string_view text)
        {
            for (const auto& [name, type] : member_event_names)
                if (name == text)
                    return type;
            return 0;
        }

        QString read_sender(const json::value& node)
        {
            QString sender;
            if (json::get(node, "sender", sender) && sender.isEmpty())
                qWarning("sender is empty");
            return sender;
        }

        QList<QString> read_members(const json::value& node)
        {
            QList<QString> members;
            if (!node.IsObject())
            {
                qWarning("parent is not object");
                return members;
            }
            const auto* list = json::member(node, "members");
            if (!list || !list->IsArray())
                return members;
            for (const auto& e : list->GetArray())
            {
                if (!e.IsString())
                    continue;
                if (e.GetStringLength() == 0)
                {
                    qWarning("member is empty");
                    continue;
                }
                members.push_back(QString::fromUtf8(e.GetString(), static_cast<qsizetype>(e.GetStringLength())));
            }
            return members;
        }

        std::optional<std::vector<std::string>> read_string_list(const json::value& node, const char* name)
        {
            const auto* list = json::member(node, name);
            if (!list || !list->IsArray() || list->Empty())
                return std::nullopt;
            std::vector<std::string> out;
            for (const auto& e : list->GetArray())
                if (e.IsString())
                    out.emplace_back(json::view(e));
            return out;
        }

        QString lookup(const persons_map& persons, const QString& id)
        {
            if (id.isEmpty())
                qWarning("aimid is empty");
            const auto it = persons.find(id.toStdString());
            return it == persons.end() ? id : it->second.friendly;
        }

        void write_member_texts(tlv_form::writer& w, uint32_t type, const QList<QString>& texts)
        {
            const auto mark = w.begin(type);
            for (qsizetype i = 0; i < texts.size(); ++i)
                w.qtext(static_cast<uint32_t>(i), texts[i]);
            w.end(mark);
        }

        QList<QString> read_member_texts(const tlv_form::item& record)
        {
            QList<QString> out;
            const tlv_form::pack_view pack(record);
            for (uint32_t i = 0; i < pack.size(); ++i)
            {
                const auto* item = pack.find(i);
                if (!item)
                {
                    qCritical("item with tag %u is empty", i);
                    break;
                }
                if (item->size == 0)
                    qWarning("member of item with tag %u is empty", i);
                out.push_back(item->qtext());
            }
            return out;
        }

        void push_strings(coll_helper& coll, std::string_view key, const QList<QString>& texts, const char* empty_warning)
        {
            ibase_ptr<iarray> list(coll->create_array());
            list->reserve(static_cast<int32_t>(texts.size()));
            for (const auto& t : texts)
            {
                if (t.isEmpty())
                    qWarning("%s", empty_warning);
                coll::push_qstring(coll.get(), list.get(), t);
            }
            coll.set_value_as_array(key, list.get());
        }
    }

    chat_event_data::chat_event_data(int32_t type)
        : type_(type)
    {
        check_type(type);
    }

    std::shared_ptr<chat_event_data> chat_event_data::make_simple(int32_t type)
    {
        if (!known(type))
            qWarning("simple event type is unknown");
        return std::make_shared<chat_event_data>(type);
    }

    std::shared_ptr<chat_event_data> chat_event_data::make_added_to_buddy_list(const QString& sender)
    {
        if (sender.isEmpty())
            qWarning("sender_aimid is empty");
        auto event = std::make_shared<chat_event_data>(added_to_buddy_list);
        event->sender_ = sender;
        return event;
    }

    std::shared_ptr<chat_event_data> chat_event_data::make_communication_restricted()
    {
        return std::make_shared<chat_event_data>(communication_restricted);
    }

    std::shared_ptr<chat_event_data> chat_event_data::make_generic(const json::value& text_node)
    {
        auto event = std::make_shared<chat_event_data>(generic);
        if (!text_node.IsString())
            qWarning("text_node is not string");
        else
            event->generic_text_ = std::string(json::view(text_node));
        return event;
    }

    std::shared_ptr<chat_event_data> chat_event_data::make_generic(std::string_view text)
    {
        auto event = std::make_shared<chat_event_data>(generic);
        event->generic_text_ = std::string(text);
        return event;
    }

    std::shared_ptr<chat_event_data> chat_event_data::make_member_event(const json::value& message)
    {
        const auto* chat = json::member(message, "chat");
        if (!chat)
            return nullptr;
        if (!chat->IsObject())
            qWarning("node is not object");
        const QString sender = read_sender(*chat);
        if (sender.isEmpty())
            return nullptr;
        std::string chat_type;
        const bool channel = json::get(*chat, "type", chat_type) && chat_type == "channel";
        const auto* member_event = json::member(*chat, "memberEvent");
        if (!member_event || !member_event->IsObject())
            return nullptr;
        std::string type_text;
        if (!json::get(*member_event, "type", type_text))
            return nullptr;
        if (type_text.empty())
        {
            qCritical("type is empty");
            return nullptr;
        }
        const int32_t type = member_event_type_from_string(type_text);
        if (type == 0)
            return nullptr;
        auto event = std::make_shared<chat_event_data>(type);
        event->sender_ = sender;
        event->is_channel_ = channel;
        event->members_ = read_members(*member_event);
        json::get(*member_event, "requestedBy", event->requested_by_);
        return event;
    }

    std::shared_ptr<chat_event_data> chat_event_data::make_modified_info(const json::value& chat)
    {
        if (!chat.IsObject())
            qWarning("node is not object");
        const QString sender = read_sender(chat);
        if (sender.isEmpty())
            return nullptr;
        std::string chat_type;
        const bool channel = json::get(chat, "type", chat_type) && chat_type == "channel";
        const auto* info = json::member(chat, "modifiedInfo");
        if (!info)
        {
            qCritical("no modifiedInfo");
            return nullptr;
        }
        if (!info->IsObject())
        {
            qCritical("modifiedInfo is not object");
            return nullptr;
        }

        std::shared_ptr<chat_event_data> event;
        const auto text_change = [&](const char* key, int32_t type, std::string chat_event_data::*field) {
            std::string text;
            if (json::get(*info, key, text))
            {
                event = std::make_shared<chat_event_data>(type);
                (*event).*field = std::move(text);
            }
        };
        const auto flag_change = [&](const char* key, int32_t type, bool chat_event_data::*field) {
            const auto* v = json::member(*info, key);
            if (!v)
                return;
            bool flag = false;
            if (v->IsBool())
                flag = v->GetBool();
            else if (v->IsInt())
                flag = v->GetInt() != 0;
            else if (v->IsUint())
                flag = v->GetUint() != 0;
            else
                return;
            event = std::make_shared<chat_event_data>(type);
            (*event).*field = flag;
        };

        text_change("name", chat_name_modified, &chat_event_data::new_name_);
        if (info->HasMember("avatarLastModified"))
            event = std::make_shared<chat_event_data>(avatar_modified);
        text_change("about", chat_description_modified, &chat_event_data::new_description_);
        text_change("rules", chat_rules_modified, &chat_event_data::new_rules_);
        text_change("stamp", chat_stamp_modified, &chat_event_data::new_stamp_);
        flag_change("joinModeration", chat_join_moderation_modified, &chat_event_data::new_join_moderation_);
        flag_change("public", chat_public_modified, &chat_event_data::new_public_);
        flag_change("trustRequired", chat_trust_required_modified, &chat_event_data::new_trust_required_);
        flag_change("threadsEnabled", chat_threads_enabled_modified, &chat_event_data::new_threads_enabled_);
        if (event)
        {
            event->sender_ = sender;
            event->is_channel_ = channel;
        }
        return event;
    }

    std::shared_ptr<chat_event_data> chat_event_data::make_status_reply(const json::value& event_node)
    {
        auto event = std::make_shared<chat_event_data>(status_reply);
        if (const auto* reply = json::member(event_node, "statusReply"))
        {
            event->sender_ = read_sender(*reply);
            json::get(*reply, "senderStatus", event->sender_status_);
            json::get(*reply, "ownerStatus", event->owner_status_);
        }
        return event;
    }

    std::shared_ptr<chat_event_data> chat_event_data::make_custom_status_reply(const json::value& event_node)
    {
        auto event = std::make_shared<chat_event_data>(custom_status_reply);
        if (const auto* reply = json::member(event_node, "customStatusReply"))
        {
            event->sender_ = read_sender(*reply);
            if (const auto* s = json::member(*reply, "senderStatus"))
            {
                json::get(*s, "media", event->sender_status_);
                json::get(*s, "text", event->sender_status_description_);
            }
            if (const auto* s = json::member(*reply, "ownerStatus"))
            {
                json::get(*s, "media", event->owner_status_);
                json::get(*s, "text", event->owner_status_description_);
            }
        }
        return event;
    }

    std::shared_ptr<chat_event_data> chat_event_data::make_task_event(const json::value& event_node)
    {
        auto event = std::make_shared<chat_event_data>(task_changed);
        const auto* data = json::member(event_node, "data");
        if (!data || !data->IsObject())
            return event;
        json::get(*data, "user", event->task_editor_);
        auto& change = event->task_;
        if (std::string text; json::get(*data, "title", text))
            change.title_ = std::move(text);
        if (std::string text; json::get(*data, "assignee", text))
            change.assignee_ = std::move(text);
        if (std::string text; json::get(*data, "status", text))
            change.status_ = tasks::status_from_name(text);
        if (int64_t seconds = 0; json::get(*data, "time", seconds))
            change.set_end_time(seconds);
        if (std::string text; json::get(*data, "priority", text))
            change.priority_ = tasks::priority_from_name(text);
        change.added_tags_ = read_string_list(*data, "addedTags");
        change.removed_tags_ = read_string_list(*data, "removedTags");
        return event;
    }

    int32_t chat_event_data::get_type() const
    {
        check_type(type_);
        return type_;
    }

    bool chat_event_data::is_member_event() const
    {
        check_type(type_);
        switch (type_)
        {
        case mchat_add_members:
        case mchat_invite:
        case mchat_leave:
        case mchat_del_members:
        case mchat_kicked:
        case mchat_adm_granted:
        case mchat_adm_revoked:
        case mchat_allowed_to_write:
        case mchat_disallowed_to_write:
        case mchat_waiting_for_approve:
        case mchat_joining_approved:
        case mchat_joining_rejected:
        case mchat_waiting_canceled:
        case mchat_own_reassigned:
        case mchat_absent_owner:
        case mchat_own_auto_reassign:
            return true;
        default:
            return false;
        }
    }

    bool chat_event_data::is_chat_info_event() const
    {
        check_type(type_);
        switch (type_)
        {
        case chat_name_modified:
        case chat_description_modified:
        case chat_rules_modified:
        case chat_stamp_modified:
        case chat_join_moderation_modified:
        case chat_public_modified:
        case chat_trust_required_modified:
        case chat_threads_enabled_modified:
            return true;
        default:
            return false;
        }
    }

    bool chat_event_data::has_sender() const
    {
        check_type(type_);
        switch (type_)
        {
        case 0:
        case 1:
        case buddy_reg:
        case buddy_found:
        case birthday:
        case generic:
        case message_deleted:
        case warn_about_stranger:
        case no_longer_stranger:
        case task_changed:
        case communication_restricted:
            return false;
        default:
            return true;
        }
    }

    void chat_event_data::apply_persons(const persons_map& persons)
    {
        if (has_sender())
        {
            if (sender_.isEmpty())
                qWarning("sender aimid is empty");
            sender_friendly_ = lookup(persons, sender_);
            if (sender_friendly_.isEmpty())
                qWarning("sender friendly is empty");
        }
        if (is_member_event())
        {
            const auto suffix = QString::fromLatin1(consumer_suffix.data(), static_cast<qsizetype>(consumer_suffix.size()));
            for (auto& member : members_)
            {
                const auto at = member.lastIndexOf(suffix);
                if (at >= 0)
                    member.remove(at, suffix.size());
            }
            for (const auto& member : members_)
                members_friendly_.push_back(lookup(persons, member));
            if (!requested_by_.isEmpty())
                requested_by_friendly_ = lookup(persons, requested_by_);
        }
    }

    persons_map chat_event_data::get_persons() const
    {
        persons_map persons;
        const auto insert = [&persons](const QString& id, const QString& friendly) {
            person p;
            p.friendly = friendly;
            persons.emplace(id.toStdString(), std::move(p));
        };
        if (is_member_event())
        {
            if (members_.size() == members_friendly_.size() && !members_.isEmpty())
            {
                for (qsizetype i = 0; i < members_.size(); ++i)
                    insert(members_[i], members_friendly_[i]);
            }
            if (!requested_by_.isEmpty())
                insert(requested_by_, requested_by_friendly_);
        }
        if (has_sender())
            insert(sender_, sender_friendly_);
        return persons;
    }

    void chat_event_data::serialize(tlv_form::writer& w) const
    {
        w.u32(type_tlv, static_cast<uint32_t>(type_));
        w.flag(channel_tlv, is_channel_);
        if (is_captcha_present_)
            w.flag(captcha_tlv, true);
        if (has_sender())
        {
            if (sender_.isEmpty())
                qWarning("sender aimid is empty");
            w.qtext(sender_tlv, sender_);
            if (sender_friendly_.isEmpty())
                qWarning("sender friendly is empty");
            w.qtext(sender_friendly_tlv, sender_friendly_);
        }
        if (is_member_event())
        {
            if (members_friendly_.isEmpty())
                qWarning("friendly members is empty");
            write_member_texts(w, members_friendly_tlv, members_friendly_);
            if (members_.isEmpty())
                qWarning("members is empty");
            write_member_texts(w, members_tlv, members_);
            w.qtext(requested_by_tlv, requested_by_);
            w.qtext(requested_by_friendly_tlv, requested_by_friendly_);
        }
        if (is_chat_info_event())
        {
            switch (type_)
            {
            case chat_name_modified:
                if (new_name_.empty())
                    qWarning("new name is empty");
                w.text(new_name_tlv, new_name_);
                break;
            case chat_description_modified:
                w.text(new_description_tlv, new_description_);
                break;
            case chat_rules_modified:
                w.text(new_rules_tlv, new_rules_);
                break;
            case chat_stamp_modified:
                w.text(new_stamp_tlv, new_stamp_);
                break;
            case chat_threads_enabled_modified:
                w.flag(new_threads_enabled_tlv, new_threads_enabled_);
                break;
            default:
                break;
            }
        }
        check_type(type_);
        if (type_ == generic)
        {
            if (generic_text_.empty())
                qWarning("generic is empty");
            w.text(generic_tlv, generic_text_);
        }
        if (type_ == status_reply || type_ == custom_status_reply)
        {
            w.text(sender_status_tlv, sender_status_);
            w.text(owner_status_tlv, owner_status_);
            w.text(sender_status_description_tlv, sender_status_description_);
            w.text(owner_status_description_tlv, owner_status_description_);
        }
        if (type_ == task_changed)
        {
            if (task_.title_)
                w.text(task_title_tlv, *task_.title_);
            if (task_.assignee_)
                w.text(task_assignee_tlv, *task_.assignee_);
            if (task_.end_time_)
                w.i64(task_end_time_tlv, task_.get_end_time());
            if (task_.status_)
                w.text(task_status_tlv, tasks::status_name(*task_.status_));
            if (task_.priority_)
                w.text(task_priority_tlv, tasks::priority_name(*task_.priority_));
            w.text(task_editor_tlv, task_editor_);
            if (task_.added_tags_)
                for (const auto& tag : *task_.added_tags_)
                    w.text(added_tag_tlv, tag);
            if (task_.removed_tags_)
                for (const auto& tag : *task_.removed_tags_)
                    w.text(removed_tag_tlv, tag);
        }
    }

    std::shared_ptr<chat_event_data> chat_event_data::make_from_tlv(const tlv_form::pack_view& pack)
    {
        const auto* type_item = pack.find(type_tlv);
        auto event = std::make_shared<chat_event_data>(type_item ? static_cast<int32_t>(type_item->u32()) : 0);
        auto& e = *event;
        if (const auto* i = pack.find(channel_tlv))
            e.is_channel_ = i->flag();
        if (const auto* i = pack.find(captcha_tlv))
            e.is_captcha_present_ = i->flag();
        if (e.has_sender())
        {
            if (const auto* i = pack.find(sender_friendly_tlv))
                e.sender_friendly_ = i->qtext();
            if (const auto* i = pack.find(sender_tlv))
            {
                if (i->size == 0)
                    qWarning("sender aimid is empty");
                e.sender_ = i->qtext();
            }
        }
        if (e.is_member_event())
        {
            if (const auto* i = pack.find(members_friendly_tlv))
                e.members_friendly_ = read_member_texts(*i);
            else
                qWarning("item chat_members is empty");
            if (const auto* i = pack.find(members_tlv))
                e.members_ = read_member_texts(*i);
            if (const auto* i = pack.find(requested_by_tlv))
                e.requested_by_ = i->qtext();
            if (const auto* i = pack.find(requested_by_friendly_tlv))
                e.requested_by_friendly_ = i->qtext();
        }
        if (e.is_chat_info_event())
        {
            const auto read_text = [&pack](uint32_t type, std::string& out) {
                if (const auto* i = pack.find(type))
                    out = i->text();
            };
            switch (e.type_)
            {
            case chat_name_modified:
                read_text(new_name_tlv, e.new_name_);
                break;
            case chat_description_modified:
                read_text(new_description_tlv, e.new_description_);
                break;
            case chat_rules_modified:
                read_text(new_rules_tlv, e.new_rules_);
                break;
            case chat_stamp_modified:
                read_text(new_stamp_tlv, e.new_stamp_);
                break;
            case chat_threads_enabled_modified:
                if (const auto* i = pack.find(new_threads_enabled_tlv))
                    e.new_threads_enabled_ = i->flag();
                break;
            default:
                break;
            }
        }
        check_type(e.type_);
        const auto text_of = [&pack](uint32_t type) {
            const auto* i = pack.find(type);
            return i ? i->text() : std::string();
        };
        if (e.type_ == generic)
            e.generic_text_ = text_of(generic_tlv);
        if (e.type_ == status_reply || e.type_ == custom_status_reply)
        {
            e.sender_status_ = text_of(sender_status_tlv);
            e.owner_status_ = text_of(owner_status_tlv);
            e.sender_status_description_ = text_of(sender_status_description_tlv);
            e.owner_status_description_ = text_of(owner_status_description_tlv);
        }
        if (e.type_ == task_changed)
        {
            e.task_editor_ = text_of(task_editor_tlv);
            if (const auto* i = pack.find(task_title_tlv))
                e.task_.title_ = i->text();
            if (const auto* i = pack.find(task_assignee_tlv))
                e.task_.assignee_ = i->text();
            if (const auto* i = pack.find(task_end_time_tlv))
                e.task_.set_end_time(i->i64());
            if (const auto* i = pack.find(task_status_tlv))
                e.task_.status_ = tasks::status_from_name(i->view());
            if (const auto* i = pack.find(task_priority_tlv))
                e.task_.priority_ = tasks::priority_from_name(i->view());
            for (const auto& i : pack.items())
            {
                if (i.type == added_tag_tlv)
                {
                    if (!e.task_.added_tags_)
                        e.task_.added_tags_.emplace();
                    e.task_.added_tags_->push_back(i.text());
                }
                else if (i.type == removed_tag_tlv)
                {
                    if (!e.task_.removed_tags_)
                        e.task_.removed_tags_.emplace();
                    e.task_.removed_tags_->push_back(i.text());
                }
            }
        }
        return event;
    }

    void chat_event_data::serialize(coll_helper& coll) const
    {
        if (!coll.get())
        {
            qCritical("collection is nullptr");
            return;
        }
        coll.set_value_as_int("type", type_);
        coll.set_value_as_bool("is_channel", is_channel_);
        if (is_captcha_present_)
            coll.set_value_as_bool("is_captcha_present", true);
        if (has_sender())
            coll.set_value_as_qstring("sender", sender_);
        if (is_member_event())
        {
            if (members_friendly_.isEmpty())
                qWarning("friendly members is empty");
            push_strings(coll, "mchat/members", members_friendly_, "friendly is empty");
            push_strings(coll, "mchat/members_aimids", members_, "member is empty");
            coll.set_value_as_qstring("mchat/requested_by", requested_by_);
        }
        const auto text = [&coll](std::string_view key, const std::string& value) {
            if (!value.empty())
                coll.set_value_as_string(key, value);
        };
        if (is_chat_info_event())
        {
            switch (type_)
            {
            case chat_name_modified:
                text("chat/new_name", new_name_);
                break;
            case chat_description_modified:
                text("chat/new_description", new_description_);
                break;
            case chat_rules_modified:
                text("chat/new_rules", new_rules_);
                break;
            case chat_stamp_modified:
                text("chat/new_stamp", new_stamp_);
                break;
            case chat_join_moderation_modified:
                coll.set_value_as_bool("chat/new_join_moderation", new_join_moderation_);
                break;
            case chat_public_modified:
                coll.set_value_as_bool("chat/new_public", new_public_);
                break;
            case chat_trust_required_modified:
                coll.set_value_as_bool("chat/new_trust", new_trust_required_);
                break;
            case chat_threads_enabled_modified:
                coll.set_value_as_bool("chat/new_threads_enabled", new_threads_enabled_);
                break;
            default:
                break;
            }
        }
        if (type_ == status_reply || type_ == custom_status_reply)
        {
            text("stats_reply/sender_status", sender_status_);
            text("stats_reply/owner_status", owner_status_);
            text("stats_reply/sender_status_description", sender_status_description_);
            text("stats_reply/owner_status_description", owner_status_description_);
        }
        if (type_ == task_changed)
        {
            coll_helper task_event(coll->create_collection(), true);
            if (!task_editor_.empty())
                task_event.set_value_as_string("editor", task_editor_);
            task_.serialize(task_event);
            coll.set_value_as_collection("task_event", task_event.get());
        }
        check_type(type_);
        if (type_ == generic)
        {
            if (generic_text_.empty())
                qWarning("generic is empty");
            text("generic", generic_text_);
        }
    }
}
