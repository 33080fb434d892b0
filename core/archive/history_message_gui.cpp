// The collection form of a message for the GUI.

#include "core/archive/history_message.h"

#include <QDebug>

#include "core/archive/coll_util.h"
#include "core/tools/filesharing_id.h"

namespace core::archive
{
    namespace
    {
        void write_format(coll_helper& coll, std::string_view key, const format_data& format)
        {
            ibase_ptr<iarray> list(coll->create_array());
            list->reserve(static_cast<int32_t>(format.size()));
            for (const auto& range : format)
            {
                coll_helper item(coll->create_collection(), true);
                item.set_value_as_uint("type", static_cast<uint32_t>(range.type));
                item.set_value_as_int("offset", range.range.offset);
                item.set_value_as_int("length", range.range.length);
                item.set_value_as_int("start_index", range.range.start_index);
                if (range.data && !range.data->empty())
                    item.set_value_as_string("data", *range.data);
                coll::push_collection(coll.get(), list.get(), item.get());
            }
            coll.set_value_as_array(key, list.get());
        }

        void set_text(coll_helper& coll, std::string_view key, std::string_view value)
        {
            if (!value.empty())
                coll.set_value_as_string(key, value);
        }

        void write_shared_contact(coll_helper& coll, const shared_contact_data& contact)
        {
            coll_helper c(coll->create_collection(), true);
            set_text(c, "name", contact.name);
            set_text(c, "phone", contact.phone);
            set_text(c, "sn", contact.sn);
            coll.set_value_as_collection("shared_contact", c.get());
        }

        void write_geo(coll_helper& coll, const geo_data& geo)
        {
            coll_helper g(coll->create_collection(), true);
            set_text(g, "name", geo.name);
            g.set_value_as_double("lat", geo.lat);
            g.set_value_as_double("long", geo.long_);
            coll.set_value_as_collection("geo", g.get());
        }

        // The preview keys of a file's uri: its content type and the picture size that the
        // file id carries in base-62 pairs.
        void write_preview_keys(coll_helper& coll, const std::string& uri)
        {
            const auto id = core::tools::parse_filesharing_id(uri);
            if (!id)
                return;
            int32_t type = 1;
            int32_t subtype = 1;
            if (!core::tools::get_filesharing_content_type(uri, type, subtype))
                return;
            const auto& file_id = id->file_id;
            if (file_id.size() <= 4)
            {
                qWarning("malformed preview uri detected: uri=<%s>, file_id=<%s> is too short", uri.c_str(), file_id.c_str());
                return;
            }
            const int32_t width = decode_base62_pair(file_id[1], file_id[2]);
            const int32_t height = decode_base62_pair(file_id[3], file_id[4]);
            if ((width > 1 && height > 1) || type == 5)
            {
                coll.set_value_as_int("content_type", type);
                coll.set_value_as_int("content_subtype", subtype);
                coll.set_value_as_int("width", width);
                coll.set_value_as_int("height", height);
                return;
            }
            qWarning("malformed preview uri detected: uri=<%s>, size=<%d;%d>", uri.c_str(), width, height);
        }

        void write_file(coll_helper& coll, const file_sharing_data& file, const QString& internal_id, bool outgoing)
        {
            if (!file.uri.empty())
            {
                coll.set_value_as_string("uri", file.uri);
                write_preview_keys(coll, file.uri);
            }
            else
            {
                set_text(coll, "local_path", file.local_path);
                coll.set_value_as_qstring("uploading_id", internal_id);
            }
            if (file.duration)
                coll.set_value_as_int64("duration", *file.duration);
            if (file.base_content_type)
                coll.set_value_as_int("base_content_type", *file.base_content_type);
            coll.set_value_as_bool("outgoing", outgoing);
        }

        void write_quote(coll_helper& coll, const quote& q)
        {
            set_text(coll, "text", q.text);
            set_text(coll, "sender", q.sender);
            set_text(coll, "senderFriendly", q.sender_friendly);
            set_text(coll, "chatId", q.chat_id);
            coll.set_value_as_int("time", q.time);
            coll.set_value_as_int64("msg", q.msg_id);
            coll.set_value_as_bool("forward", q.is_forward);
            if (q.set_id != -1)
                coll.set_value_as_int("setId", q.set_id);
            if (q.sticker_id != -1)
                coll.set_value_as_int("stickerId", q.sticker_id);
            set_text(coll, "stamp", q.stamp);
            set_text(coll, "chatName", q.chat_name);
            set_text(coll, "url", q.url);
            set_text(coll, "description", q.description);
            if (q.shared_contact)
                write_shared_contact(coll, *q.shared_contact);
            if (q.geo)
                write_geo(coll, *q.geo);
            if (q.poll)
                q.poll->serialize(coll);
            if (q.task)
                q.task->serialize(coll);
            if (q.format)
                write_format(coll, "format", *q.format);
            if (q.description_format)
                write_format(coll, "description_format", *q.description_format);
        }
    }

