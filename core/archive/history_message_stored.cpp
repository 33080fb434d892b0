// The stored form of a message (a tlv pack) and of its index entry.

#include "core/archive/history_message.h"

#include <QDebug>

#include <rapidjson/document.h>

#include "core/archive/tlv_form.h"

namespace core::archive
{
    namespace
    {
        enum message_tlv : uint32_t
        {
            msgid_tlv = 1,
            flags_tlv = 2,
            time_tlv = 3,
            text_tlv = 5,
            chat_tlv = 6,
            sticker_tlv = 7,
            voip_tlv = 9,
            sticker_id_tlv = 10,
            prev_msgid_tlv = 13,
            internal_id_tlv = 14,
            file_sharing_tlv = 16,
            group_entry_tlv = 17,
            group_key_tlv = 20,
            chat_event_tlv = 22,
            quote_tlv = 39,
            mention_tlv = 48,
            mention_id_tlv = 49,
            mention_name_tlv = 50,
            update_patch_version_tlv = 52,
            snippet_tlv = 53,
            description_tlv = 64,
            url_tlv = 65,
            offline_version_tlv = 68,
            shared_contact_tlv = 70,
            geo_tlv = 76,
            poll_tlv = 81,
            unsupported_json_tlv = 86,
            unsupported_sender_tlv = 87,
            buttons_json_tlv = 88,
            hide_edit_tlv = 89,
            extra_tlv = 92,
            reactions_tlv = 94,
            reactions_exist_tlv = 95,
            format_tlv = 100,
            description_format_tlv = 115,
            task_tlv = 116,
            thread_id_tlv = 121,
            deeplink_tlv = 129,
            scheduled_tlv = 130,
            scheduled_time_tlv = 131,
            scheduled_id_tlv = 132,
            scheduled_edited_tlv = 133,
            scheduled_failed_tlv = 134,
            sent_from_scheduled_tlv = 135,
            send_error_tlv = 136,
        };

        enum part_tlv : uint32_t
        {
            chat_sender_tlv = 11,
            chat_name_tlv = 12,
            chat_friendly_tlv = 15,
            chat_official_tlv = 69,

            file_uri_tlv = 18,
            file_local_path_tlv = 19,
            file_base_content_type_tlv = 74,
            file_duration_tlv = 75,

            voip_type_tlv = 27,
            voip_sender_friendly_tlv = 28,
            voip_sender_aimid_tlv = 29,
            voip_duration_tlv = 30,
            voip_incoming_tlv = 31,
            voip_members_tlv = 61,
            voip_video_tlv = 62,
            voip_sid_tlv = 93,

            quote_text_tlv = 34,
            quote_sender_tlv = 35,
            quote_msg_id_tlv = 36,
            quote_time_tlv = 37,
            quote_chat_id_tlv = 38,
            quote_sender_friendly_tlv = 40,
            quote_forward_tlv = 41,
            quote_set_id_tlv = 44,
            quote_sticker_id_tlv = 45,
            quote_stamp_tlv = 46,
            quote_chat_name_tlv = 47,
            quote_url_tlv = 66,
            quote_description_tlv = 67,

            snippet_url_tlv = 54,
            snippet_content_type_tlv = 55,
            snippet_preview_url_tlv = 56,
            snippet_width_tlv = 57,
            snippet_height_tlv = 58,
            snippet_title_tlv = 59,
            snippet_description_tlv = 60,

            contact_name_tlv = 71,
            contact_phone_tlv = 72,
            contact_sn_tlv = 73,

            geo_name_tlv = 77,
            geo_lat_tlv = 78,
            geo_long_tlv = 79,

            task_id_tlv = 117,
            task_title_tlv = 118,
            task_assignee_tlv = 119,
            task_end_time_tlv = 120,

            range_offset_tlv = 101,
            range_length_tlv = 102,
            range_data_tlv = 103,
            range_start_index_tlv = 124,
        };

        constexpr uint32_t first_style_tlv = 104; // style 1 and every style not listed
        constexpr uint32_t last_style_tlv = 114;

        uint32_t style_record(data::format_type type)
        {
            const auto value = static_cast<uint32_t>(type);
            for (uint32_t bit = 1; bit <= 10; ++bit)
            {
                if (value == (1u << bit))
                    return first_style_tlv + bit;
            }
            return first_style_tlv;
        }

