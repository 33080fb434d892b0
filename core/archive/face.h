#pragma once

// The session engine's door to the account's local archive. Every operation is called on core
// main, queues a task named "face::<operation>" on the archive's own thread and returns a
// handler at once; the caller sets its on_result_ and the completion runs it on core main.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QString>

#include "core/archive/archive_handlers.h"
#include "core/archive/local_history.h"
#include "core/async_task.h"

namespace core::archive
{
    class face : public std::enable_shared_from_this<face>
    {
    public:
        explicit face(const std::wstring& root);
        ~face();

        face(const face&) = delete;
        face& operator=(const face&) = delete;

        using status = std::shared_ptr<async_task_handlers>;

        // History and messages.
        std::shared_ptr<update_history_handler> update_history(const QString& contact, history_block_sptr messages, int64_t from,
                                                               local_history::has_older_message_id older);
        status update_message_data(const QString& contact, const history_message& message);
        std::shared_ptr<request_buddies_handler> get_messages(const QString& contact, int64_t from, int64_t count_early, int64_t count_later);
        std::shared_ptr<request_buddies_handler> get_messages_buddies(const QString& contact, ids_list_sptr ids);
        std::shared_ptr<request_msg_ids_handler> get_messages_for_update(const QString& contact);
        std::shared_ptr<get_mentions_handler> get_mentions(const QString& contact);
        status add_mention(const QString& contact, history_message_sptr message);
        std::shared_ptr<filter_deleted_handler> filter_deleted_messages(const QString& contact, std::vector<int64_t>&& ids);
        status delete_messages_up_to(const QString& contact, int64_t id);
        status restore_message(const QString& contact, int64_t id);
        status revert_editing_message(const QString& contact, int64_t id);
        status clear_edit_backup(const QString& contact, int64_t id);
        status invalidate_history(const QString& contact);
        status invalidate_message_data(const QString& contact, std::vector<int64_t> ids);
        status invalidate_message_data(const QString& contact, int64_t from, int64_t count_early, int64_t count_later);
        status drop_history(const QString& contact);
        status free_dialog(const QString& contact);
        std::shared_ptr<request_history_file_handler> get_history_block(std::shared_ptr<history_block_requests> requests,
                                                                        std::shared_ptr<history_block_results> results,
                                                                        std::shared_ptr<tools::binary_stream> stream,
                                                                        std::function<bool()> cancel);
        int64_t get_last_message_id(const QString& contact);
        status sync_with_history();
        std::shared_ptr<memory_usage> get_memory_usage();
        std::shared_ptr<get_locale_handler> get_locale(const QString& contact);

        // Dialog states, unreads and holes.
        std::shared_ptr<request_dlg_state_handler> get_dlg_state(const QString& contact, bool verbose = false);
        std::shared_ptr<request_dlg_states_handler> get_dlg_states(const std::vector<QString>& contacts);
        std::shared_ptr<set_dlg_state_handler> set_dlg_state(const QString& contact, const dlg_state& state);
        status clear_dlg_state(const QString& contact);
        std::shared_ptr<get_unreads_handler> get_unreads(const QString& contact);
        status update_attention_attribute(const QString& contact, bool value);
        std::shared_ptr<request_next_hole_handler> get_next_hole(const QString& contact, int64_t from, int64_t depth);
        std::shared_ptr<has_hole_in_range_handler> has_hole_in_range(const QString& contact, int64_t id, int32_t count, int32_t depth);
        std::shared_ptr<validate_hole_request_handler> validate_hole_request(const QString& contact, const archive_hole& hole, int32_t depth);
        status make_holes(const QString& contact);

        // Gallery.
        std::shared_ptr<request_gallery_state_handler> get_gallery_state(const QString& contact);
        status set_gallery_state(const QString& contact, const gallery_state& state, bool reset);
        std::shared_ptr<request_gallery_entries_page> get_gallery_entries(const QString& contact, const gallery_entry_id& from,
                                                                          const std::vector<std::string>& types, int32_t page_size);
        std::shared_ptr<request_gallery_entries> get_gallery_entries_by_msg(const QString& contact, const std::vector<std::string>& types, int64_t id);
        std::shared_ptr<request_gallery_is_hole_requested> is_gallery_hole_requested(const QString& contact);
        status clear_hole_request(const QString& contact);

