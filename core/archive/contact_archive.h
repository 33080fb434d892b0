#pragma once

// One contact's local archive: a folder of files with one store per file family, loaded
// lazily, joining the index and the data file on reads, taking history updates and keeping
// the backups of edited messages.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QString>

#include "core/archive/allowed_reactions.h"
#include "core/archive/archive_index.h"
#include "core/archive/archive_state.h"
#include "core/archive/draft.h"
#include "core/archive/gallery_storage.h"
#include "core/archive/mentions_me.h"
#include "core/archive/messages_data.h"
#include "core/archive/reactions_storage.h"
#include "core/archive/scheduled_state.h"
#include "core/archive/thread_update_storage.h"

namespace core::archive
{
    enum class first_load : int32_t
    {
        already_loaded = 0,
        loaded_now = 1,
    };

    struct unreads
    {
        bool attention = false;
        int32_t unreads = 0;
        int32_t unreads_mentions = 0;
    };

    // The file names of a contact's folder: suffix and version, e.g. "_idx6".
    namespace archive_files
    {
        const std::wstring& index();
        const std::wstring& data();
        const std::wstring& state();
        const std::wstring& mentions();
        const std::wstring& gallery_cache();
        const std::wstring& gallery_state();
        const std::wstring& reactions_index();
        const std::wstring& reactions_data();
        const std::wstring& threads_index();
        const std::wstring& threads_data();
        const std::wstring& draft();
        const std::wstring& scheduled();
        const std::wstring& allowed_reactions();
        const std::wstring& edit_backups();
    }

    class contact_archive
    {
    public:
        contact_archive(std::wstring folder, QString contact);
        ~contact_archive();

        contact_archive(const contact_archive&) = delete;
        contact_archive& operator=(const contact_archive&) = delete;

        // History and index.
        void load_from_local(first_load& loaded);
        std::string loading_metrics() const;
        void get_message_headers(int64_t from, int64_t count_early, int64_t count_later, headers_list& out);
        bool get_messages(const headers_list& headers, history_block& out, read_errors& errors);
        bool get_messages_buddies(const std::vector<int64_t>& ids, history_block& out, read_errors& errors);
        int64_t get_last_message_id() const { return index_->get_last_id(); }
        std::vector<int64_t> get_messages_for_update() const { return index_->get_messages_for_update(); }
        void filter_deleted_messages(std::vector<int64_t>& ids) const { index_->filter_deleted_messages(ids); }
        void delete_messages_up_to(int64_t id);
        void drop_history();
        void free_dialog();
        bool is_history_file_too_big() const { return data_->is_too_big(); }
        bool invalidate_history();
        bool invalidate_message_data(const std::vector<int64_t>& ids);
        bool invalidate_message_data(int64_t from, int64_t count_early, int64_t count_later);
        bool make_holes();
        void restore_message(int64_t id) { index_->restore_message(id); }
        archive_hole_error get_next_hole(int64_t from, archive_hole& hole, int64_t depth) const { return index_->get_next_hole(from, hole, depth); }
        bool has_hole_in_range(int64_t id, int32_t count, int32_t depth) const { return index_->has_hole_in_range(id, count, depth); }
        int64_t validate_hole_request(const archive_hole& hole, int32_t depth) const { return index_->validate_hole_request(hole, depth); }
        void optimize_index();
        std::optional<std::string> get_locale();
        void get_memory_usage(int64_t& index_bytes, int64_t& gallery_bytes) const;

        // History updates and edit backups.
        void update_history(const history_block_sptr& messages, headers_list& headers, dlg_state& state, dlg_state_changes& changes,
                            storage::result_type& result, int64_t older_id, bool no_older_message);
        void update_message_data(const history_message& message);
        void revert_editing_message(int64_t id);
        void clear_edit_backup(int64_t id);
        void save_edit_backups();
        const std::map<int64_t, history_message_sptr>& edit_backups() const { return edit_backups_; }

