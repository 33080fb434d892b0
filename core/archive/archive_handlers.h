#pragma once

// The records through which the archive face answers: the caller sets `on_result_` right after
// the call, and the completion runs it once on core main. Records marked "no-op" start with a
// callback that does nothing; the others start empty and are skipped while empty.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "core/archive/allowed_reactions.h"
#include "core/archive/archive_index.h"
#include "core/archive/archive_state.h"
#include "core/archive/contact_archive.h"
#include "core/archive/not_sent_message.h"
#include "core/archive/reaction_indicators.h"
#include "core/archive/scheduled_state.h"

namespace core::archive
{
    using ids_list_sptr = std::shared_ptr<std::vector<int64_t>>;
    using errors_list_sptr = std::shared_ptr<read_errors>;
    using headers_list_sptr = std::shared_ptr<headers_list>;

    // History block reading: where each contact's block begins in the stream, and the requests
    // carried over to the next call.
    using history_block_results = std::vector<std::pair<std::string, int64_t>>;
    using history_block_request = std::tuple<std::string, std::shared_ptr<int64_t>, std::shared_ptr<int64_t>>;
    using history_block_requests = std::vector<history_block_request>;

    namespace detail
    {
        template <typename... Args>
        std::function<void(Args...)> noop()
        {
            return [](Args...) {};
        }
    }

    template <typename... Args>
    struct result_handler
    {
        std::function<void(Args...)> on_result_;
    };

    template <typename... Args>
    struct noop_result_handler
    {
        std::function<void(Args...)> on_result_ = detail::noop<Args...>();
    };

    struct request_buddies_handler : noop_result_handler<history_block_sptr, first_load, errors_list_sptr>
    {
    };
    struct get_mentions_handler : noop_result_handler<history_block_sptr, first_load>
    {
    };
    struct filter_deleted_handler : noop_result_handler<const std::vector<int64_t>&, first_load>
    {
    };
    struct request_msg_ids_handler : noop_result_handler<ids_list_sptr>
    {
    };
    struct update_history_handler
        : result_handler<headers_list_sptr, const dlg_state&, const dlg_state_changes&, storage::result_type>
    {
    };
    struct request_history_file_handler : noop_result_handler<std::shared_ptr<history_block_results>, std::shared_ptr<history_block_requests>,
                                                              std::shared_ptr<tools::binary_stream>>
    {
    };
    struct request_dlg_state_handler : noop_result_handler<const dlg_state&>
    {
    };
    struct request_dlg_states_handler : noop_result_handler<const std::vector<dlg_state>&>
    {
    };
    struct set_dlg_state_handler : noop_result_handler<const dlg_state&, const dlg_state_changes&>
    {
    };
    struct get_unreads_handler : result_handler<unreads>
    {
    };
    struct request_next_hole_handler : noop_result_handler<std::shared_ptr<archive_hole>, archive_hole_error>
    {
    };
    struct has_hole_in_range_handler : result_handler<bool>
    {
    };
    struct validate_hole_request_handler : noop_result_handler<int64_t>
    {
    };
    struct get_reactions_handler : noop_result_handler<reactions_vector_sptr, ids_list_sptr>
    {
    };
    struct update_reactions_handler : noop_result_handler<reactions_vector_sptr>
    {
    };
    struct get_thread_updates_handler : result_handler<const std::vector<thread_update>&, const std::vector<int64_t>&>
    {
    };
    struct get_draft_handler : result_handler<draft>
    {
    };
    struct set_draft_handler : result_handler<bool>
    {
    };
    struct get_scheduled_state_handler : result_handler<scheduled_state>
    {
    };
    struct set_scheduled_state_handler : result_handler<int32_t>
    {
    };
    struct get_locale_handler : result_handler<std::optional<std::string>>
    {
    };
    struct get_pending_draft_contact_handler : result_handler<const std::string&>
    {
    };
    struct not_sent_messages_handler : noop_result_handler<not_sent_message_sptr>
    {
    };
    struct pending_messages_handler : noop_result_handler<const std::vector<not_sent_message_sptr>&>
    {
    };
    struct has_not_sent_handler : noop_result_handler<bool>
    {
    };
    struct pending_contacts_handler : result_handler<const std::vector<std::string>&>
    {
    };
    struct insert_pending_delete_message_handler : result_handler<int64_t, std::string_view>
    {
    };
    struct async_allowed_reactions_handler : result_handler<const allowed_reactions_data&>
    {
    };
    struct async_int_64_handler : result_handler<int64_t>
    {
    };
    struct async_reactions_order_handler : result_handler<const QHash<QString, int>&>
    {
    };
    struct async_reaction_indicators_handler : result_handler<const reaction_indicators_data&>
    {
    };
    struct memory_usage : noop_result_handler<int64_t, int64_t>
    {
    };
    struct request_gallery_state_handler : noop_result_handler<const gallery_state&>
    {
    };
    struct request_gallery_entries_page : noop_result_handler<const std::vector<gallery_item>&, bool>
    {
    };
    struct request_gallery_entries : noop_result_handler<const std::vector<gallery_item>&, int32_t, int32_t>
    {
    };
    struct request_gallery_is_hole_requested : noop_result_handler<bool>
    {
    };
}
