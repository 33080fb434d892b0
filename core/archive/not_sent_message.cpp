#include "core/archive/not_sent_message.h"

#include <QDebug>

#include "common/utils/chat_id.h"
#include "core/archive/tlv_form.h"
#include "core/collection_helper.h"
#include "core/tools/internal_id.h"

namespace core::archive
{
    namespace
    {
        enum tlv_type : uint32_t
        {
            aimid_tlv = 1,
            message_tlv = 2,
            duplicated_tlv = 3,
            keep_after_send_tlv = 4,
            post_internal_id_tlv = 5,
            delete_requested_tlv = 6,
            delete_operation_tlv = 7,
            draft_delete_time_tlv = 8,
            rejected_tlv = 9,
        };

        constexpr int32_t sticker_message_type = 6;
        constexpr int32_t file_message_type = 3;
        constexpr int32_t files_message_type = 4;
    }

    not_sent_message::not_sent_message()
        : message_(std::make_shared<history_message>())
        , create_time_(std::chrono::steady_clock::now())
    {
    }

    not_sent_message_sptr not_sent_message::clone() const
    {
        auto copy = std::make_shared<not_sent_message>(*this);
        copy->message_ = std::make_shared<history_message>(*message_);
        return copy;
    }

    not_sent_message_sptr not_sent_message::make_not_sent_message(const std::optional<scheduled_meta>& meta, const QString& aimid,
                                                                  const QString& text, const std::optional<format_data>& format,
                                                                  int32_t message_type, int64_t time, const QString& internal_id)
    {
        auto record = std::make_shared<not_sent_message>();
        auto& m = *record->message_;
        m.scheduled_meta_ = meta;
        record->aimid_ = aimid;
        m.internal_id = internal_id.isEmpty() ? core::tools::generate_internal_id() : internal_id;
        m.set_outgoing(true);
        m.time = time;
        if (message_type == sticker_message_type)
        {
            m.sticker = text;
        }
        else
        {
            m.text = text;
            m.format = format;
        }
        if (Utils::isChat(aimid))
            m.chat.emplace();
        return record;
    }

    namespace
    {
        // Builds an outgoing file message; attach fills in the file part and
        // reports whether it could.
        template <typename Attach>
        not_sent_message_sptr make_file_message(const std::optional<scheduled_meta>& meta, const QString& aimid, int32_t message_type,
                                                int64_t time, const std::vector<quote>& quotes, const QString& description,
                                                const std::optional<format_data>& description_format,
                                                const std::map<std::string, std::string>& mentions, Attach&& attach)
        {
            if (time == 0)
                qWarning("message time is 0, aimid: %s", aimid.toLocal8Bit().constData());
            auto record = not_sent_message::make_not_sent_message(meta, aimid, {}, std::nullopt, message_type, time, {});
            auto& m = *record->get_message();
            if (!attach(m))
                return nullptr;
            m.description = description;
            m.description_format = description_format;
            m.quotes = quotes;
            m.mentions = mentions;
            return record;
        }
    }

    not_sent_message_sptr not_sent_message::make_file_not_sent_message(const std::optional<scheduled_meta>& meta, const QString& aimid,
                                                                       int64_t time, const std::string& local_path,
                                                                       const std::vector<quote>& quotes, const QString& description,
                                                                       const std::optional<format_data>& description_format,
                                                                       const std::map<std::string, std::string>& mentions,
                                                                       std::optional<int64_t> duration)
    {
        if (aimid.isEmpty())
        {
            qCritical("aimid has not been provided");
            return nullptr;
        }
        if (local_path.empty())
        {
            qCritical("localPath has not been provided");
            return nullptr;
        }
        return make_file_message(meta, aimid, file_message_type, time, quotes, description, description_format, mentions,
                                 [&](history_message& m)
                                 {
                                     return duration ? m.init_file_sharing_from_local_path(local_path, duration, 5)
                                                     : m.init_file_sharing_from_local_path(local_path);
                                 });
    }

    not_sent_message_sptr not_sent_message::make_files_not_sent_message(const std::optional<scheduled_meta>& meta, const QString& aimid,
                                                                        int64_t time, const QStringList& local_paths,
                                                                        const std::vector<quote>& quotes, const QString& description,
                                                                        const std::optional<format_data>& description_format,
                                                                        const std::map<std::string, std::string>& mentions)
    {
        if (aimid.isEmpty())
        {
            qCritical("aimid has not been provided");
            return nullptr;
        }
        return make_file_message(meta, aimid, files_message_type, time, quotes, description, description_format, mentions,
                                 [&](history_message& m)
                                 {
                                     if (m.init_file_sharing_group_from_local_paths(local_paths))
                                         return true;
                                     qWarning("All local paths to shared files are invalid");
                                     return false;
                                 });
    }