        data::format_type style_of(uint32_t record)
        {
            if (record > first_style_tlv && record <= last_style_tlv)
                return static_cast<data::format_type>(1u << (record - first_style_tlv));
            return data::format_type::bold;
        }

        bool has_ranges(const std::optional<format_data>& format) { return format && !format->empty(); }

        void write_shared_contact(tlv_form::writer& w, const shared_contact_data& contact)
        {
            const auto mark = w.begin(message_tlv::shared_contact_tlv);
            w.text(contact_name_tlv, contact.name);
            w.text(contact_phone_tlv, contact.phone);
            w.text(contact_sn_tlv, contact.sn);
            w.end(mark);
        }

        void write_geo(tlv_form::writer& w, const geo_data& geo)
        {
            const auto mark = w.begin(message_tlv::geo_tlv);
            w.text(geo_name_tlv, geo.name);
            w.f64(geo_lat_tlv, geo.lat);
            w.f64(geo_long_tlv, geo.long_);
            w.end(mark);
        }

        void write_poll(tlv_form::writer& w, const poll_data& poll)
        {
            const auto mark = w.begin(message_tlv::poll_tlv);
            poll.serialize(w);
            w.end(mark);
        }

        void write_task(tlv_form::writer& w, const task_data& task)
        {
            const auto mark = w.begin(message_tlv::task_tlv);
            if (!task.id_.empty())
            {
                w.text(task_id_tlv, task.id_);
            }
            else
            {
                w.text(task_title_tlv, task.params_.title);
                w.text(task_assignee_tlv, task.params_.assignee);
                w.i64(task_end_time_tlv, task.get_end_time());
            }
            w.end(mark);
        }

        void write_quote(tlv_form::writer& w, const quote& q)
        {
            const auto mark = w.begin(message_tlv::quote_tlv);
            w.text(quote_text_tlv, q.text);
            w.text(quote_sender_tlv, q.sender);
            w.text(quote_chat_id_tlv, q.chat_id);
            if (q.time != -1)
                w.i32(quote_time_tlv, q.time);
            if (q.msg_id != -1)
                w.i64(quote_msg_id_tlv, q.msg_id);
            w.text(quote_sender_friendly_tlv, q.sender_friendly);
            if (q.set_id != -1)
                w.i32(quote_set_id_tlv, q.set_id);
            if (q.sticker_id != -1)
                w.i32(quote_sticker_id_tlv, q.sticker_id);
            w.flag(quote_forward_tlv, q.is_forward);
            w.text(quote_stamp_tlv, q.stamp);
            w.text(quote_chat_name_tlv, q.chat_name);
            w.text(quote_url_tlv, q.url);
            w.text(quote_description_tlv, q.description);
            if (q.shared_contact)
                write_shared_contact(w, *q.shared_contact);
            if (q.geo)
                write_geo(w, *q.geo);
            if (q.poll)
                write_poll(w, *q.poll);
            if (q.task)
                write_task(w, *q.task);
            if (has_ranges(q.format))
                write_format_pack(w, message_tlv::format_tlv, *q.format);
            if (has_ranges(q.description_format))
                write_format_pack(w, message_tlv::description_format_tlv, *q.description_format);
            w.end(mark);
        }

        void write_snippet(tlv_form::writer& w, const url_snippet& s)
        {
            const auto mark = w.begin(message_tlv::snippet_tlv);
            w.text(snippet_url_tlv, s.url);
            w.text(snippet_content_type_tlv, s.content_type);
            w.text(snippet_preview_url_tlv, s.preview_url);
            w.text(snippet_title_tlv, s.title);
            w.text(snippet_description_tlv, s.description);
            if (s.preview_width != 0)
                w.u32(snippet_width_tlv, s.preview_width);
            if (s.preview_height != 0)
                w.u32(snippet_height_tlv, s.preview_height);
            w.end(mark);
        }

        // Rows of an inline keyboard from its kept JSON text.
        buttons_rows parse_buttons(const std::string& text)
        {
            if (text.empty())
                return {};
            rapidjson::Document doc(rapidjson::kObjectType);
            doc.Parse(text.data(), text.size());
            if (doc.HasParseError())
                return {};
            return unserialize_buttons(doc);
        }
    }

    // nested packs

