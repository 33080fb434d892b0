#include "core/archive/mentions_me.h"

#include "core/archive/archive_file.h"
#include "core/archive/file_replace.h"

namespace core::archive
{
    mentions_me::mentions_me(std::wstring path)
        : path_(std::move(path))
        , storage_(std::make_unique<storage>(path_))
    {
    }

    bool mentions_me::load_from_local()
    {
        if (loaded_)
            return true;
        if (!open_archive_file(*storage_, open_mode::read))
            return false;
        file_closer close{ *storage_ };
        std::map<int64_t, history_message_sptr> old;
        old.swap(mentions_);
        bool reader_failed = false;
        tools::binary_stream block;
        while (storage_->read_data_block(-1, block))
        {
            auto message = std::make_shared<history_message>();
            if (message->unserialize(block) != 0)
            {
                reader_failed = true;
                break;
            }
            mentions_[message->msgid] = std::move(message);
            block.reset();
        }
        // Mentions added in memory before the load win over the file.
        for (auto& [id, message] : old)
            mentions_[id] = std::move(message);
        loaded_ = !reader_failed && storage_->get_last_error() == 1;
        return loaded_;
    }

    void mentions_me::add(const history_message_sptr& message)
    {
        if (!message || message->msgid < 1 || mentions_.count(message->msgid))
            return;
        mentions_.emplace(message->msgid, message);
        save(message);
    }

    storage::result_type mentions_me::save(const history_message_sptr& message)
    {
        if (!open_archive_file(*storage_, open_mode::read_write))
            return { false, 0 };
        file_closer close{ *storage_ };
        tools::binary_stream block;
        message->serialize(block);
        int64_t offset = 0;
        return storage_->write_data_block(block, offset);
    }

    bool mentions_me::save_all()
    {
        return rewrite_blocks(path_, [this](storage& file) {
            tools::binary_stream block;
            for (const auto& [id, message] : mentions_)
            {
                block.reset();
                message->serialize(block);
                int64_t offset = 0;
                file.write_data_block(block, offset);
            }
            return true;
        });
    }

    void mentions_me::delete_up_to(int64_t id)
    {
        if (mentions_.empty())
            return;
        mentions_.erase(mentions_.begin(), mentions_.upper_bound(id));
        save_all();
    }

    std::optional<int64_t> mentions_me::get_first_id() const
    {
        if (mentions_.empty())
            return std::nullopt;
        return mentions_.begin()->first;
    }

    history_block mentions_me::get_mentions() const
    {
        history_block out;
        out.reserve(mentions_.size());
        for (const auto& [id, message] : mentions_)
            out.push_back(message);
        return out;
    }
}
