#include "core/wim/history_reply.h"

#include <map>

#include <QtGlobal>

#include "core/archive/chat_event_data.h"
#include "core/tools/json_helper.h"

namespace core::wim
{
    namespace
    {
        // The names of every contact that a message's parts refer to.
        void apply_persons(archive::history_message& message, const archive::persons_map& persons)
        {
            if (message.chat_event)
                message.chat_event->apply_persons(persons);
            if (message.chat)
                message.chat->apply_persons(persons);
            message.apply_persons_to_mentions(persons);
            message.apply_persons_to_quotes(persons);
            message.apply_persons_to_voip(persons);
        }
    }

    bool read_message_list(const rapidjson::Value& node, int64_t older_msg_id, const std::string& contact, history_messages& messages,
                           const archive::persons_map& persons, bool tail_mode, std::string_view member)
    {
        const auto* list = tools::find_member(node, member);
        if (!list)
            return true;
        if (!list->IsArray())
            return false;
        if (list->Empty())
            return true;

        const auto size = list->Size();
        messages.reserve(messages.size() + size);
        int64_t prev_id = older_msg_id;
        const auto first_kept = messages.size();
        for (rapidjson::SizeType n = 0; n < size; ++n)
        {
            const auto& element = (*list)[tail_mode ? size - 1 - n : n];
            auto message = std::make_shared<archive::history_message>();
            if (message->unserialize(element, contact) != 0)
                continue;
            if (message->msgid == prev_id)
            {
                qDebug("server issue detected, message skipped older_msg_id=<%lld> prev_msg_id=<%lld> msg_id=<%lld>",
                       static_cast<long long>(older_msg_id), static_cast<long long>(prev_id), static_cast<long long>(message->msgid));
                continue;
            }
            message->prev_msgid = prev_id;
            prev_id = message->msgid;
            messages.push_back(std::move(message));
        }

        for (auto i = first_kept; i < messages.size(); ++i)
        {
            auto& message = *messages[i];
            if (!persons.empty())
                message.sender_friendly = persons.begin()->second.friendly;
            apply_persons(message, persons);
        }
        return true;
    }

    heads_list read_heads(const rapidjson::Value& heads, const archive::persons_map& persons)
    {
        heads_list out;
        if (!heads.IsArray())
            return out;
        out.reserve(heads.Size());
        for (const auto& head : heads.GetArray())
        {
            std::string aimid;
            if (!tools::unserialize_value(head, "sn", aimid))
                continue;
            const auto person = persons.find(aimid);
            std::string friendly = person == persons.end() ? std::string() : person->second.friendly.toStdString();
            out.emplace_back(std::move(aimid), std::move(friendly));
        }
        return out;
    }

    modification_list read_modifications(const rapidjson::Value& patch)
    {
        modification_list out;
        if (!patch.IsArray() || patch.Empty())
            return out;

        std::map<int64_t, std::unique_ptr<history_patch>> changes;
        std::map<int64_t, std::unique_ptr<history_patch>> pins;
        for (const auto& element : patch.GetArray())
        {
            int64_t msg_id = 0;
            std::string type_text;
            if (!tools::unserialize_value(element, "msgId", msg_id) || !tools::unserialize_value(element, "type", type_text))
                continue;
            const auto type = history_patch_type_from_name(type_text);
            if (type == history_patch_type::invalid)
                continue;

            if (type == history_patch_type::pinned || type == history_patch_type::unpinned)
            {
                pins[msg_id] = make_history_patch(type, msg_id);
                continue;
            }
            auto& stored = changes[msg_id];
            // A deletion stands against every later change of the same message.
            if (!stored || stored->get_type() != history_patch_type::deleted)
                stored = make_history_patch(type, msg_id);
        }

        out.reserve(changes.size() + pins.size());
        for (auto& [id, change] : changes)
            out.emplace_back(id, std::move(change));
        for (auto& [id, pin] : pins)
            out.emplace_back(id, std::move(pin));
        return out;
    }

    void apply_modifications(const modification_list& modifications, history_messages& messages)
    {
        for (const auto& [msg_id, patch] : modifications)
        {
            std::shared_ptr<archive::chat_event_data> chat_event;
            for (const auto& message : messages)
            {
                if (message->msgid == msg_id)
                {
                    chat_event = message->chat_event;
                    break;
                }
            }

            switch (patch->get_type())
            {
                case history_patch_type::deleted:
                    messages.push_back(archive::history_message::make_deleted_patch(msg_id, {}));
                    break;
                case history_patch_type::modified:
                    messages.push_back(archive::history_message::make_modified_patch(msg_id, {}, std::move(chat_event)));
                    break;
                case history_patch_type::updated:
                case history_patch_type::set_reactions:
                case history_patch_type::add_thread:
                    messages.push_back(archive::history_message::make_updated_patch(msg_id, {}));
                    break;
                case history_patch_type::clear:
                    messages.push_back(archive::history_message::make_cleared_patch(msg_id, {}));
                    break;
                case history_patch_type::pinned:
                    qInfo("message pinned %lld", static_cast<long long>(msg_id));
                    break;
                case history_patch_type::unpinned:
                    qInfo("message unpinned %lld", static_cast<long long>(msg_id));
                    break;
                case history_patch_type::invalid:
                    break;
            }
        }
    }

    bool read_outgoing_messages(const rapidjson::Value& node, const std::string& contact, history_messages& messages,
                                std::string_view member)
    {
        const auto* list = tools::find_member(node, member);
        if (!list)
            return true;
        if (!list->IsArray())
            return false;
        messages.reserve(messages.size() + list->Size());
        for (const auto& element : list->GetArray())
        {
            auto message = std::make_shared<archive::history_message>();
            message->unserialize(element, contact);
            message->set_outgoing(true);
            messages.push_back(std::move(message));
        }
        return true;
    }

    void set_last_message(const history_messages& messages, archive::dlg_state& state)
    {
        const auto last_msgid = state.get_last_msgid();
        if (last_msgid <= 0)
            return;
        for (const auto& message : messages)
        {
            if (message->msgid == last_msgid)
            {
                state.set_last_message(*message);
                return;
            }
        }
    }
}