    void write_format_pack(tlv_form::writer& w, uint32_t type, const format_data& format)
    {
        const auto mark = w.begin(type);
        for (const auto& range : format)
        {
            const auto item = w.begin(style_record(range.type));
            w.i32(range_offset_tlv, range.range.offset);
            w.i32(range_length_tlv, range.range.length);
            w.i32(range_start_index_tlv, range.range.start_index);
            if (range.data && !range.data->empty())
                w.text(range_data_tlv, *range.data);
            w.end(item);
        }
        w.end(mark);
    }

    format_data read_format_pack(const tlv_form::pack_view& pack)
    {
        format_data format;
        for (const auto& record : pack.items())
        {
            data::range_format range;
            range.type = style_of(record.type);
            const tlv_form::pack_view fields(record);
            for (const auto& f : fields.items())
            {
                switch (f.type)
                {
                case range_offset_tlv:
                    range.range.offset = f.i32();
                    break;
                case range_length_tlv:
                    range.range.length = f.i32();
                    break;
                case range_start_index_tlv:
                    range.range.start_index = f.i32();
                    break;
                case range_data_tlv:
                    range.data = f.text();
                    break;
                default:
                    break;
                }
            }
            format.append(range);
        }
        return format;
    }

    std::optional<shared_contact_data> read_shared_contact_pack(const tlv_form::pack_view& pack)
    {
        const auto* phone = pack.find(contact_phone_tlv);
        if (!phone)
            return std::nullopt;
        shared_contact_data contact;
        contact.phone = phone->text();
        if (const auto* i = pack.find(contact_name_tlv))
            contact.name = i->text();
        if (const auto* i = pack.find(contact_sn_tlv))
            contact.sn = i->text();
        return contact;
    }

    geo_data read_geo_pack(const tlv_form::pack_view& pack)
    {
        geo_data geo;
        if (const auto* i = pack.find(geo_name_tlv))
            geo.name = i->text();
        if (const auto* i = pack.find(geo_lat_tlv))
            geo.lat = i->f64();
        if (const auto* i = pack.find(geo_long_tlv))
            geo.long_ = i->f64();
        return geo;
    }

    task_data read_task_pack(const tlv_form::pack_view& pack)
    {
        task_data task;
        if (const auto* i = pack.find(task_id_tlv))
            task.id_ = i->text();
        if (const auto* i = pack.find(task_title_tlv))
            task.params_.title = i->text();
        if (const auto* i = pack.find(task_assignee_tlv))
            task.params_.assignee = i->text();
        if (const auto* i = pack.find(task_end_time_tlv))
            task.set_end_time(i->i64());
        return task;
    }

    quote read_quote_pack(const tlv_form::pack_view& pack)
    {
        quote q;
        const auto text = [&pack](uint32_t type, std::string& out) {
            if (const auto* i = pack.find(type))
                out = i->text();
        };
        text(quote_text_tlv, q.text);
        text(quote_sender_tlv, q.sender);
        text(quote_chat_id_tlv, q.chat_id);
        text(quote_sender_friendly_tlv, q.sender_friendly);
        text(quote_stamp_tlv, q.stamp);
        text(quote_chat_name_tlv, q.chat_name);
        text(quote_url_tlv, q.url);
        text(quote_description_tlv, q.description);
        if (const auto* i = pack.find(quote_time_tlv))
            q.time = i->i32();
        if (const auto* i = pack.find(quote_msg_id_tlv))
            q.msg_id = i->i64();
        if (const auto* i = pack.find(quote_set_id_tlv))
            q.set_id = i->i32();
        if (const auto* i = pack.find(quote_sticker_id_tlv))
            q.sticker_id = i->i32();
        if (const auto* i = pack.find(quote_forward_tlv))
            q.is_forward = i->flag();
        if (const auto* i = pack.find(message_tlv::shared_contact_tlv))
        {
            if (auto contact = read_shared_contact_pack(tlv_form::pack_view(*i)))
                q.shared_contact = std::move(contact);
        }
        if (const auto* i = pack.find(message_tlv::geo_tlv))
            q.geo = read_geo_pack(tlv_form::pack_view(*i));
        if (const auto* i = pack.find(message_tlv::poll_tlv))
            q.poll = poll_data::from_pack(tlv_form::pack_view(*i));
        if (const auto* i = pack.find(message_tlv::task_tlv))
            q.task = read_task_pack(tlv_form::pack_view(*i));
        if (const auto* i = pack.find(message_tlv::format_tlv))
            q.format = read_format_pack(tlv_form::pack_view(*i));
        if (const auto* i = pack.find(message_tlv::description_format_tlv))
            q.description_format = read_format_pack(tlv_form::pack_view(*i));
        return q;
    }

