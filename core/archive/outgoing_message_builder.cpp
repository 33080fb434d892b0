// The pending message made from the GUI's "send_message" collection.

#include <QDateTime>

#include "common/utils/chat_id.h"
#include "core/archive/not_sent_message.h"
#include "core/collection_helper.h"
#include "core/wim/wim_packet.h"

namespace core::archive
{
    namespace
    {
        constexpr int32_t text_message_type = 2;
        constexpr int32_t sms_message_type = 5;
        constexpr int32_t sticker_message_type = 6;

        // Mentioned contacts by id; a repeated id keeps its first display name.
        std::map<std::string, std::string> read_mentions(const coll_helper& coll)
        {
            std::map<std::string, std::string> mentions;
            if (!coll.is_value_exist("mentions"))
                return mentions;
            const auto* list = coll.get_value_as_array("mentions");
            for (int32_t i = 0; list && i < list->size(); ++i)
            {
                coll_helper item(list->get_at(i)->get_as_collection(), false);
                mentions.emplace(item.get_value_as_string("aimid"), item.get_value_as_string("friendly"));
            }
            return mentions;
        }
    }

    not_sent_message_sptr not_sent_message::make(const QString& contact, const coll_helper& coll, const wim::wim_packet_params& params)
    {
        const QString message = coll.get_value_as_qstring("message");
        int32_t type = text_message_type;
        QString text = message;
        if (coll.get_value_as_bool("is_sms"))
        {
            type = sms_message_type;
        }
        else if (coll.get_value_as_bool("sticker"))
        {
            type = sticker_message_type;
            text = QStringLiteral("ext:%1:sticker:%2").arg(coll.get_value_as_int("sticker/set_id")).arg(coll.get_value_as_int("sticker/id"));
        }

        std::optional<scheduled_meta> meta;
        int64_t time = 0;
        const bool scheduled = coll.get_value_as_bool("is_scheduled");
        if (scheduled)
        {
            meta.emplace();
            meta->time = coll.get_value_as_int64("msg_time");
        }
        else
        {
            time = coll.is_value_exist("msg_time") ? coll.get_value_as_int64("msg_time")
                                                   : QDateTime::currentSecsSinceEpoch() - params.time_offset;
        }

        auto pending = make_not_sent_message(meta, contact, text, std::nullopt, type, time, coll.get_value_as_qstring("internal_id"));
        if (!scheduled)
            pending->set_report_timings(true);

        auto& m = *pending->get_message();
        m.description = coll.get_value_as_qstring("description");
        m.url = coll.get_value_as_qstring("url");
        m.mentions = read_mentions(coll);
        if (coll.is_value_exist("poll"))
        {
            poll_data poll;
            if (poll.unserialize(coll_helper(coll.get_value_as_collection("poll"), false)))
                m.poll = std::move(poll);
        }
        if (coll.is_value_exist("task"))
        {
            task_data task;
            if (task.unserialize(coll_helper(coll.get_value_as_collection("task"), false)))
                m.task = std::move(task);
        }
        if (coll.is_value_exist("smartreply"))
        {
            coll_helper reply(coll.get_value_as_collection("smartreply"), false);
            if (reply.is_value_exist("type") && reply.is_value_exist("msgId"))
                pending->set_smartreply({ reply.get_value_as_int64("msgId"), reply.get_value_as_int("type") });
        }
        pending->set_entry_point(coll.get_value_as_qstring("entry_point"));
        if (coll.is_value_exist("draft_delete_time"))
            pending->set_draft_delete_time(coll.get_value_as_int64("draft_delete_time") - params.time_offset);
        m.update_patch_version = coll.get_value_as_qstring("update_patch_version");
        m.offline_version = static_cast<uint32_t>(coll.get_value_as_int("offline_version"));

        if (contact.contains(QStringView(Utils::chat_domain_suffix)))
        {
            if (!m.chat)
                m.chat.emplace();
            const QString sender = coll.get_value_as_qstring("chat_sender");
            m.chat->sender = sender.isEmpty() ? params.aimid : sender;
        }
        return pending;
    }
}
