#include "core/archive/gallery_storage.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "core/archive/storage.h"
#include "core/tools/json_helper.h"
#include "core/archive/tlv_form.h"

namespace core::archive
{
    namespace
    {
        constexpr uint32_t cache_entry_tlv = 1;
        constexpr int64_t ticks_per_day = 864000000000;

        int64_t now_ticks()
        {
            using ticks = std::chrono::duration<int64_t, std::ratio<1, 10000000>>;
            return std::chrono::duration_cast<ticks>(std::chrono::system_clock::now().time_since_epoch()).count();
        }

        bool open_file(storage& file, open_mode mode)
        {
            return file.open(mode, encryption::master_key_when_enabled, {}, true);
        }

        // Closes its file on every way out.
        struct file_closer
        {
            storage& file;
            ~file_closer() { file.close(); }
        };

        bool matches(const gallery_item& item, const std::vector<std::string>& types)
        {
            return std::find(types.begin(), types.end(), item.type) != types.end();
        }
    }

    gallery_storage::gallery_storage(const std::wstring& cache_path, const std::wstring& state_path)
        : cache_file_(std::make_unique<storage>(cache_path))
        , state_file_(std::make_unique<storage>(state_path))
        , last_consistency_check_(now_ticks() - ticks_per_day)
    {
    }

    gallery_storage::gallery_storage(const QString& aimid)
        : aimid_(aimid)
        , last_consistency_check_(now_ticks() - ticks_per_day)
    {
    }

    gallery_storage::gallery_storage()
        : gallery_storage(QString())
    {
    }

    gallery_storage::~gallery_storage() = default;

    gallery_storage::gallery_storage(const gallery_storage& other)
        : aimid_(other.aimid_)
        , state_(other.state_)
        , items_(other.items_)
        , patch_actions_(other.patch_actions_)
        , older_entry_id_(other.older_entry_id_)
        , include_start_(other.include_start_)
        , del_upto_(other.del_upto_)
        , initial_request_pending_(other.initial_request_pending_)
        , last_consistency_check_(other.last_consistency_check_)
    {
    }

    void gallery_storage::read_entries(const rapidjson::Value& node)
    {
        const auto* entries = tools::find_member(node, "entries");
        if (!entries || !entries->IsArray())
            return;
        const auto own = own_aimid_.toStdString();
        for (const auto& entry : entries->GetArray())
        {
            gallery_item item;
            item.unserialize(entry, own);
            items_.push_back(std::move(item));
        }
    }

    int32_t gallery_storage::unserialize(const rapidjson::Value& node, bool with_patch)
    {
        tools::unserialize_value(node, "delUpto", del_upto_);

        const auto* state = tools::find_member(node, "galleryState");
        if (!state || !state->IsObject())
            return 1;
        state_.unserialize(*state);

        if (const auto* subreqs = tools::find_member(node, "subreqs"); subreqs && subreqs->IsArray() && !subreqs->Empty())
        {
            const auto& first = (*subreqs)[0];
            tools::unserialize_flag(first, "includeStart", include_start_);
            read_entries(first);
        }

        if (const auto* tail = tools::find_member(node, "tail"); tail && tail->IsObject())
        {
            read_entries(*tail);
            if (const auto* older = tools::find_member(*tail, "olderEntryId"))
                older_entry_id_.unserialize(*older);
        }

        if (with_patch)
        {
            if (const auto* patch = tools::find_member(node, "patch"); patch && patch->IsArray())
            {
                for (const auto& element : patch->GetArray())
                {
                    const auto* action = tools::find_member(element, "action");
                    if (!action || !action->IsObject())
                        continue;
                    gallery_patch_action change;
                    tools::unserialize_value(*action, "type", change.type);
                    tools::unserialize_value(*action, "msgId", change.msg_id);
                    patch_actions_.push_back(std::move(change));
                }
            }
        }
        return 0;
    }

    void gallery_storage::load_from_local()
    {
        if (loaded_)
            return;
        load_state_from_local();
        load_cache_from_local();
        initial_request_pending_ = true;
        loaded_ = true;
    }

    namespace
    {
        // Reads the data blocks of a file one after another, each a tlv pack handed to `take`.
        // True when the reading ended at the end of the file.
        template <typename Take>
        bool read_blocks(storage* file, Take&& take)
        {
            if (!file || !open_file(*file, open_mode::read))
                return false;
            file_closer closer{ *file };
            for (;;)
            {
                tools::binary_stream block;
                if (!file->read_data_block(-1, block))
                    return file->get_last_error() == 1;
                const tlv_form::pack_view pack(tlv_form::unread(block));
                if (!pack.ok() || !take(pack))
                    return false;
            }
        }
    }

    bool gallery_storage::load_state_from_local()
    {
        return read_blocks(state_file_.get(), [this](const tlv_form::pack_view& pack) {
            state_.unserialize(pack);
            return true;
        });
    }