    url_snippet read_snippet_pack(const tlv_form::pack_view& pack)
    {
        url_snippet s;
        const auto text = [&pack](uint32_t type, std::string& out) {
            if (const auto* i = pack.find(type))
                out = i->text();
        };
        text(snippet_url_tlv, s.url);
        text(snippet_content_type_tlv, s.content_type);
        text(snippet_preview_url_tlv, s.preview_url);
        text(snippet_title_tlv, s.title);
        text(snippet_description_tlv, s.description);
        if (const auto* i = pack.find(snippet_width_tlv))
            s.preview_width = i->u32();
        if (const auto* i = pack.find(snippet_height_tlv))
            s.preview_height = i->u32();
        return s;
    }

    scheduled_meta read_scheduled_pack(const tlv_form::pack_view& pack)
    {
        scheduled_meta meta;
        const auto* t = pack.find(scheduled_time_tlv);
        const auto* id = pack.find(scheduled_id_tlv);
        const auto* edited = pack.find(scheduled_edited_tlv);
        const auto* failed = pack.find(scheduled_failed_tlv);
        if (t && id && edited && failed)
            meta = { t->i64(), id->i64(), edited->flag(), failed->flag() };
        return meta;
    }

    // records of the content

    void file_sharing_data::serialize(tlv_form::writer& w) const
    {
        if (!uri.empty())
            w.text(file_uri_tlv, uri);
        else
            w.text(file_local_path_tlv, local_path);
        if (duration)
            w.i64(file_duration_tlv, *duration);
        if (base_content_type)
            w.i32(file_base_content_type_tlv, *base_content_type);
    }

    file_sharing_data file_sharing_data::from_pack(const tlv_form::pack_view& pack)
    {
        file_sharing_data file;
        if (const auto* i = pack.find(file_uri_tlv))
        {
            file.uri = i->text();
        }
        else
        {
            if (const auto* p = pack.find(file_local_path_tlv))
                file.local_path = p->text();
            if (file.local_path.empty())
                qWarning("local path is empty");
        }
        if (const auto* i = pack.find(file_duration_tlv))
            file.duration = i->i64();
        if (const auto* i = pack.find(file_base_content_type_tlv))
            file.base_content_type = i->i32();
        qDebug().noquote() << QStringLiteral("file sharing data deserialized (from db)\n    uri=<%1>\n    local_path=<%2>")
                                  .arg(QString::fromStdString(file.uri), QString::fromStdString(file.local_path));
        return file;
    }

    void chat_data::serialize(tlv_form::writer& w) const
    {
        w.qtext(chat_sender_tlv, sender);
        w.qtext(chat_name_tlv, name);
        w.qtext(chat_friendly_tlv, person_.friendly);
        const char official[2] = { static_cast<char>(person_.official.value_or(false) ? 1 : 0),
                                   static_cast<char>(person_.official.has_value() ? 1 : 0) };
        w.bytes(chat_official_tlv, official, 2);
    }

    chat_data chat_data::from_pack(const tlv_form::pack_view& pack)
    {
        chat_data chat;
        if (const auto* i = pack.find(chat_sender_tlv))
            chat.sender = i->qtext();
        if (const auto* i = pack.find(chat_name_tlv))
            chat.name = i->qtext();
        if (const auto* i = pack.find(chat_friendly_tlv))
            chat.person_.friendly = i->qtext();
        if (const auto* i = pack.find(chat_official_tlv))
            chat.person_.official = i->flag();
        return chat;
    }

    void voip_data::serialize(tlv_form::writer& w) const
    {
        w.i32(voip_type_tlv, type);
        w.text(voip_sender_aimid_tlv, sender_aimid);
        w.text(voip_sender_friendly_tlv, sender_friendly);
        if (duration_sec >= 0)
            w.i32(voip_duration_tlv, duration_sec);
        if (is_incoming >= 0)
            w.i32(voip_incoming_tlv, is_incoming);
        if (is_video)
            w.flag(voip_video_tlv, true);
        const auto members = w.begin(voip_members_tlv);
        for (size_t i = 0; i < conf_members.size(); ++i)
            w.text(static_cast<uint32_t>(i), conf_members[i]);
        w.end(members);
        w.text(voip_sid_tlv, sid);
    }