    void chat_data::serialize(coll_helper& coll) const
    {
        coll.set_value_as_qstring("sender", sender);
        coll.set_value_as_qstring("name", name);
        coll.set_value_as_qstring("friendly", person_.friendly);
        coll.set_value_as_bool("official", person_.official.value_or(false));
    }

    void button_data::serialize(coll_helper& coll) const
    {
        set_text(coll, "text", text);
        set_text(coll, "url", url);
        set_text(coll, "callback_data", callback_data);
        set_text(coll, "style", style);
    }

    void voip_data::serialize(coll_helper& coll) const
    {
        coll.set_value_as_int("type", type);
        set_text(coll, "sid", sid);
        set_text(coll, "sender_aimid", sender_aimid);
        set_text(coll, "sender_friendly", sender_aimid);
        if (duration_sec >= 0)
            coll.set_value_as_int("duration_sec", duration_sec);
        if (is_incoming >= 0)
            coll.set_value_as_bool("is_incoming", is_incoming > 0);
        if (is_video)
            coll.set_value_as_bool("is_video", true);
        if (!conf_members.empty())
        {
            ibase_ptr<iarray> list(coll->create_array());
            for (const auto& m : conf_members)
                coll::push_string(coll.get(), list.get(), m);
            coll.set_value_as_array("conf_members", list.get());
        }
    }

