// The server's JSON form of a message and of its content records.

#include "core/archive/history_message.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "libkappel/src/kappel.h"

namespace core::archive
{
    std::string json::to_text(const value& v)
    {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        v.Accept(writer);
        return std::string(buffer.GetString(), buffer.GetSize());
    }

    namespace
    {
        // A remote-configuration text that holds a JSON array of strings.
        std::vector<std::string> read_feature_list(const char* key)
        {
            std::vector<std::string> list;
            const std::string text = kappellib::get_string(key, std::string());
            rapidjson::Document doc;
            doc.Parse(text.data(), text.size());
            if (doc.HasParseError() || !doc.IsArray())
                return list;
            for (const auto& e : doc.GetArray())
                if (e.IsString())
                    list.emplace_back(json::view(e));
            return list;
        }

        struct feature_lists
        {
            std::vector<std::string> message;
            std::vector<std::string> part;
        };

        // Built once, from what the remote configuration holds at the first read.
        const feature_lists& features()
        {
            static const feature_lists lists{ read_feature_list("messages_features"), read_feature_list("message_part_features") };
            return lists;
        }

        bool listed(const std::vector<std::string>& list, std::string_view name)
        {
            for (const auto& entry : list)
                if (entry == name)
                    return true;
            return false;
        }

        bool is_true(const json::value& v) { return v.IsBool() && v.GetBool(); }

        // The decimal number at the start of a text (white space and a sign allowed before it).
        uint32_t leading_number(const std::string& text)
        {
            return static_cast<uint32_t>(std::strtoll(text.c_str(), nullptr, 10));
        }

        std::optional<format_data> read_format(const json::value& node) { return core::tools::parse_formatted_text(node); }

        bool read_task(const json::value& node, task_data& task)
        {
            if (!node.IsObject())
                return false;
            return task.unserialize(node);
        }

        // "captionedContent": a link with its caption, of a message or of a quote.
        template <typename Text>
        void read_captioned(const json::value& v, Text& url, Text& description, std::optional<format_data>& format)
        {
            if (!v.IsObject())
                return;
            json::get(v, "url", url);
            json::get(v, "caption", description);
            if (const auto* f = json::member(v, "format"); f && f->IsObject())
                format = read_format(*f);
        }

        // The content parts that messages and quotes carry alike; false for any other member.
        bool read_content(std::string_view name, const json::value& v, std::optional<shared_contact_data>& contact, std::optional<geo_data>& geo,
                          std::optional<poll_data>& poll, std::optional<task_data>& task)
        {
            if (name == "contact")
            {
                shared_contact_data c;
                if (v.IsObject() && c.unserialize(v))
                    contact = std::move(c);
            }
            else if (name == "geo")
            {
                geo_data g;
                g.unserialize(v);
                geo = std::move(g);
            }
            else if (name == "poll")
            {
                poll_data p;
                if (p.unserialize(v))
                    poll = std::move(p);
            }
            else if (name == "task")
            {
                task_data t;
                if (read_task(v, t))
                    task = std::move(t);
            }
            else
            {
                return false;
            }
            return true;
        }
    }

    // content records

    bool shared_contact_data::unserialize(const json::value& node)
    {
        const bool has_phone = json::get(node, "phone", phone);
        json::get(node, "name", name);
        json::get(node, "sn", sn);
        return has_phone;
    }

    bool geo_data::unserialize(const json::value& node)
    {
        json::get(node, "name", name);
        if (node.IsObject())
        {
            if (const auto* v = json::member(node, "lat"); v && v->IsDouble() && !v->IsInt64() && !v->IsUint64())
                lat = v->GetDouble();
            if (const auto* v = json::member(node, "long"); v && v->IsDouble() && !v->IsInt64() && !v->IsUint64())
                long_ = v->GetDouble();
        }
        return true;
    }

    void url_snippet::unserialize(const json::value& node)
    {
        json::get(node, "content_type", content_type);
        json::get(node, "title", title);
        json::get(node, "snippet", description);
        json::get(node, "preview_url", preview_url);
        if (std::string w; json::get(node, "width", w))
            preview_width = leading_number(w);
        if (std::string h; json::get(node, "height", h))
            preview_height = leading_number(h);
    }

    void button_data::unserialize(const json::value& node)
    {
        json::get(node, "text", text);
        json::get(node, "url", url);
        json::get(node, "callbackData", callback_data);
        json::get(node, "style", style);
    }