    bool voip_data::unserialize(const tlv_form::pack_view& pack)
    {
        const auto* type_item = pack.find(voip_type_tlv);
        const auto* aimid = pack.find(voip_sender_aimid_tlv);
        const auto* friendly = pack.find(voip_sender_friendly_tlv);
        if (!type_item || type_item->size < 4 || !aimid || aimid->size == 0 || !friendly || friendly->size == 0)
            return false;
        const int32_t t = type_item->i32();
        if (t < 2 || t > 5)
            return false;
        type = t;
        sender_aimid = aimid->text();
        sender_friendly = friendly->text();
        duration_sec = -1;
        is_incoming = -1;
        if (const auto* i = pack.find(voip_duration_tlv))
            duration_sec = i->i32();
        if (const auto* i = pack.find(voip_incoming_tlv))
            is_incoming = i->i32();
        if (const auto* i = pack.find(voip_video_tlv))
            is_video = i->flag();
        if (const auto* i = pack.find(voip_sid_tlv))
            sid = i->text();
        if (const auto* i = pack.find(voip_members_tlv))
        {
            const tlv_form::pack_view members(*i);
            for (uint32_t index = 0; index < members.size(); ++index)
            {
                const auto* member = members.find(index);
                if (member && member->size > 0)
                    conf_members.push_back(member->text());
            }
        }
        return true;
    }

    void voip_data::serialize(tools::tlvpack& pack) const
    {
        tools::binary_stream bytes;
        tlv_form::writer w(bytes);
        serialize(w);
        pack.unserialize(bytes);
    }

    bool voip_data::unserialize(const tools::tlvpack& pack)
    {
        tools::binary_stream bytes;
        pack.serialize(bytes);
        return unserialize(tlv_form::pack_view(tlv_form::unread(bytes)));
    }

    // the message

    void history_message::serialize(tools::binary_stream& out, const QString& extra) const
    {
        tlv_form::writer w(out);
        if (scheduled_meta_)
        {
            const auto mark = w.begin(scheduled_tlv);
            w.i64(scheduled_time_tlv, scheduled_meta_->time);
            w.i64(scheduled_id_tlv, scheduled_meta_->id);
            w.flag(scheduled_edited_tlv, scheduled_meta_->is_edited);
            w.flag(scheduled_failed_tlv, scheduled_meta_->is_failed);
            w.end(mark);
        }
        w.qtext(text_tlv, text);
        w.i64(msgid_tlv, msgid);
        w.i64(prev_msgid_tlv, prev_msgid);
        w.u32(flags_tlv, flags);
        w.i64(time_tlv, time);
        w.flag(sent_from_scheduled_tlv, is_sent_from_scheduled);
        w.qtext(internal_id_tlv, internal_id);
        w.qtext(update_patch_version_tlv, update_patch_version);
        w.u32(offline_version_tlv, offline_version);
        w.qtext(description_tlv, description);
        w.qtext(url_tlv, url);
        w.text(unsupported_json_tlv, unsupported_json);
        w.qtext(unsupported_sender_tlv, unsupported_sender);
        w.text(buttons_json_tlv, buttons_json);
        w.flag(hide_edit_tlv, hide_edit);
        w.u32(send_error_tlv, send_error);
        w.qtext(thread_id_tlv, thread_id);
        w.qtext(deeplink_tlv, deeplink);
        if (has_ranges(format))
            write_format_pack(w, format_tlv, *format);
        if (chat)
        {
            const auto mark = w.begin(chat_tlv);
            chat->serialize(w);
            w.end(mark);
        }
        if (sticker && !sticker->isEmpty())
        {
            const auto mark = w.begin(sticker_tlv);
            w.qtext(sticker_id_tlv, *sticker);
            w.end(mark);
        }
        if (voip)
        {
            const auto mark = w.begin(voip_tlv);
            voip->serialize(w);
            w.end(mark);
        }
        if (file_sharing)
        {
            const auto mark = w.begin(file_sharing_tlv);
            file_sharing->serialize(w);
            w.end(mark);
        }
        for (auto it = file_sharing_group_.cbegin(); it != file_sharing_group_.cend(); ++it)
        {
            const auto mark = w.begin(group_entry_tlv);
            w.text(group_key_tlv, it.key());
            it.value().serialize(w);
            w.end(mark);
        }
        if (chat_event)
        {
            const auto mark = w.begin(chat_event_tlv);
            chat_event->serialize(w);
            w.end(mark);
        }
        for (const auto& q : quotes)
            write_quote(w, q);
        for (const auto& [id, name] : mentions)
        {
            const auto mark = w.begin(mention_tlv);
            w.text(mention_id_tlv, id);
            w.text(mention_name_tlv, name);
            w.end(mark);
        }
        for (const auto& s : snippets)
            write_snippet(w, s);
        if (shared_contact)
            write_shared_contact(w, *shared_contact);
        if (geo)
            write_geo(w, *geo);
        if (poll)
            write_poll(w, *poll);
        if (task)
            write_task(w, *task);
        if (reactions)
        {
            const auto mark = w.begin(reactions_tlv);
            w.flag(reactions_exist_tlv, reactions->exist);
            w.end(mark);
        }
        w.qtext(extra_tlv, extra);
        if (has_ranges(description_format))
            write_format_pack(w, description_format_tlv, *description_format);
    }

