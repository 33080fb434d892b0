#pragma once

// The state of one dialog: unread counters, the ids of its marks, display name, flags, the last
// message, pinned messages, heads, and optionally its draft and parent topic.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QString>

#include "core/archive/draft.h"
#include "core/archive/history_message.h"
#include "core/archive/thread_parent_topic.h"

namespace core
{
    class coll_helper;
}

namespace core::archive
{
    class dlg_state
    {
    public:
        dlg_state();
        dlg_state(const dlg_state& other);
        dlg_state& operator=(const dlg_state& other);
        dlg_state(dlg_state&&) = default;
        dlg_state& operator=(dlg_state&&) = default;
        ~dlg_state();

        std::optional<uint32_t> unread_count_ = 0;
        std::optional<uint32_t> unread_mentions_count_ = 0;
        std::optional<std::string> info_version_;
        std::optional<std::string> members_version_;
        int64_t last_read_mention_ = -1;
        int64_t yours_last_read_ = -1;
        int64_t theirs_last_read_ = -1;
        int64_t theirs_last_delivered_ = -1;
        int64_t hidden_msgid_ = -1;
        bool visible_ = true;
        bool last_message_unsent_ = false;
        bool official_ = false;
        bool suspicious_ = false;
        bool attention_ = false;
        bool stranger_ = false;
        bool no_recents_update_ = false;
        bool has_reaction_indicators_ = false;
        std::string friendly_;
        std::vector<std::pair<std::string, std::string>> heads_;

        uint32_t get_unread_count() const { return unread_count_.value_or(0); }
        void set_unread_count(uint32_t n) { unread_count_ = n; }

        int64_t get_last_msgid() const { return last_msgid_; }
        void set_last_msgid(int64_t id) { last_msgid_ = id > 0 ? id : -1; }
        bool has_last_msgid() const { return last_msgid_ != -1; }
        bool is_empty() const { return last_msgid_ <= 0 && last_message_->msgid <= 0; }

        void set_unread_mentions_count(uint32_t n) { unread_mentions_count_ = n; }
        uint32_t get_unread_mentions_count() const { return unread_mentions_count_.value_or(0); }

        void set_del_up_to(int64_t id) { del_up_to_ = id; }
        int64_t get_del_up_to() const { return del_up_to_; }
        bool has_del_up_to() const { return del_up_to_ > 0; }

        void set_dlg_patch_version(std::string v) { dlg_patch_version_ = std::move(v); }
        const std::string& get_dlg_patch_version() const { return dlg_patch_version_; }
        void set_history_patch_version(std::string v);
        const std::string& get_history_patch_version() const { return history_patch_version_; }
        std::string get_history_patch_version(const std::string& fallback) const
        {
            return history_patch_version_.empty() ? fallback : history_patch_version_;
        }

        const history_message& get_last_message() const { return *last_message_; }
        history_message& get_last_message() { return *last_message_; }
        void set_last_message(const history_message& message) { *last_message_ = message; }
        void reset_last_message() { last_message_ = std::make_unique<history_message>(); }

        const history_block& get_pinned_messages() const { return pinned_messages_; }
        void set_pinned_messages(history_block pinned) { pinned_messages_ = std::move(pinned); }
        bool has_pinned_messages() const { return !pinned_messages_.empty(); }

        void set_heads(std::vector<std::pair<std::string, std::string>> heads) { heads_ = std::move(heads); }

        const std::optional<draft>& get_draft() const { return draft_; }
        void set_draft(const draft& d) { draft_ = d; }

        const std::optional<thread_parent_topic>& get_parent_topic() const { return parent_topic_; }
        void set_parent_topic(std::optional<thread_parent_topic> topic) { parent_topic_ = std::move(topic); }

        void serialize(tools::binary_stream& out) const;
        // False, changing nothing, when the stream is not a valid stored state.
        bool unserialize(const tools::binary_stream& in);

        // The GUI's collection; "visible" also needs the last event fetch to be fresh.
        void serialize(coll_helper& coll, int64_t time_offset, int64_t last_fetch_time, bool serialize_message) const;

    private:
        int64_t last_msgid_ = -1;
        int64_t del_up_to_ = -1;
        std::unique_ptr<history_message> last_message_;
        history_block pinned_messages_;
        std::optional<draft> draft_;
        std::optional<thread_parent_topic> parent_topic_;
        std::string history_patch_version_;
        std::string dlg_patch_version_;
    };
}