    buttons_rows unserialize_buttons(const json::value& node)
    {
        buttons_rows rows;
        if (!node.IsArray())
            return rows;
        for (const auto& row_node : node.GetArray())
        {
            auto& row = rows.emplace_back();
            if (!row_node.IsArray())
                continue;
            for (const auto& button_node : row_node.GetArray())
                row.emplace_back().unserialize(button_node);
        }
        return rows;
    }

    int32_t chat_data::unserialize(const json::value& node)
    {
        if (!json::get(node, "sender", sender))
            return -1;
        json::get(node, "name", name);
        static const QString suffix = QStringLiteral("@uin.zibbo");
        const auto at = sender.lastIndexOf(suffix);
        if (at >= 0)
            sender.remove(at, suffix.size());
        return 0;
    }

    void voip_data::unserialize_duration(const json::value& node)
    {
        duration_sec = -1;
        if (const auto* v = json::member(node, "duration"); v && v->IsInt())
            duration_sec = v->GetInt();
        if (duration_sec != -1 && (duration_sec < 0 || duration_sec > 82800))
            duration_sec = -1;
    }

    bool voip_data::unserialize(const json::value& node, const std::string& contact)
    {
        sender_aimid = contact;
        unserialize_duration(node);
        json::get(node, "sid", sid);
        std::string event_type;
        if (!json::get(node, "type", event_type))
            return false;
        std::string subtype;
        if (const auto* v = json::member(node, "subtype"))
        {
            if (!v->IsString())
                return false;
            subtype = std::string(json::view(*v));
        }
        if (const auto* v = json::member(node, "inCall"); v && v->IsBool())
            is_incoming = v->GetBool() ? 1 : 0;
        if (const auto* v = json::member(node, "video"))
        {
            if (v->IsBool())
                is_video = v->GetBool();
            else if (v->IsInt64())
                is_video = v->GetInt64() != 0;
            else if (v->IsUint64())
                is_video = v->GetUint64() != 0;
        }
        if (const auto* conference = json::member(node, "conference"); conference && conference->IsObject())
        {
            if (const auto* list = json::member(*conference, "partyList"); list && list->IsArray())
            {
                conf_members.clear();
                for (const auto& party : list->GetArray())
                    if (std::string sn; json::get(party, "sn", sn))
                        conf_members.push_back(std::move(sn));
            }
        }
        if (event_type == "terminate")
            type = subtype == "missed" ? 2 : (duration_sec >= 1 ? 3 : 5);
        else if (event_type == "accept" && subtype.empty())
            type = 4;
        else
            return false;
        return true;
    }

    bool quote::unserialize(const json::value& part, bool forward, const std::vector<std::string>& features)
    {
        if (part.IsObject())
        {
            for (auto m = part.MemberBegin(); m != part.MemberEnd(); ++m)
            {
                const std::string_view name = json::view(m->name);
                const auto& v = m->value;
                if (name == "text")
                {
                    if (v.IsString())
                        text = std::string(json::view(v));
                }
                else if (name == "time")
                {
                    if (v.IsInt64())
                        time = static_cast<int32_t>(v.GetInt64());
                }
                else if (name == "sn")
                {
                    if (v.IsString())
                        sender = std::string(json::view(v));
                }
                else if (name == "msgId")
                {
                    if (v.IsInt64())
                        msg_id = v.GetInt64();
                    else if (v.IsString())
                        msg_id = std::strtoll(std::string(json::view(v)).c_str(), nullptr, 10);
                }
                else if (name == "captionedContent")
                {
                    read_captioned(v, url, description, description_format);
                }
                else if (name == "stickerId")
                {
                    if (v.IsString())
                    {
                        const auto [set, id] = parse_sticker_id(QString::fromUtf8(v.GetString(), static_cast<qsizetype>(v.GetStringLength())));
                        set_id = set;
                        sticker_id = id;
                    }
                }
                else if (name == "chat")
                {
                    if (v.IsObject())
                    {
                        json::get(v, "sn", chat_id);
                        json::get(v, "stamp", stamp);
                        json::get(v, "name", chat_name);
                    }
                }
                else if (read_content(name, v, shared_contact, geo, poll, task))
                {
                }
                else if (name == "hasAnimatedSticker")
                {
                }
                else if (name == "format")
                {
                    format = read_format(v);
                }
                else if (listed(features, name))
                {
                    return false;
                }
            }
        }
        is_forward = forward;
        if (shared_contact)
            text.clear();
        return true;
    }

    // the message

