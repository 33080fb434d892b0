#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

namespace core::wim
{
    // What a patch of a history reply did to a message.
    enum class history_patch_type : int32_t
    {
        invalid = 0,
        deleted = 1,        // "delete"
        modified = 2,       // "modify"
        pinned = 3,         // "pinned"
        unpinned = 4,       // "unpinned"
        updated = 5,        // "update"
        clear = 6,          // "clear"
        set_reactions = 7,  // "setReactions"
        add_thread = 8,     // "addThread"
    };

    bool is_valid_patch_type(int32_t value);
    // The type of a server "type" text, compared whole and case-sensitively; invalid otherwise.
    history_patch_type history_patch_type_from_name(std::string_view name);

    // One patch of a history reply: a change to a message the client may already hold.
    class history_patch
    {
    public:
        history_patch(history_patch_type type, int64_t message_id)
            : type_(type)
            , message_id_(message_id)
        {
        }

        history_patch_type get_type() const { return type_; }
        int64_t get_message_id() const { return message_id_; }

    private:
        history_patch_type type_;
        int64_t message_id_;
    };

    inline std::unique_ptr<history_patch> make_history_patch(history_patch_type type, int64_t message_id)
    {
        return std::make_unique<history_patch>(type, message_id);
    }
}