        // Dialog state, draft, scheduled state.
        dlg_state get_dlg_state();
        void set_dlg_state(const dlg_state& state, dlg_state_changes& changes) { state_->merge_state(state, changes); }
        bool clear_dlg_state() { return state_->clear_state(); }
        unreads get_unreads();
        bool update_attention_attribute(bool value);
        draft get_draft() const { return draft_->get(); }
        void set_draft(const draft& d) { draft_->set(d); }
        scheduled_state get_scheduled_state() const { return scheduled_state::load(scheduled_path_); }
        void set_scheduled_state(const scheduled_state& s) const { scheduled_state::save(scheduled_path_, s); }

        // Gallery.
        bool load_gallery_state() { return gallery_->load_state_from_local(); }
        gallery_state get_gallery_state() const { return gallery_->get_state(); }
        void set_gallery_state(const gallery_state& state, bool reset) { gallery_->set_state(state, reset); }
        std::vector<gallery_item> get_gallery_entries(const gallery_entry_id& from, const std::vector<std::string>& types, int32_t page_size,
                                                      bool& exhausted) const
        {
            return gallery_->get_entries(from, types, page_size, exhausted);
        }
        std::vector<gallery_item> get_gallery_entries_by_msg(int64_t id, const std::vector<std::string>& types, int32_t& index, int32_t& total) const
        {
            return gallery_->get_entries_by_msg(id, types, index, total);
        }
        bool is_gallery_hole_requested() const { return gallery_->is_hole_requested(); }
        void clear_hole_request() { gallery_->clear_hole_request(); }

        // Mentions, reactions, thread updates, allowed reactions.
        void add_mention(const history_message_sptr& message) { mentions_->add(message); }
        history_block get_mentions() const { return mentions_->get_mentions(); }
        void get_reactions(const std::vector<int64_t>& ids, reactions_vector& found, std::vector<int64_t>& missing)
        {
            reactions_->get_reactions(ids, found, missing);
        }
        void insert_reactions(const reactions_vector& records) { reactions_->insert_reactions(records); }
        reactions_vector update_reactions(const reactions_vector& records) { return reactions_->update_reactions(records); }
        void get_thread_updates(const std::vector<int64_t>& ids, std::vector<thread_update>& found, std::vector<int64_t>& missing)
        {
            threads_->get_thread_updates(ids, found, missing);
        }
        void insert_thread_updates(const std::vector<thread_update>& updates) { threads_->insert_thread_updates(updates); }
        allowed_reactions_data get_allowed_reactions() const { return allowed_reactions_->get(); }
        int64_t get_allowed_reactions_last_update() const { return allowed_reactions_->last_update(); }
        reactions_order_map get_reactions_order_map() const { return allowed_reactions_->order_map(); }
        void set_allowed_reactions(const allowed_reactions_data& data);
        void update_allowed_reactions(const allowed_reactions_data& data) { allowed_reactions_->update(data); }
        void clear_allowed_reactions_cache();

        const QString& contact() const { return contact_; }
        bool is_loaded() const { return local_loaded_; }

    private:
        std::wstring file(const std::wstring& suffix) const { return archive_path_ + L"/" + suffix; }
        void load_edit_backups();
        // Drops the dialog's last message from its state when it lies at or below the mark.
        void reset_last_message_up_to(int64_t mark);

        std::wstring archive_path_;
        QString contact_;
        std::unique_ptr<archive_index> index_;
        std::unique_ptr<messages_data> data_;
        std::unique_ptr<archive_state> state_;
        std::unique_ptr<mentions_me> mentions_;
        std::unique_ptr<gallery_storage> gallery_;
        std::unique_ptr<reactions_storage> reactions_;
        std::unique_ptr<thread_update_storage> threads_;
        std::unique_ptr<draft_storage> draft_;
        std::wstring scheduled_path_;
        std::unique_ptr<allowed_reactions_storage> allowed_reactions_;
        bool local_loaded_ = false;
        int64_t index_load_ms_ = 0;
        int64_t mentions_load_ms_ = 0;
        int64_t gallery_load_ms_ = 0;
        std::map<int64_t, history_message_sptr> edit_backups_;
    };

    using contact_archive_sptr = std::shared_ptr<contact_archive>;
}
