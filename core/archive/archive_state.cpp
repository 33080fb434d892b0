#include "core/archive/archive_state.h"

#include <ctime>

#include <QDebug>

#include "core/archive/archive_file.h"
#include "core/archive/file_replace.h"
#include "core/archive/tlv_form.h"

namespace core::archive
{
    namespace
    {
        QLatin1String yes_no(bool v) { return v ? QLatin1String("yes") : QLatin1String("no"); }

        // Patch versions: a shorter text is older; equally long ones compare as UTF-16 text.
        bool older_version(const std::string& a, const std::string& b)
        {
            return is_version_less(QString::fromStdString(a), QString::fromStdString(b));
        }
    }

    archive_state::archive_state(std::wstring path, std::string contact)
        : path_(std::move(path))
        , contact_(std::move(contact))
    {
    }

    const dlg_state& archive_state::get_state()
    {
        if (state_)
            return *state_;
        state_ = std::make_unique<dlg_state>();
        load();
        qDebug("dialog state deserialized contact=<%s> history-patch=<%s> del-up-to=<%lld>", contact_.c_str(),
               state_->get_history_patch_version().c_str(), static_cast<long long>(state_->get_del_up_to()));
        return *state_;
    }

    bool archive_state::load()
    {
        storage file(path_);
        if (!open_archive_file(file, open_mode::read))
            return false;
        file_closer close{ file };
        tools::binary_stream block;
        if (!file.read_data_block(0, block))
            return false;
        return state_->unserialize(block);
    }

    bool archive_state::save()
    {
        if (!state_)
            return false;
        qDebug("serializing dialog state contact=<%s> history-patch=<%s> del-up-to=<%lld>", contact_.c_str(),
               state_->get_history_patch_version().c_str(), static_cast<long long>(state_->get_del_up_to()));
        return rewrite_blocks(path_, [this](storage& file) {
            tools::binary_stream block;
            state_->serialize(block);
            int64_t offset = 0;
            return file.write_data_block(block, offset).succeeded;
        });
    }

    void archive_state::merge_state(const dlg_state& incoming, dlg_state_changes& changes)
    {
        // The stored state is loaded first, so a merge never replaces the file with defaults.
        get_state();
        if (merge(incoming, changes))
            save();
    }

    bool archive_state::clear_state()
    {
        if (state_)
            *state_ = dlg_state();
        return save();
    }

    bool archive_state::merge(const dlg_state& in, dlg_state_changes& changes)
    {
        auto& s = *state_;
        changes.initial_fill = s.get_last_msgid() <= 0 && s.get_last_message().msgid <= 0;
        const bool patch_updated = !in.get_history_patch_version().empty() && in.get_history_patch_version() != s.get_history_patch_version();
        const bool dialog_patch_newer = !in.get_dlg_patch_version().empty() && older_version(s.get_history_patch_version(), in.get_dlg_patch_version());

        if (!patch_updated && !dialog_patch_newer && in.get_last_msgid() > 0 && s.get_last_msgid() > 0 && in.get_last_msgid() < s.get_last_msgid())
            return false;

        const int64_t del_up_to_before = s.get_del_up_to();
        changes.del_up_to_updated = in.get_del_up_to() > s.get_del_up_to();
        if (changes.del_up_to_updated)
            s.set_del_up_to(in.get_del_up_to());

        if (s.get_last_msgid() > 0 && changes.del_up_to_updated && s.get_last_msgid() == in.get_del_up_to())
        {
            // The history is deleted up to the last message.
            s.set_unread_count(0);
            s.attention_ = false;
            auto& last = s.get_last_message();
            last.update_content(history_message());
            last.set_outgoing(false);
            last.time = static_cast<int64_t>(std::time(nullptr));
            changes.last_message_changed = true;
            return true;
        }

        s.set_last_msgid(in.get_last_msgid());
        s.visible_ = in.visible_;
        s.last_message_unsent_ = in.last_message_unsent_;
        s.official_ = in.official_;
        s.suspicious_ = in.suspicious_;
        s.attention_ = in.attention_;
        s.theirs_last_read_ = in.theirs_last_read_;
        s.theirs_last_delivered_ = in.theirs_last_delivered_;
        s.last_read_mention_ = in.last_read_mention_;
        s.stranger_ = in.stranger_;
        s.no_recents_update_ = in.no_recents_update_;
        s.has_reaction_indicators_ = in.has_reaction_indicators_;
        if (in.info_version_)
            s.info_version_ = in.info_version_;
        if (in.members_version_)
            s.members_version_ = in.members_version_;

        if (in.last_read_mention_ == in.get_last_msgid())
            s.set_unread_mentions_count(0);
        else if (in.unread_mentions_count_)
            s.unread_mentions_count_ = in.unread_mentions_count_;

        s.set_pinned_messages(in.get_pinned_messages());
        if (in.hidden_msgid_ != -1)
            s.hidden_msgid_ = in.hidden_msgid_;
        if (!in.friendly_.empty())
            s.friendly_ = in.friendly_;

        if (in.yours_last_read_ == in.get_last_msgid())
            s.set_unread_count(0);
        else if (in.unread_count_)
            s.unread_count_ = in.unread_count_;
        s.yours_last_read_ = in.yours_last_read_;

        const auto& in_last = in.get_last_message();
        const bool update_last_message = (in_last.msgid > 0 || !in_last.internal_id.isEmpty()) || (in_last.msgid <= 0 && in.get_last_msgid() <= 0);
        if (update_last_message)
        {
            const auto& s_last = s.get_last_message();
            changes.last_message_changed = !(s_last.msgid == in_last.msgid && s_last.has_same_content(in_last));
        }
        changes.history_patch_updated = patch_updated;

        qDebug().noquote() << QStringLiteral("merging history patch/del version contact=<%1> patch-updated=<%2> patch-before=<%3> "
                                             "patch-after=<%4> del-up-to-updated=<%5> del-up-to-before=<%6> del-up-to-after=<%7> "
                                             "update-last-message=<%8> last-message-changed=<%9> last-message-msgid=<%10> "
                                             "their-last-message-msgid=<%11>")
                                  .arg(QString::fromStdString(contact_), yes_no(patch_updated),
                                       QString::fromStdString(s.get_history_patch_version()),
                                       QString::fromStdString(in.get_history_patch_version()), yes_no(changes.del_up_to_updated),
                                       QString::number(del_up_to_before), QString::number(in.get_del_up_to()), yes_no(update_last_message),
                                       yes_no(changes.last_message_changed))
                                  .arg(s.get_last_message().msgid)
                                  .arg(in_last.msgid);

        if (update_last_message)
            s.set_last_message(in_last);
        if (patch_updated)
            s.set_history_patch_version(in.get_history_patch_version());
        s.set_heads(in.heads_);
        s.set_parent_topic(in.get_parent_topic());
        return true;
    }
}
