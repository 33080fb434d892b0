#pragma once

// The account's outgoing messages and deletes that the server has not confirmed yet, per
// contact, kept in "pending.db" and "pending.delete.db" and rewritten whole after each change.
// The store runs on the archive thread and shares no message object with other threads: it keeps
// copies of what it is given and hands out copies of what it holds.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/archive/delete_message.h"
#include "core/archive/not_sent_message.h"

namespace core::archive
{
    // 1 selects scheduled messages, any other value ordinary ones.
    enum class PendingMessageType : int32_t
    {
        ordinary = 0,
        scheduled = 1,
    };

    // A pending message that left the store because the server accepted it.
    struct pending_removal
    {
        std::chrono::steady_clock::time_point created;
        bool report_timings = false;
        QString contact;
        int64_t msg_id = -1;
    };

    class pending_messages_storage
    {
    public:
        pending_messages_storage(std::wstring pending_path, std::wstring deleted_path);

        void insert_or_update_not_sent_message(const std::string& contact, const not_sent_message_sptr& message);
        bool update_if_exist_not_sent_message(const std::string& contact, const not_sent_message_sptr& message);
        not_sent_message_sptr get_pending_message() const;
        not_sent_message_sptr get_pending_message_by_aimid(const std::string& contact) const;
        not_sent_message_sptr get_not_sent_message_by_iid(const std::string& internal_id) const;
        void get_not_sent_messages(const std::string& contact, PendingMessageType type, history_block& out) const;
        bool has_not_sent_messages(const std::string& contact, PendingMessageType type) const;
        void get_pending_file_sharing(std::vector<not_sent_message_sptr>& out) const;
        std::vector<std::string> get_pending_contacts() const;
        std::vector<pending_removal> remove_messages_from_not_sent(const QString& contact, bool drop_edits, const history_block_sptr& accepted);
        void mark_message_duplicated(const std::string& internal_id);
        void mark_message_as_rejected_by_server(const std::string& contact, const std::string& request_id, int32_t code);
        void update_message_post_time(const std::string& internal_id, std::chrono::system_clock::time_point time);
        void drop_not_sent_message(const std::string& internal_id);
        void drop_not_sent_messages_from_chat(const std::string& contact, PendingMessageType type);
        void drop(const std::string& contact);

        int32_t insert_pending_delete_message(const QString& contact, const delete_message& deletion);
        int32_t remove_pending_delete_message(const QString& contact, const delete_message& deletion);
        bool get_pending_delete_message(QString& contact, std::unique_ptr<delete_message>& deletion) const;
        bool get_pending_delete_messages(QString& contact, std::vector<delete_message>& deletions) const;

        bool load_pending();
        bool load_deleted();
        bool save_pending() const;
        bool save_deleted() const;

    private:
        using pending_list = std::vector<not_sent_message_sptr>;

        bool replace_in(pending_list& list, const not_sent_message_sptr& message);
        // The stored object itself, for changes made here on the archive thread.
        not_sent_message_sptr find_by_iid(const std::string& internal_id) const;

        std::map<std::string, pending_list> pending_;
        std::wstring pending_path_;
        std::map<std::string, std::vector<delete_message>> deleted_;
        std::wstring deleted_path_;
    };
}
