#pragma once

#include <memory>
#include <string>

#include "core/archive/dlg_state.h"
#include "core/archive/storage.h"

namespace core::archive
{
    // What one merge of a dialog state changed.
    struct dlg_state_changes
    {
        bool del_up_to_updated = false;
        bool history_patch_updated = false;
        bool initial_fill = false;
        bool last_message_changed = false;
    };

    // The dialog state of one contact and its file: loaded on first use, saved whole after each
    // change, merged with incoming states by fixed rules.
    class archive_state
    {
    public:
        archive_state(std::wstring path, std::string contact);

        // Loads the file on first use; the defaults when it is missing or unreadable.
        const dlg_state& get_state();
        bool save();
        void merge_state(const dlg_state& incoming, dlg_state_changes& changes);
        bool clear_state();
        // The held state, for changes made in place before a save.
        dlg_state& state() { return const_cast<dlg_state&>(get_state()); }
        bool has_state() const { return state_ != nullptr; }

    private:
        bool load();
        bool merge(const dlg_state& incoming, dlg_state_changes& changes);

        std::unique_ptr<dlg_state> state_;
        std::wstring path_;
        std::string contact_;
    };
}