    int32_t history_message::unserialize(tools::binary_stream& in, QString* extra)
    {
        return unserialize(tlv_form::unread(in), extra);
    }

    int32_t history_message::unserialize(std::string_view bytes, QString* extra)
    {
        const tlv_form::pack_view pack(bytes);
        if (!pack.ok())
            return -1;

        for (const auto& i : pack.items())
        {
            switch (i.type)
            {
            case msgid_tlv:
                msgid = i.i64();
                break;
            case time_tlv:
                time = i.i64();
                break;
            case prev_msgid_tlv:
                prev_msgid = i.i64();
                break;
            case flags_tlv:
                flags = i.u32();
                break;
            case offline_version_tlv:
                offline_version = i.u32();
                break;
            case send_error_tlv:
                send_error = i.u32();
                break;
            case hide_edit_tlv:
                hide_edit = i.flag();
                break;
            case sent_from_scheduled_tlv:
                is_sent_from_scheduled = i.flag();
                break;
            case text_tlv:
                text = i.qtext();
                break;
            case internal_id_tlv:
                internal_id = i.qtext();
                break;
            case update_patch_version_tlv:
                update_patch_version = i.qtext();
                break;
            case description_tlv:
                description = i.qtext();
                break;
            case url_tlv:
                url = i.qtext();
                break;
            case thread_id_tlv:
                thread_id = i.qtext();
                break;
            case deeplink_tlv:
                deeplink = i.qtext();
                break;
            case extra_tlv:
                if (extra)
                    *extra = i.qtext();
                break;
            case unsupported_json_tlv:
            case unsupported_sender_tlv:
                if (i.type == unsupported_json_tlv)
                    unsupported_json = i.text();
                else
                    unsupported_sender = i.qtext();
                if (!unsupported_json.empty() && !unsupported_sender.isEmpty())
                {
                    // Content this client could not read when it arrived is read again from
                    // its JSON, by the rules of the running client.
                    rapidjson::Document doc(rapidjson::kObjectType);
                    doc.Parse(unsupported_json.data(), unsupported_json.size());
                    if (doc.HasParseError())
                        doc.SetObject();
                    return unserialize(doc, unsupported_sender.toStdString());
                }
                break;
            case buttons_json_tlv:
                buttons_json = i.text();
                buttons = parse_buttons(buttons_json);
                break;
            case scheduled_tlv:
                scheduled_meta_ = read_scheduled_pack(tlv_form::pack_view(i));
                break;
            case format_tlv:
                format = read_format_pack(tlv_form::pack_view(i));
                break;
            case description_format_tlv:
                description_format = read_format_pack(tlv_form::pack_view(i));
                break;
            case chat_tlv:
                chat = chat_data::from_pack(tlv_form::pack_view(i));
                break;
            case sticker_tlv:
            {
                const tlv_form::pack_view nested(i);
                const auto* id = nested.find(sticker_id_tlv);
                sticker = id ? id->qtext() : QString();
                break;
            }
            case voip_tlv:
            {
                auto call = std::make_unique<voip_data>();
                if (call->unserialize(tlv_form::pack_view(i)))
                    voip = std::move(call);
                else
                    voip.reset();
                break;
            }
            case file_sharing_tlv:
                file_sharing = file_sharing_data::from_pack(tlv_form::pack_view(i));
                break;
            case group_entry_tlv:
            {
                const tlv_form::pack_view nested(i);
                if (const auto* key = nested.find(group_key_tlv))
                    file_sharing_group_.insert(key->text(), file_sharing_data::from_pack(nested));
                break;
            }
            case chat_event_tlv:
                chat_event = chat_event_data::make_from_tlv(tlv_form::pack_view(i));
                break;
            case quote_tlv:
                quotes.push_back(read_quote_pack(tlv_form::pack_view(i)));
                break;
            case mention_tlv:
            {
                const tlv_form::pack_view nested(i);
                const auto* id = nested.find(mention_id_tlv);
                const auto* name = nested.find(mention_name_tlv);
                if (id && name && id->size > 0 && name->size > 0)
                    mentions.emplace(id->text(), name->text());
                break;
            }
            case snippet_tlv:
                snippets.push_back(read_snippet_pack(tlv_form::pack_view(i)));
                break;
            case shared_contact_tlv:
                if (auto contact = read_shared_contact_pack(tlv_form::pack_view(i)))
                    shared_contact = std::move(contact);
                break;
            case geo_tlv:
                geo = read_geo_pack(tlv_form::pack_view(i));
                break;
            case poll_tlv:
                poll = poll_data::from_pack(tlv_form::pack_view(i));
                break;
            case task_tlv:
                task = read_task_pack(tlv_form::pack_view(i));
                break;
            case reactions_tlv:
            {
                const tlv_form::pack_view nested(i);
                if (const auto* exist = nested.find(reactions_exist_tlv))
                    reactions = reactions_state{ exist->flag(), std::nullopt };
                break;
            }
            default:
                break;
            }
        }
        return 0;
    }