        // Reactions, thread updates, drafts and scheduled state.
        std::shared_ptr<get_reactions_handler> get_reactions(const QString& contact, ids_list_sptr ids);
        std::shared_ptr<update_reactions_handler> update_reactions(const QString& contact, reactions_vector_sptr reactions);
        void insert_reactions(const QString& contact, reactions_vector_sptr reactions);
        std::shared_ptr<get_thread_updates_handler> get_thread_updates(const QString& contact, ids_list_sptr ids);
        status insert_thread_updates(const QString& contact, std::shared_ptr<std::vector<thread_update>> updates);
        std::shared_ptr<get_draft_handler> get_draft(const QString& contact);
        std::shared_ptr<set_draft_handler> set_draft(const QString& contact, const draft& d);
        std::shared_ptr<get_scheduled_state_handler> get_scheduled_state(const QString& contact);
        std::shared_ptr<set_scheduled_state_handler> set_scheduled_state(const QString& contact, const scheduled_state& state);
        status add_pending_draft_contact(const QString& contact, int64_t time);
        status remove_pending_draft_contact(const QString& contact, int64_t time);
        std::shared_ptr<get_pending_draft_contact_handler> get_next_pending_draft_contact();

        // Allowed reactions and reaction indicators; an empty contact means the account's own store.
        std::shared_ptr<async_allowed_reactions_handler> get_allowed_reactions(const QString& contact);
        std::shared_ptr<async_int_64_handler> get_allowed_reactions_last_update(const QString& contact);
        std::shared_ptr<async_reactions_order_handler> get_reactions_order_map(const QString& contact);
        status set_allowed_reactions(const allowed_reactions_data& data);
        status set_chats_allowed_reactions(std::shared_ptr<std::vector<allowed_reactions_data>> records);
        status update_allowed_reactions(const allowed_reactions_data& data);
        status clear_allowed_reactions_cache();
        status set_reaction_indicators(const reaction_indicators_data& data);
        std::shared_ptr<async_reaction_indicators_handler> get_reaction_indicators();
        status clear_reaction_indicators();

        // Pending messages and deletes.
        status insert_or_update_not_sent_message(const std::string& contact, not_sent_message_sptr message);
        status update_if_exist_not_sent_message(const std::string& contact, not_sent_message_sptr message);
        status update_message_post_time(const std::string& internal_id, std::chrono::system_clock::time_point time);
        status mark_message_duplicated(const std::string& internal_id);
        status mark_message_as_rejected_by_server(const std::string& contact, const std::string& request_id, int32_t code);
        status remove_messages_from_not_sent(const QString& contact, bool drop_edits, history_block_sptr messages);
        status remove_messages_from_not_sent(const QString& contact, bool drop_edits, history_block_sptr first, history_block_sptr second);
        status remove_messages_from_not_sent(const QString& contact, bool drop_edits, history_message_sptr message);
        status drop_not_sent_messages(std::vector<std::string>&& internal_ids);
        status drop_not_sent_messages_from_chat(const std::string& contact, PendingMessageType type);
        std::shared_ptr<not_sent_messages_handler> get_pending_message();
        std::shared_ptr<not_sent_messages_handler> get_pending_message_by_aimid(const std::string& contact);
        std::shared_ptr<not_sent_messages_handler> get_not_sent_message_by_iid(const std::string& internal_id);
        std::shared_ptr<request_buddies_handler> get_not_sent_messages(const QString& contact, PendingMessageType type);
        std::shared_ptr<has_not_sent_handler> has_not_sent_messages(const QString& contact, PendingMessageType type);
        std::shared_ptr<pending_messages_handler> get_pending_file_sharing();
        std::shared_ptr<pending_contacts_handler> get_pending_contacts();
        std::shared_ptr<insert_pending_delete_message_handler> insert_pending_delete_message(const std::string& contact, const delete_message& d);
        void get_pending_delete_message(std::function<void(bool, const QString&, const delete_message&)> callback);
        void get_pending_delete_messages(std::function<void(bool, const QString&, const std::vector<delete_message>&)> callback);
        void remove_pending_delete_message(const std::string& contact, const delete_message& d);

    private:
        // Queues a task; its executer record calls `complete` with the task's result on core main,
        // only while the face exists when `guarded`.
        void queue(const char* name, std::function<int32_t()> task, std::function<void(int32_t)> complete, bool guarded = false);
        status queue_status(const char* name, std::function<int32_t()> task, bool guarded = false);
        std::shared_ptr<not_sent_messages_handler> find_pending(const char* name, std::function<not_sent_message_sptr(local_history&)> lookup);

        std::shared_ptr<local_history> history_;
        std::shared_ptr<async_executer> executer_;
    };
}