    void history_message::serialize(coll_helper& coll, int64_t time_offset, bool with_text) const
    {
        if (scheduled_meta_)
        {
            coll_helper meta(coll->create_collection(), true);
            meta.set_value_as_int64("time", scheduled_meta_->time);
            meta.set_value_as_int64("id", scheduled_meta_->id);
            meta.set_value_as_bool("is_edited", scheduled_meta_->is_edited);
            meta.set_value_as_bool("is_failed", scheduled_meta_->is_failed);
            coll.set_value_as_collection("scheduled_meta", meta.get());
        }
        coll.set_value_as_int64("id", msgid);
        coll.set_value_as_int64("prev_id", prev_msgid);
        coll.set_value_as_int("flags", static_cast<int32_t>(flags));
        coll.set_value_as_bool("outgoing", is_outgoing());
        coll.set_value_as_bool("deleted", is_deleted());
        coll.set_value_as_bool("restored_patch", is_restored_patch());
        coll.set_value_as_int("time", static_cast<int32_t>(time > 0 ? time + time_offset : time));
        coll.set_value_as_int("server_time", static_cast<int32_t>(time));
        coll.set_value_as_bool("is_sent_from_scheduled", is_sent_from_scheduled);
        if (send_error != 0)
            coll.set_value_as_int("send_error", static_cast<int32_t>(send_error));
        if (with_text)
            coll.set_value_as_qstring("text", text);
        coll.set_value_as_qstring("internal_id", internal_id);
        coll.set_value_as_qstring("sender_friendly", sender_friendly);
        coll.set_value_as_qstring("update_patch_version", update_patch_version);
        coll.set_value_as_int("offline_version", static_cast<int32_t>(offline_version));
        coll.set_value_as_qstring("description", description);
        if (description_format && !description_format->empty())
            write_format(coll, "description_format", *description_format);
        coll.set_value_as_qstring("url", url);
        coll.set_value_as_bool("unsupported", unsupported);
        coll.set_value_as_bool("hide_edit", hide_edit);
        coll.set_value_as_qstring("thread_id", thread_id);
        coll.set_value_as_qstring("deeplink", deeplink);

        if (chat_event)
        {
            coll_helper event(coll->create_collection(), true);
            chat_event->serialize(event);
            coll.set_value_as_collection("chat_event", event.get());
        }
        const bool outgoing_bit = flags & message_flags::outgoing;
        if (file_sharing)
        {
            qDebug().noquote() << QStringLiteral("serializing file sharing data (for gui) internal_id=<%1> path=<%2>")
                                      .arg(internal_id, QStringLiteral("    uri=<%1>    local_path=<%2>")
                                                            .arg(QString::fromStdString(file_sharing->uri),
                                                                 QString::fromStdString(file_sharing->local_path)));
            coll_helper file(coll->create_collection(), true);
            write_file(file, *file_sharing, internal_id, outgoing_bit);
            coll.set_value_as_collection("file_sharing", file.get());
        }
        if (!file_sharing_group_.isEmpty())
        {
            qInfo().noquote() << QStringLiteral("serializing file sharing group (for gui) internal_id=<%1>").arg(internal_id);
            ibase_ptr<iarray> list(coll->create_array());
            for (auto it = file_sharing_group_.cbegin(); it != file_sharing_group_.cend(); ++it)
            {
                coll_helper file(coll->create_collection(), true);
                write_file(file, it.value(), internal_id, outgoing_bit);
                set_text(file, "file_id_in_group", it.key());
                coll::push_collection(coll.get(), list.get(), file.get());
            }
            coll.set_value_as_array("file_sharing_group", list.get());
        }
        if (chat)
        {
            coll_helper c(coll->create_collection(), true);
            chat->serialize(c);
            coll.set_value_as_collection("chat", c.get());
        }
        if (sticker)
        {
            const auto [set_id, sticker_id] = parse_sticker_id(*sticker);
            coll_helper s(coll->create_collection(), true);
            s.set_value_as_uint("set_id", static_cast<uint32_t>(set_id));
            s.set_value_as_uint("sticker_id", static_cast<uint32_t>(sticker_id));
            coll.set_value_as_collection("sticker", s.get());
        }
        if (voip)
        {
            coll_helper v(coll->create_collection(), true);
            voip->serialize(v);
            coll.set_value_as_collection("voip", v.get());
        }
        if (!quotes.empty())
        {
            ibase_ptr<iarray> list(coll->create_array());
            for (const auto& q : quotes)
            {
                coll_helper item(coll->create_collection(), true);
                write_quote(item, q);
                coll::push_collection(coll.get(), list.get(), item.get());
            }
            coll.set_value_as_array("quotes", list.get());
        }
        if (!mentions.empty())
        {
            ibase_ptr<iarray> list(coll->create_array());
            for (const auto& [id, friendly] : mentions)
            {
                coll_helper item(coll->create_collection(), true);
                set_text(item, "sn", id);
                set_text(item, "friendly", friendly);
                coll::push_collection(coll.get(), list.get(), item.get());
            }
            coll.set_value_as_array("mentions", list.get());
        }
        if (!snippets.empty())
        {
            ibase_ptr<iarray> list(coll->create_array());
            for (const auto& s : snippets)
            {
                coll_helper item(coll->create_collection(), true);
                set_text(item, "url", s.url);
                set_text(item, "content_type", s.content_type);
                set_text(item, "preview_url", s.preview_url);
                item.set_value_as_int("preview_width", static_cast<int32_t>(s.preview_width));
                item.set_value_as_int("preview_height", static_cast<int32_t>(s.preview_height));
                set_text(item, "title", s.title);
                set_text(item, "description", s.description);
                coll::push_collection(coll.get(), list.get(), item.get());
            }
            coll.set_value_as_array("snippets", list.get());
        }
        if (shared_contact)
            write_shared_contact(coll, *shared_contact);
        if (geo)
            write_geo(coll, *geo);
        if (poll)
            poll->serialize(coll);
        if (task)
            task->serialize(coll);
        if (reactions)
        {
            coll_helper r(coll->create_collection(), true);
            r.set_value_as_bool("exist", reactions->exist);
            coll.set_value_as_collection("reactions", r.get());
        }
        if (!buttons.empty())
        {
            ibase_ptr<iarray> rows(coll->create_array());
            for (const auto& row : buttons)
            {
                ibase_ptr<iarray> cells(coll->create_array());
                for (const auto& button : row)
                {
                    coll_helper item(coll->create_collection(), true);
                    button.serialize(item);
                    coll::push_collection(coll.get(), cells.get(), item.get());
                }
                ibase_ptr<ivalue> value(coll->create_value());
                value->set_as_array(cells.get());
                rows->push_back(value.get());
            }
            coll.set_value_as_array("buttons", rows.get());
        }
        if (format)
            write_format(coll, "format", *format);
    }
}
