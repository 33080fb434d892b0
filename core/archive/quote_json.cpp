#include "core/archive/quote_json.h"

#include "common/utils/chat_id.h"
#include "core/tools/json_helper.h"

namespace core::archive
{
    namespace
    {
        bool has_ranges(const std::optional<format_data>& format)
        {
            return format && !format->empty();
        }

        rapidjson::Value text_value(const std::string& text, rapidjson::Document::AllocatorType& a)
        {
            return tools::make_string(text, a);
        }

        void add_format(rapidjson::Value& node, const std::optional<format_data>& format, rapidjson::Document::AllocatorType& a)
        {
            if (has_ranges(format))
                node.AddMember("format", core::tools::serialize_formatted_text(*format, a), a);
        }

        void add_contact(rapidjson::Value& node, const shared_contact_data& contact, rapidjson::Document::AllocatorType& a)
        {
            rapidjson::Value value(rapidjson::kObjectType);
            value.AddMember("name", text_value(contact.name, a), a);
            value.AddMember("phone", text_value(contact.phone, a), a);
            if (!contact.sn.empty())
                value.AddMember("sn", text_value(contact.sn, a), a);
            node.AddMember("contact", value, a);
        }
    }

    void serialize_quote_parts(const std::vector<quote>& quotes, rapidjson::Value& parts, rapidjson::Document::AllocatorType& a)
    {
        for (const auto& q : quotes)
        {
            rapidjson::Value part(rapidjson::kObjectType);
            part.AddMember("mediaType", rapidjson::StringRef(q.is_forward ? "forward" : "quote"), a);

            if (!q.description.empty())
            {
                part.AddMember("text", "", a);
                rapidjson::Value captioned(rapidjson::kObjectType);
                captioned.AddMember("caption", text_value(q.description, a), a);
                add_format(captioned, q.description_format, a);
                captioned.AddMember("url", text_value(q.url, a), a);
                part.AddMember("captionedContent", captioned, a);
            }
            else if (q.shared_contact)
            {
                part.AddMember("text", "", a);
                add_format(part, q.format, a);
                add_contact(part, *q.shared_contact, a);
            }
            else if (q.geo)
            {
                part.AddMember("text", text_value(q.text, a), a);
                rapidjson::Value geo(rapidjson::kObjectType);
                geo.AddMember("name", text_value(q.geo->name, a), a);
                geo.AddMember("lat", q.geo->lat, a);
                geo.AddMember("long", q.geo->long_, a);
                part.AddMember("geo", geo, a);
            }
            else if (q.poll)
            {
                part.AddMember("text", text_value(q.text, a), a);
                add_format(part, q.format, a);
                rapidjson::Value poll(rapidjson::kObjectType);
                poll.AddMember("id", text_value(q.poll->id, a), a);
                part.AddMember("poll", poll, a);
            }
            else if (q.task)
            {
                part.AddMember("text", text_value(q.text, a), a);
                rapidjson::Value task(rapidjson::kObjectType);
                task.AddMember("taskId", text_value(q.task->id_, a), a);
                part.AddMember("task", task, a);
            }
            else if (q.set_id != -1 || q.sticker_id != -1)
            {
                part.AddMember("stickerId", text_value(q.get_sticker_text(), a), a);
            }
            else
            {
                part.AddMember("text", text_value(q.text, a), a);
                add_format(part, q.format, a);
            }

            part.AddMember("sn", text_value(q.sender, a), a);
            part.AddMember("msgId", rapidjson::Value(static_cast<int64_t>(q.msg_id)), a);
            part.AddMember("time", rapidjson::Value(static_cast<int32_t>(q.time)), a);

            if (Utils::isChat(QString::fromStdString(q.chat_id)))
            {
                rapidjson::Value chat(rapidjson::kObjectType);
                chat.AddMember("sn", text_value(q.chat_id, a), a);
                if (!q.stamp.empty())
                    chat.AddMember("stamp", text_value(q.stamp, a), a);
                part.AddMember("chat", chat, a);
            }
            parts.PushBack(part, a);
        }
    }

    rapidjson::Value serialize_json_api(const quote& q, rapidjson::Document::AllocatorType& a, int32_t order)
    {
        const auto text_node = [&a](const std::string& text, const std::optional<format_data>& format) {
            rapidjson::Value node(rapidjson::kObjectType);
            node.AddMember("plain", text_value(text, a), a);
            if (format)
                node.AddMember("format", core::tools::serialize_formatted_text(*format, a), a);
            return node;
        };

        rapidjson::Value node(rapidjson::kObjectType);
        if (!q.description.empty())
        {
            rapidjson::Value captioned(rapidjson::kObjectType);
            captioned.AddMember("url", text_value(q.url, a), a);
            captioned.AddMember("caption", text_node(q.description, q.description_format), a);
            node.AddMember("captionedContent", captioned, a);
        }
        else if (q.shared_contact)
        {
            add_contact(node, *q.shared_contact, a);
        }
        else if (q.geo)
        {
            rapidjson::Value geo(rapidjson::kObjectType);
            geo.AddMember("lat", q.geo->lat, a);
            geo.AddMember("long", q.geo->long_, a);
            node.AddMember("geo", geo, a);
        }
        else if (q.poll)
        {
            rapidjson::Value poll(rapidjson::kObjectType);
            poll.AddMember("id", text_value(q.poll->id, a), a);
            node.AddMember("poll", poll, a);
        }
        else if (q.task)
        {
            rapidjson::Value task(rapidjson::kObjectType);
            task.AddMember("taskId", text_value(q.task->id_, a), a);
            node.AddMember("task", task, a);
        }
        if (!q.text.empty())
            node.AddMember("text", text_node(q.text, q.format), a);
        node.AddMember("sn", text_value(q.sender, a), a);
        node.AddMember("msgId", rapidjson::Value(static_cast<int64_t>(q.msg_id)), a);
        node.AddMember("time", rapidjson::Value(static_cast<int32_t>(q.time)), a);
        if (q.is_forward && q.chat_id.find("@chat.sendrik") != std::string::npos)
        {
            rapidjson::Value chat(rapidjson::kObjectType);
            chat.AddMember("sn", text_value(q.chat_id, a), a);
            if (!q.stamp.empty())
                chat.AddMember("stamp", text_value(q.stamp, a), a);
            if (!q.chat_name.empty())
                chat.AddMember("name", text_value(q.chat_name, a), a);
            node.AddMember("chat", chat, a);
        }
        if (order >= 0)
            node.AddMember("order", order, a);
        return node;
    }
}