    void history_message::mark_unsupported(const json::value& node, const std::string& contact)
    {
        unsupported = true;
        unsupported_json = json::to_text(node);
        unsupported_sender = QString::fromStdString(contact);
    }

    int32_t history_message::unserialize(const json::value& node, const std::string& contact)
    {
        const auto& lists = features();
        if (!node.IsObject())
            return 0;

        const json::value* parts = nullptr;
        const json::value* snippets_node = nullptr;
        for (auto m = node.MemberBegin(); m != node.MemberEnd(); ++m)
        {
            const std::string_view name = json::view(m->name);
            const auto& v = m->value;
            if (name == "msgId")
            {
                if (v.IsInt64())
                    msgid = v.GetInt64();
            }
            else if (name == "reqId")
            {
                if (v.IsString())
                    internal_id = QString::fromUtf8(v.GetString(), static_cast<qsizetype>(v.GetStringLength()));
            }
            else if (name == "outgoing")
            {
                set_outgoing(is_true(v));
            }
            else if (name == "time")
            {
                if (v.IsInt64())
                    time = static_cast<int32_t>(v.GetInt64());
            }
            else if (name == "fromScheduled")
            {
                is_sent_from_scheduled = is_true(v);
            }
            else if (name == "text")
            {
                if (v.IsString())
                    text = QString::fromUtf8(v.GetString(), static_cast<qsizetype>(v.GetStringLength()));
            }
            else if (name == "updatePatchVersion")
            {
                if (v.IsString())
                {
                    update_patch_version = QString::fromUtf8(v.GetString(), static_cast<qsizetype>(v.GetStringLength()));
                    offline_version = 0;
                }
            }
            else if (name == "scheduledTime" || name == "scheduledMsgId")
            {
                if (v.IsInt64())
                {
                    if (!scheduled_meta_)
                        scheduled_meta_.emplace();
                    if (name == "scheduledTime")
                        scheduled_meta_->time = v.GetInt64();
                    else
                        scheduled_meta_->id = v.GetInt64();
                }
            }
            else if (name == "sticker")
            {
                if (v.IsObject())
                {
                    sticker = QString();
                    if (QString id; json::get(v, "id", id))
                        sticker = id;
                }
            }
            else if (name == "voip")
            {
                if (v.IsObject())
                {
                    auto call = std::make_unique<voip_data>();
                    if (call->unserialize(v, contact))
                        voip = std::move(call);
                    else
                        voip.reset();
                }
            }
            else if (name == "chat")
            {
                if (v.IsObject())
                {
                    chat.emplace();
                    chat->unserialize(v);
                }
            }
            else if (name == "mentions")
            {
                mentions.clear();
                if (v.IsArray())
                {
                    for (const auto& e : v.GetArray())
                        if (e.IsString())
                            mentions.emplace(std::string(json::view(e)), std::string(json::view(e)));
                }
            }
            else if (name == "inlineKeyboardMarkup")
            {
                buttons = unserialize_buttons(v);
                buttons_json = json::to_text(v);
            }
            else if (name == "hideEdit")
            {
                hide_edit = is_true(v);
            }
            else if (name == "reactions")
            {
                if (v.IsObject())
                {
                    reactions_state state;
                    state.unserialize(v);
                    reactions = std::move(state);
                }
            }
            else if (name == "hasAnimatedSticker")
            {
            }
            else if (name == "thread")
            {
                if (v.IsObject())
                    json::get(v, "threadId", thread_id);
            }
            else if (name == "deeplink")
            {
                if (v.IsString())
                    deeplink = QString::fromUtf8(v.GetString(), static_cast<qsizetype>(v.GetStringLength()));
            }
            else if (name == "parts")
            {
                if (v.IsArray())
                    parts = &v;
            }
            else if (name == "snippets")
            {
                if (v.IsArray())
                    snippets_node = &v;
            }
            else if (listed(lists.message, name))
            {
                mark_unsupported(node, contact);
            }
        }

        if (parts)
        {
            text.clear();
            for (const auto& part : parts->GetArray())
            {
                std::string media_type;
                if (!part.IsObject() || !json::get(part, "mediaType", media_type))
                    continue;
                if (media_type == "text")
                {
                    for (auto m = part.MemberBegin(); m != part.MemberEnd(); ++m)
                    {
                        const std::string_view name = json::view(m->name);
                        const auto& v = m->value;
                        if (name == "mediaType" || name == "hasAnimatedSticker")
                            continue;
                        if (name == "text")
                        {
                            if (v.IsString())
                                text = QString::fromUtf8(v.GetString(), static_cast<qsizetype>(v.GetStringLength()));
                        }
                        else if (name == "format")
                        {
                            format = read_format(v);
                        }
                        else if (name == "captionedContent")
                        {
                            read_captioned(v, url, description, description_format);
                        }
                        else if (read_content(name, v, shared_contact, geo, poll, task))
                        {
                        }
                        else if (name == "deeplink")
                        {
                            if (v.IsString())
                                deeplink = QString::fromUtf8(v.GetString(), static_cast<qsizetype>(v.GetStringLength()));
                        }
                        else if (listed(lists.part, name))
                        {
                            mark_unsupported(node, contact);
                        }
                    }
                }
                else if (media_type == "quote" || media_type == "forward")
                {
                    quote q;
                    if (q.unserialize(part, media_type == "forward", lists.message))
                        quotes.push_back(std::move(q));
                    else
                        mark_unsupported(node, contact);
                }
                else if (media_type == "sticker")
                {
                    if (QString id; json::get(part, "stickerId", id))
                        sticker = id;
                }
                else if (listed(lists.part, media_type))
                {
                    mark_unsupported(node, contact);
                }
            }
        }

        if (snippets_node)
        {
            snippets.reserve(snippets.size() + snippets_node->Size());
            for (const auto& element : snippets_node->GetArray())
            {
                if (!element.IsObject())
                    continue;
                for (auto m = element.MemberBegin(); m != element.MemberEnd(); ++m)
                {
                    const std::string_view link = json::view(m->name);
                    const bool known = std::any_of(snippets.begin(), snippets.end(), [&](const url_snippet& s) { return s.url == link; });
                    if (known)
                        continue;
                    url_snippet s;
                    s.url = std::string(link);
                    s.unserialize(m->value);
                    snippets.push_back(std::move(s));
                }
            }
        }

        // Chat events.
        const auto* text_node = json::member(node, "text");
        switch (get_chat_event_kind(node))
        {
        case chat_event_kind::none:
            break;
        case chat_event_kind::added_to_buddy_list:
            chat_event = chat_event_data::make_added_to_buddy_list(QString::fromStdString(contact));
            break;
        case chat_event_kind::chat_modified:
            chat_event = chat_event_data::make_modified_info(*json::member(node, "chat"));
            break;
        case chat_event_kind::member_event:
            chat_event = chat_event_data::make_member_event(node);
            break;
        case chat_event_kind::buddy_reg:
            chat_event = chat_event_data::make_simple(chat_event_type::buddy_reg);
            break;
        case chat_event_kind::buddy_found:
            chat_event = chat_event_data::make_simple(chat_event_type::buddy_found);
            break;
        case chat_event_kind::birthday:
            chat_event = chat_event_data::make_simple(chat_event_type::birthday);
            break;
        case chat_event_kind::generic:
            chat_event = chat_event_data::make_generic(*text_node);
            break;
        case chat_event_kind::warn_about_stranger:
            chat_event = chat_event_data::make_simple(chat_event_type::warn_about_stranger);
            break;
        case chat_event_kind::no_longer_stranger:
            chat_event = chat_event_data::make_simple(chat_event_type::no_longer_stranger);
            break;
        case chat_event_kind::status_reply:
            chat_event = chat_event_data::make_status_reply(*json::member(node, "event"));
            break;
        case chat_event_kind::custom_status_reply:
            chat_event = chat_event_data::make_custom_status_reply(*json::member(node, "event"));
            break;
        case chat_event_kind::task_changed:
            chat_event = chat_event_data::make_task_event(*json::member(node, "event"));
            if (!chat_event->has_task_changes())
                chat_event = text_node && text_node->IsString() ? chat_event_data::make_generic(*text_node) : chat_event_data::make_generic("");
            break;
        case chat_event_kind::communication_restricted:
            chat_event = chat_event_data::make_communication_restricted();
            break;
        }

        std::string cls;
        if (!chat_event && json::get(node, "class", cls) && cls == "event" && text_node && text_node->IsString())
            chat_event = chat_event_data::make_generic(json::view(*text_node));

        if (chat_event)
        {
            if (const auto* captcha = json::member(node, "captchaChallenge"); captcha && captcha->IsObject())
                chat_event->set_captcha_present(true);
        }
        else if (shared_contact)
        {
            text.clear();
        }

        if (reactions && reactions->data)
            reactions->data->msg_id = msgid;
        return 0;
    }
}
