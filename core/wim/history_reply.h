#pragma once

// Readers of the pieces of a dialog's history that server replies carry in the same shapes:
// message lists, the people shown for a dialog ("heads") and the patch list of later changes.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <rapidjson/document.h>

#include "core/archive/dlg_state.h"
#include "core/archive/history_message.h"
#include "core/archive/persons.h"
#include "core/wim/history_patch.h"

namespace core::wim
{
    using history_messages = archive::history_block;
    // (contact id, friendly name)
    using heads_list = std::vector<std::pair<std::string, std::string>>;
    // Patches by message id: changes in ascending id, then pins in ascending id.
    using modification_list = std::vector<std::pair<int64_t, std::unique_ptr<history_patch>>>;

    // Reads the array `member` of `node` into `messages`, chained through their previous ids
    // from `older_msg_id`; in tail mode the array lists the newest first. A message repeating the
    // id before it is dropped. False only when the member is not an array.
    bool read_message_list(const rapidjson::Value& node, int64_t older_msg_id, const std::string& contact, history_messages& messages,
                           const archive::persons_map& persons, bool tail_mode, std::string_view member = "messages");

    heads_list read_heads(const rapidjson::Value& heads, const archive::persons_map& persons);

    modification_list read_modifications(const rapidjson::Value& patch);
    // Appends one patch message per change to `messages`.
    void apply_modifications(const modification_list& modifications, history_messages& messages);

    // The first message of `messages` whose id is the state's last message id (when that is
    // positive) becomes the state's last message.
    void set_last_message(const history_messages& messages, archive::dlg_state& state);

    // The account's own scheduled messages, all marked outgoing; false only for a member that is
    // not an array.
    bool read_outgoing_messages(const rapidjson::Value& node, const std::string& contact, history_messages& messages,
                                std::string_view member);
}