    bool gallery_storage::load_cache_from_local()
    {
        return read_blocks(cache_file_.get(), [this](const tlv_form::pack_view& pack) {
            for (const auto& record : pack.items())
            {
                gallery_item item;
                if (!item.unserialize(tlv_form::pack_view(record)))
                    return false;
                items_.push_back(std::move(item));
            }
            return true;
        });
    }

    bool gallery_storage::save_state()
    {
        if (!state_file_ || !open_file(*state_file_, open_mode::rewrite))
            return false;
        file_closer closer{ *state_file_ };

        tools::binary_stream block;
        state_.serialize(block);
        int64_t offset = 0;
        return state_file_->write_data_block(block, offset).succeeded;
    }

    bool gallery_storage::save_cache()
    {
        if (!cache_file_ || !open_file(*cache_file_, open_mode::rewrite))
            return false;
        file_closer closer{ *cache_file_ };

        tools::binary_stream block;
        size_t in_block = 0;
        const auto flush = [this, &block, &in_block]() {
            int64_t offset = 0;
            const bool written = cache_file_->write_data_block(block, offset).succeeded;
            block.reset();
            in_block = 0;
            return written;
        };

        tlv_form::writer w(block);
        for (const auto& item : items_)
        {
            const auto mark = w.begin(cache_entry_tlv);
            item.serialize(w);
            w.end(mark);
            if (++in_block == entries_per_block && !flush())
                return false;
        }
        return in_block == 0 || flush();
    }

    void gallery_storage::set_state(const gallery_state& state, bool reset)
    {
        const auto first_entry_id = state_.first_entry_id;
        const auto previous_version = state_.patch_version;
        state_ = state;
        state_.first_entry_id = first_entry_id;
        if (!reset && first_entry_id.valid())
        {
            state_.patch_version = previous_version;
            state_.patch_version_changed = state.patch_version != previous_version;
        }
        else
        {
            state_.patch_version_changed = false;
        }
        save_state();
    }

    std::vector<gallery_item> gallery_storage::get_entries(const gallery_entry_id& from, const std::vector<std::string>& types,
                                                           int32_t count, bool& exhausted) const
    {
        std::vector<gallery_item> result;
        if (items_.empty())
        {
            exhausted = true;
            return result;
        }

        const bool known_beginning = !state_.first_entry_id.empty();
        const size_t limit = static_cast<size_t>(std::abs(static_cast<int64_t>(count))) + 1;
        // Walks stop once `limit` matches are gathered; the last of them only tells that more
        // entries follow and is dropped at the end.
        const auto gather = [&](const gallery_item& item) {
            if (matches(item, types))
                result.push_back(item);
        };

        if (from.empty())
        {
            auto it = items_.rbegin();
            for (; it != items_.rend(); ++it)
            {
                gather(*it);
                if (count >= 1 && result.size() == limit)
                    break;
            }
            if (it == items_.rend())
                exhausted = known_beginning;
        }
        else
        {
            const auto found = std::lower_bound(items_.begin(), items_.end(), from,
                                                [](const gallery_item& item, const gallery_entry_id& id) { return item.id < id; });
            if (found == items_.end() || found->id != from)
            {
                exhausted = true;
                return result;
            }

            if (count >= 1)
            {
                if (found == items_.begin())
                {
                    exhausted = known_beginning;
                    return result;
                }
                for (auto it = std::make_reverse_iterator(found); it != items_.rend() && result.size() < limit; ++it)
                    gather(*it);
            }
            else
            {
                auto it = std::next(found);
                for (; it != items_.end(); ++it)
                {
                    gather(*it);
                    if (result.size() == limit)
                        break;
                }
                if (it == items_.end())
                    exhausted = known_beginning;
            }
        }

        if (result.size() == limit)
            result.pop_back();
        return result;
    }

    std::vector<gallery_item> gallery_storage::get_entries_by_msg(int64_t msg_id, const std::vector<std::string>& types, int32_t& index,
                                                                  int32_t& total) const
    {
        std::vector<gallery_item> result;
        if (items_.empty())
            return result;

        index = 0;
        total = 0;
        for (const auto& item : items_)
        {
            if (!matches(item, types))
                continue;
            if (item.id.msg_id == msg_id)
                result.push_back(item);
            else if (item.id.msg_id < msg_id)
                ++index;
            ++total;
        }
        return result;
    }

    void gallery_storage::clear()
    {
        aimid_.clear();
        state_ = gallery_state();
        items_.clear();
        patch_actions_.clear();
        older_entry_id_ = gallery_entry_id();
        include_start_ = false;
        loaded_ = false;
        initial_request_pending_ = false;
    }

    int64_t gallery_storage::memory_usage() const
    {
        int64_t total = 0;
        for (const auto& item : items_)
            total += static_cast<int64_t>(item.url.size() + item.type.size() + item.sender.size() + item.action.size()) + 57;
        return total;
    }
}
