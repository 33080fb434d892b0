#include "core/wim/history_patch.h"

#include <array>
#include <utility>

namespace core::wim
{
    bool is_valid_patch_type(int32_t value)
    {
        return value >= static_cast<int32_t>(history_patch_type::deleted) && value <= static_cast<int32_t>(history_patch_type::add_thread);
    }

    history_patch_type history_patch_type_from_name(std::string_view name)
    {
        static constexpr std::array<std::pair<std::string_view, history_patch_type>, 8> names = { {
            { "delete", history_patch_type::deleted },
            { "modify", history_patch_type::modified },
            { "pinned", history_patch_type::pinned },
            { "unpinned", history_patch_type::unpinned },
            { "update", history_patch_type::updated },
            { "clear", history_patch_type::clear },
            { "setReactions", history_patch_type::set_reactions },
            { "addThread", history_patch_type::add_thread },
        } };
        for (const auto& [text, type] : names)
        {
            if (text == name)
                return type;
        }
        return history_patch_type::invalid;
    }
}
