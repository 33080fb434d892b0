#pragma once

// The local message archive of one signed-in account: the contact archives opened since it
// started, the account-wide stores and the delivery timings of sent messages. Everything here
// runs on the archive's own thread.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <QString>
#include <QVariantMap>

#include "core/archive/allowed_reactions.h"
#include "core/archive/contact_archive.h"
#include "core/archive/pending_drafts.h"
#include "core/archive/pending_messages_storage.h"
#include "core/archive/reaction_indicators.h"

namespace core::archive
{
    class local_history : public std::enable_shared_from_this<local_history>
    {
    public:
        // Only 1 (older messages exist) is told apart from the other values.
        enum class has_older_message_id : int32_t
        {
            no = 0,
            yes = 1,
        };

        using time_point = std::chrono::steady_clock::time_point;

        // One sent message whose delivery time is still to be reported.
        struct delivery_timing
        {
            time_point created;
            bool active = true;
            QString contact;
            int64_t msg_id = -1;
        };

        // Where the timing statistics go: the event kind and its properties.
        using statistics_sink = std::function<void(int32_t event, const QVariantMap& properties)>;
        static void set_statistics_sink(statistics_sink sink);

        explicit local_history(std::wstring root);
        virtual ~local_history();

        contact_archive_sptr get_contact_archive(const QString& contact);
        const std::wstring& root() const { return root_; }

        // History.
        void update_history(const QString& contact, const history_block_sptr& messages, headers_list& headers, dlg_state& state,
                            dlg_state_changes& changes, storage::result_type& result, int64_t from, has_older_message_id older);
        bool get_messages(const QString& contact, int64_t from, int64_t count_early, int64_t count_later, history_block& out, bool& first,
                          read_errors& errors);
        void get_messages_buddies(const QString& contact, const std::vector<int64_t>& ids, history_block& out, bool& first, read_errors& errors);
        std::vector<int64_t> get_messages_for_update(const QString& contact);
        std::pair<std::shared_ptr<archive_hole>, archive_hole_error> get_next_hole(const QString& contact, int64_t from, int64_t depth);
        std::optional<std::string> get_locale(const QString& contact);
        void drop_history(const QString& contact);
        // Reads the next block of raw history data of a contact without opening its archive.
        bool read_history_block(const std::string& contact, tools::binary_stream& out, int64_t& position, int64_t& flag, int64_t& budget,
                                int64_t write_offset);
        void get_memory_usage(int64_t& index_bytes, int64_t& gallery_bytes) const;

        // Dialog states, drafts, scheduled states.
        dlg_state get_dlg_state(const QString& contact);
        std::vector<dlg_state> get_dlg_states(const std::vector<QString>& contacts);
        void set_dlg_state(const QString& contact, const dlg_state& state, time_point now, dlg_state& out, dlg_state_changes& changes);
        draft get_draft(const QString& contact);
        scheduled_state get_scheduled_state(const QString& contact);

        // Account-wide stores.
        pending_messages_storage& pending() { return *pending_; }
        pending_drafts& drafts() { return *drafts_; }
        allowed_reactions_storage& allowed_reactions() { return *allowed_reactions_; }
        reaction_indicators_storage& reaction_indicators() { return *indicators_; }
        void clear_allowed_reactions_cache();

        // Sent messages and their timings.
        void remove_messages_from_not_sent(const QString& contact, bool drop_edits, const history_block_sptr& messages, time_point now);
        void complete_delivery_timings(const QString& contact, int64_t delivered, time_point now);
        void forget_delivery_timings(const QString& contact);
        void purge_delivery_timings();
        static void report_message_timing(int32_t event, int64_t ms);
        const std::vector<delivery_timing>& delivery_timings() const { return delivery_timings_; }

    private:
        std::unordered_map<std::string, contact_archive_sptr> archives_;
        std::wstring root_;
        std::unique_ptr<pending_messages_storage> pending_;
        std::unique_ptr<pending_drafts> drafts_;
        std::unique_ptr<allowed_reactions_storage> allowed_reactions_;
        std::unique_ptr<reaction_indicators_storage> indicators_;
        std::vector<delivery_timing> delivery_timings_;
    };

    using local_history_sptr = std::shared_ptr<local_history>;
}
