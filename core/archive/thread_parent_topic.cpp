#include "core/archive/thread_parent_topic.h"

#include "core/archive/tlv_form.h"
#include "core/collection_helper.h"

namespace core::archive
{
    namespace
    {
        enum tlv_type : uint32_t
        {
            chat_id_tlv = 1,
            message_id_tlv = 2,
            task_id_tlv = 3,
            conference_id_tlv = 4,
            type_tlv = 5,
        };
    }

    std::string_view parent_topic_type_name(int32_t type)
    {
        switch (type)
        {
        case thread_parent_topic::message:
            return "message";
        case thread_parent_topic::task:
            return "task";
        case thread_parent_topic::call:
            return "call";
        default:
            return {};
        }
    }

    int32_t parent_topic_type_from_name(std::string_view name)
    {
        for (int32_t t : { thread_parent_topic::message, thread_parent_topic::task, thread_parent_topic::call })
        {
            if (parent_topic_type_name(t) == name)
                return t;
        }
        return thread_parent_topic::none;
    }

    bool thread_parent_topic::is_valid() const
    {
        switch (type)
        {
        case message:
            return !chat_id.empty();
        case task:
            return !task_id.empty();
        case call:
            return !conference_id.empty();
        default:
            return false;
        }
    }

    void thread_parent_topic::serialize(json::value& node, json::allocator& a) const
    {
        node.AddMember("type", json::string_value(parent_topic_type_name(type), a), a);
        node.AddMember("chatId", json::string_value(chat_id, a), a);
        node.AddMember("messageId", message_id, a);
        if (type == task)
            node.AddMember("taskId", json::string_value(task_id, a), a);
        else if (type == call)
            node.AddMember("conferenceId", json::string_value(conference_id, a), a);
    }

    bool thread_parent_topic::unserialize(const json::value& node)
    {
        std::string type_text;
        if (json::get(node, "type", type_text))
            type = parent_topic_type_from_name(type_text);
        json::get(node, "chatId", chat_id);
        json::get(node, "messageId", message_id);
        json::get(node, "taskId", task_id);
        json::get(node, "conferenceId", conference_id);
        return is_valid();
    }

    void thread_parent_topic::serialize(coll_helper& coll) const
    {
        coll_helper topic(coll->create_collection(), true);
        if (!chat_id.empty())
            topic.set_value_as_string("chat", chat_id);
        topic.set_value_as_int64("msgId", message_id);
        if (!task_id.empty())
            topic.set_value_as_string("taskId", task_id);
        if (!conference_id.empty())
            topic.set_value_as_string("conferenceId", conference_id);
        topic.set_value_as_int("type", type);
        coll.set_value_as_collection("parentTopic", topic.get());
    }

    bool thread_parent_topic::unserialize(const coll_helper& coll)
    {
        const coll_helper topic(coll.get_value_as_collection("parentTopic"), false);
        type = topic.get_value_as_int("type", 0);
        chat_id = topic.get_value_as_string("chat");
        message_id = topic.get_value_as_int64("msgId", 0);
        task_id = topic.get_value_as_string("taskId");
        conference_id = topic.get_value_as_string("conferenceId");
        return is_valid();
    }

    void thread_parent_topic::serialize(tools::binary_stream& out) const
    {
        tlv_form::writer w(out);
        w.text(chat_id_tlv, chat_id);
        w.i64(message_id_tlv, message_id);
        w.text(task_id_tlv, task_id);
        w.text(conference_id_tlv, conference_id);
        w.i32(type_tlv, type);
    }

    bool thread_parent_topic::unserialize(const tools::binary_stream& in) { return unserialize(tlv_form::unread(in)); }

    bool thread_parent_topic::unserialize(std::string_view bytes)
    {
        const tlv_form::pack_view pack(bytes);
        if (!pack.ok())
            return false;
        if (const auto* i = pack.find(chat_id_tlv))
            chat_id = i->text();
        if (const auto* i = pack.find(message_id_tlv))
            message_id = i->i64();
        if (const auto* i = pack.find(task_id_tlv))
            task_id = i->text();
        if (const auto* i = pack.find(conference_id_tlv))
            conference_id = i->text();
        if (const auto* i = pack.find(type_tlv))
            type = i->i32();
        return is_valid();
    }
}
