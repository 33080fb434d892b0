#pragma once

// An outgoing message that the server has not confirmed yet, with the bookkeeping of its sending.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <QString>
#include <QStringList>

#include "core/archive/delete_message.h"
#include "core/archive/history_message.h"

namespace core
{
    class coll_helper;
}

namespace core::wim
{
    struct wim_packet_params;
}

namespace core::archive
{
    struct smartreply_marker
    {
        int64_t msg_id = -1;
        int32_t type = 0;
    };

    class not_sent_message;
    using not_sent_message_sptr = std::shared_ptr<not_sent_message>;

    class not_sent_message
    {
    public:
        static constexpr int32_t max_post_attempts = 30;

        not_sent_message();

        // A copy that shares nothing with this one, so that two threads never touch one object.
        not_sent_message_sptr clone() const;

        static not_sent_message_sptr make_not_sent_message(const std::optional<scheduled_meta>& meta, const QString& aimid, const QString& text,
                                                           const std::optional<format_data>& format, int32_t message_type, int64_t time,
                                                           const QString& internal_id);
        static not_sent_message_sptr make_file_not_sent_message(const std::optional<scheduled_meta>& meta, const QString& aimid, int64_t time,
                                                                const std::string& local_path, const std::vector<quote>& quotes,
                                                                const QString& description, const std::optional<format_data>& description_format,
                                                                const std::map<std::string, std::string>& mentions,
                                                                std::optional<int64_t> duration);
        static not_sent_message_sptr make_files_not_sent_message(const std::optional<scheduled_meta>& meta, const QString& aimid, int64_t time,
                                                                 const QStringList& local_paths, const std::vector<quote>& quotes,
                                                                 const QString& description, const std::optional<format_data>& description_format,
                                                                 const std::map<std::string, std::string>& mentions);
        static not_sent_message_sptr make_not_sent_message_from_tlv(const tlv_form::pack_view& pack);
        // From the GUI's "send_message" collection for one recipient; the request parameters'
        // time offset turns local times into server times.
        static not_sent_message_sptr make(const QString& contact, const coll_helper& coll, const wim::wim_packet_params& params);

        const QString& get_aimid() const;
        const history_message_sptr& get_message() const { return message_; }
        const QString& get_internal_id() const { return message_->internal_id; }
        const QString& get_post_internal_id() const { return post_internal_id_.isEmpty() ? message_->internal_id : post_internal_id_; }
        int64_t get_message_id() const { return message_->msgid; }
        void set_message_id(int64_t id) { message_->msgid = id; }
        void set_send_error(int32_t error) { message_->send_error = static_cast<uint32_t>(error); }
        std::string get_file_local_path() const;
        std::optional<int64_t> get_file_duration() const;
        std::optional<int32_t> get_file_content_type() const;

        void set_delete_operation(delete_operation operation);
        delete_operation get_delete_operation() const { return delete_operation_; }
        void set_delete_requested(bool value) { delete_requested_ = value; }
        bool is_delete_requested() const { return delete_requested_; }
        void set_duplicated() { duplicated_ = true; }
        bool is_duplicated() const { return duplicated_; }
        void set_keep_after_send(bool value) { keep_after_send_ = value; }
        bool is_keep_after_send() const { return keep_after_send_; }
        void set_rejected_by_server(bool value) { rejected_by_server_ = value; }
        bool is_rejected_by_server() const { return rejected_by_server_; }
        void set_report_timings(bool value) { report_timings_ = value; }
        bool is_report_timings() const { return report_timings_; }
        const std::chrono::steady_clock::time_point& get_create_time() const { return create_time_; }
        void set_post_internal_id(QString id) { post_internal_id_ = std::move(id); }
        void set_entry_point(QString entry) { entry_point_ = std::move(entry); }
        const QString& get_entry_point() const { return entry_point_; }
        void set_post_time(std::chrono::system_clock::time_point t) { post_time_ = t; }
        const std::chrono::system_clock::time_point& get_post_time() const { return post_time_; }
        void set_smartreply(smartreply_marker marker) { smartreply_ = marker; }
        const std::optional<smartreply_marker>& get_smartreply() const { return smartreply_; }
        void set_draft_delete_time(int64_t t) { draft_delete_time_ = t; }
        const std::optional<int64_t>& get_draft_delete_time() const { return draft_delete_time_; }
        void increment_post_attempts() { ++post_attempts_; }
        int32_t get_post_attempts() const { return post_attempts_; }

        bool can_be_posted() const;
        // Not duplicated, not rejected, and no file still waiting for its upload.
        bool is_ready_to_send() const;

        void serialize(tlv_form::writer& w) const;
        bool unserialize(const tlv_form::pack_view& pack);
        void serialize_for_gui(coll_helper& coll, int64_t time_offset) const;

    private:
        delete_operation delete_operation_ = delete_operation::del_for_all;
        bool delete_requested_ = false;
        history_message_sptr message_;
        bool duplicated_ = false;
        bool report_timings_ = false;
        std::chrono::steady_clock::time_point create_time_;
        bool keep_after_send_ = false;
        bool rejected_by_server_ = false;
        QString aimid_;
        int32_t post_attempts_ = 0;
        std::chrono::system_clock::time_point post_time_{};
        QString post_internal_id_;
        std::optional<smartreply_marker> smartreply_;
        std::optional<int64_t> draft_delete_time_;
        QString entry_point_;
    };
}