    // the index entry

    void message_header::serialize(tools::binary_stream& out) const
    {
        out.write_bytes(&version, 1);
        out.write_bytes(&flags, 4);
        out.write_bytes(&time, 8);
        out.write_bytes(&msgid, 8);
        out.write_bytes(&prev_msgid, 8);
        out.write_bytes(&data_offset, 8);
        out.write_bytes(&data_size, 4);
        if (version >= 1)
        {
            const QByteArray utf8 = update_patch_version.toUtf8();
            const uint32_t length = static_cast<uint32_t>(utf8.size());
            out.write_bytes(&length, 4);
            out.write_bytes(utf8.constData(), utf8.size());
        }
        const bool tail[] = { has_shared_contact, has_poll, has_reactions, has_task, has_thread };
        for (int v = 2; v <= std::min<int>(version, 6); ++v)
        {
            const char byte = tail[v - 2] ? 1 : 0;
            out.write_bytes(&byte, 1);
        }
    }

    bool message_header::unserialize(tools::binary_stream& in)
    {
        if (in.available() < 1)
            return false;
        version = in.read<uint8_t>();
        if (version > 6)
            return false;
        const int64_t fixed = version == 0 ? 40 : 44 + (version - 1);
        if (in.available() < fixed)
            return false;
        flags = in.read<uint32_t>();
        time = in.read<int64_t>();
        msgid = in.read<int64_t>();
        if (msgid <= 0)
            return false;
        prev_msgid = in.read<int64_t>();
        data_offset = in.read<int64_t>();
        data_size = in.read<uint32_t>();
        if (version >= 1)
        {
            const uint32_t length = in.read<uint32_t>();
            // The one-byte fields after the text must be there too, or the next entry's
            // bytes would be taken for them.
            if (static_cast<int64_t>(length) + (version - 1) > in.available())
                return false;
            if (length != 0)
            {
                const char* bytes = in.read(length);
                update_patch_version = QString::fromUtf8(bytes, static_cast<qsizetype>(length));
                offline_version = 0;
            }
        }
        bool* tail[] = { &has_shared_contact, &has_poll, &has_reactions, &has_task, &has_thread };
        for (int v = 2; v <= version; ++v)
            *tail[v - 2] = in.read<uint8_t>() != 0;
        return true;
    }
}
