#include "core/archive/thread_update.h"

#include "core/archive/tlv_form.h"
#include "core/collection_helper.h"

namespace core::archive
{
    namespace
    {
        enum tlv_type : uint32_t
        {
            thread_id_tlv = 1,
            topic_type_tlv = 2,
            topic_chat_id_tlv = 3,
            topic_message_id_tlv = 4,
            replies_count_tlv = 5,
            unread_messages_tlv = 6,
            unread_mentions_tlv = 7,
            last_read_tlv = 8,
            last_read_mention_tlv = 9,
            subscriber_tlv = 10,
            topic_task_id_tlv = 11,
            topic_conference_id_tlv = 12,
        };
    }

    void thread_update::serialize(json::value& node, json::allocator& a) const
    {
        node.AddMember("threadId", json::string_value(thread_id, a), a);
        node.AddMember("repliesCount", replies_count, a);
        node.AddMember("unreadMessagesCount", unread_messages_count, a);
        node.AddMember("unreadMentionsMeCount", unread_mentions_me_count, a);

        json::value yours(rapidjson::kObjectType);
        yours.AddMember("lastRead", last_read, a);
        yours.AddMember("lastReadMention", last_read_mention, a);
        node.AddMember("yours", yours, a);

        json::value you(rapidjson::kObjectType);
        you.AddMember("subscriber", subscriber, a);
        node.AddMember("you", you, a);

        json::value topic(rapidjson::kObjectType);
        parent_topic.serialize(topic, a);
        node.AddMember("parentTopic", topic, a);
    }

    int32_t thread_update::unserialize(const json::value& node)
    {
        if (const auto* topic = json::member(node, "parentTopic"))
        {
            if (!parent_topic.unserialize(*topic))
                return 1;
        }
        json::get(node, "threadId", thread_id);
        if (node.IsObject())
        {
            json::get(node, "repliesCount", replies_count);
            if (!json::get(node, "unreadMessagesCount", unread_messages_count))
                json::get(node, "unreadCnt", unread_messages_count);
            if (!json::get(node, "unreadMentionsMeCount", unread_mentions_me_count))
                json::get(node, "unreadMentionMeCount", unread_mentions_me_count);
        }
        if (const auto* yours = json::member(node, "yours"); yours && yours->IsObject())
        {
            json::get(*yours, "lastRead", last_read);
            json::get(*yours, "lastReadMention", last_read_mention);
        }
        if (const auto* you = json::member(node, "you"); you && you->IsObject())
            json::get_flag(*you, "subscriber", subscriber);
        return 0;
    }

    void thread_update::serialize(coll_helper& coll) const
    {
        if (!thread_id.empty())
            coll.set_value_as_string("id", thread_id);
        coll.set_value_as_int("repliesCount", replies_count);
        coll.set_value_as_int("unreadMsg", unread_messages_count);
        coll.set_value_as_int("unreadMention", unread_mentions_me_count);
        coll.set_value_as_int64("lastRead", last_read);
        coll.set_value_as_int64("lastReadMention", last_read_mention);
        coll.set_value_as_bool("subscriber", subscriber);
        parent_topic.serialize(coll);
    }

    void thread_update::serialize(tools::binary_stream& out) const
    {
        tlv_form::writer w(out);
        w.text(thread_id_tlv, thread_id);
        w.i32(topic_type_tlv, parent_topic.type);
        w.text(topic_chat_id_tlv, parent_topic.chat_id);
        w.i64(topic_message_id_tlv, parent_topic.message_id);
        w.text(topic_task_id_tlv, parent_topic.task_id);
        w.text(topic_conference_id_tlv, parent_topic.conference_id);
        w.i32(replies_count_tlv, replies_count);
        w.i32(unread_messages_tlv, unread_messages_count);
        w.i32(unread_mentions_tlv, unread_mentions_me_count);
        w.i64(last_read_tlv, last_read);
        w.i64(last_read_mention_tlv, last_read_mention);
        w.flag(subscriber_tlv, subscriber);
    }

    bool thread_update::unserialize(const tools::binary_stream& in)
    {
        const tlv_form::pack_view pack(tlv_form::unread(in));
        if (!pack.ok())
            return false;
        for (const auto& i : pack.items())
        {
            switch (i.type)
            {
            case thread_id_tlv:
                thread_id = i.text();
                break;
            case topic_type_tlv:
                parent_topic.type = i.i32();
                break;
            case topic_chat_id_tlv:
                parent_topic.chat_id = i.text();
                break;
            case topic_message_id_tlv:
                parent_topic.message_id = i.i64();
                break;
            case topic_task_id_tlv:
                parent_topic.task_id = i.text();
                break;
            case topic_conference_id_tlv:
                parent_topic.conference_id = i.text();
                break;
            case replies_count_tlv:
                replies_count = i.i32();
                break;
            case unread_messages_tlv:
                unread_messages_count = i.i32();
                break;
            case unread_mentions_tlv:
                unread_mentions_me_count = i.i32();
                break;
            case last_read_tlv:
                last_read = i.i64();
                break;
            case last_read_mention_tlv:
                last_read_mention = i.i64();
                break;
            case subscriber_tlv:
                subscriber = i.flag();
                break;
            default:
                break;
            }
        }
        return parent_topic.is_valid() && !thread_id.empty();
    }
}