    not_sent_message_sptr not_sent_message::make_not_sent_message_from_tlv(const tlv_form::pack_view& pack)
    {
        auto record = std::make_shared<not_sent_message>();
        return record->unserialize(pack) ? record : nullptr;
    }

    const QString& not_sent_message::get_aimid() const
    {
        if (aimid_.isEmpty())
            qCritical("current aimid is empty %s", post_internal_id_.toLocal8Bit().constData());
        return aimid_;
    }

    std::string not_sent_message::get_file_local_path() const
    {
        return message_->file_sharing ? message_->file_sharing->local_path : std::string();
    }

    std::optional<int64_t> not_sent_message::get_file_duration() const
    {
        return message_->file_sharing ? message_->file_sharing->duration : std::nullopt;
    }

    std::optional<int32_t> not_sent_message::get_file_content_type() const
    {
        return message_->file_sharing ? message_->file_sharing->base_content_type : std::nullopt;
    }

    void not_sent_message::set_delete_operation(delete_operation operation)
    {
        delete_operation_ = operation;
        if (operation == delete_operation::del_for_all)
        {
            message_->set_modified(true);
            message_->set_patch(true);
            message_->chat_event = std::make_shared<chat_event_data>(chat_event_type::message_deleted);
        }
        else if (operation == delete_operation::del_for_me)
        {
            message_->set_deleted(true);
            message_->set_patch(true);
        }
    }

    bool not_sent_message::can_be_posted() const
    {
        if (post_attempts_ < max_post_attempts)
            return true;
        qInfo("post attempts count exhausted. reqId %s, msgId %lld", message_->internal_id.toLocal8Bit().constData(),
              static_cast<long long>(message_->msgid));
        return false;
    }

    bool not_sent_message::is_ready_to_send() const
    {
        if (!message_)
        {
            qCritical("message_ is null");
            return false;
        }
        return !duplicated_ && !rejected_by_server_ && !message_->has_local_file_path();
    }

    void not_sent_message::serialize(tlv_form::writer& w) const
    {
        w.qtext(aimid_tlv, aimid_);
        w.flag(duplicated_tlv, duplicated_);
        w.flag(keep_after_send_tlv, keep_after_send_);
        w.qtext(post_internal_id_tlv, post_internal_id_);
        w.flag(delete_requested_tlv, delete_requested_);
        w.i32(delete_operation_tlv, static_cast<int32_t>(delete_operation_));
        w.flag(rejected_tlv, rejected_by_server_);
        if (draft_delete_time_)
            w.i64(draft_delete_time_tlv, *draft_delete_time_);
        const auto mark = w.begin(message_tlv);
        message_->serialize(w.stream());
        w.end(mark);
    }

    bool not_sent_message::unserialize(const tlv_form::pack_view& pack)
    {
        const auto* aimid = pack.find(aimid_tlv);
        const auto* message = pack.find(message_tlv);
        if (!aimid || !message)
            return false;
        aimid_ = aimid->qtext();
        if (const auto* i = pack.find(duplicated_tlv))
            duplicated_ = i->flag();
        if (const auto* i = pack.find(keep_after_send_tlv))
            keep_after_send_ = i->flag();
        if (const auto* i = pack.find(post_internal_id_tlv))
            post_internal_id_ = i->qtext();
        if (const auto* i = pack.find(delete_requested_tlv))
            delete_requested_ = i->flag();
        if (const auto* i = pack.find(delete_operation_tlv))
            delete_operation_ = static_cast<delete_operation>(i->i32());
        if (const auto* i = pack.find(draft_delete_time_tlv))
            draft_delete_time_ = i->i64();
        if (const auto* i = pack.find(rejected_tlv))
            rejected_by_server_ = i->flag();
        return message_->unserialize(message->view()) == 0;
    }

    void not_sent_message::serialize_for_gui(coll_helper& coll, int64_t time_offset) const
    {
        message_->serialize(coll, time_offset, true);
        if (!entry_point_.isEmpty())
            coll.set_value_as_string("entry_point", entry_point_.toStdString());
    }
}
