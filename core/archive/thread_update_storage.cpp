#include "core/archive/thread_update_storage.h"

#include "core/archive/archive_file.h"

namespace core::archive
{
    thread_update_storage::thread_update_storage(std::wstring index_path, std::wstring data_path)
        : files_(std::move(index_path), std::move(data_path))
    {
    }

    void thread_update_storage::get_thread_updates(const std::vector<int64_t>& keys, std::vector<thread_update>& updates,
                                                   std::vector<int64_t>& missing)
    {
        if (!files_.index_loaded())
            files_.load_index(false);
        if (!files_.open_data(open_mode::read))
        {
            missing.insert(missing.end(), keys.begin(), keys.end());
            return;
        }
        file_closer close{ files_.data() };
        updates.reserve(updates.size() + keys.size());
        for (const auto key : keys)
        {
            if (const auto* offset = files_.offset_of(key))
            {
                tools::binary_stream block;
                thread_update update;
                if (files_.read_block(*offset, block) && update.unserialize(block))
                {
                    updates.push_back(std::move(update));
                    continue;
                }
            }
            missing.push_back(key);
        }
    }

    void thread_update_storage::insert_thread_updates(const std::vector<thread_update>& updates)
    {
        if (!files_.index_loaded())
            files_.load_index(false);
        if (!files_.open_data(open_mode::read_write))
            return;
        std::vector<record_cache_files::index_record> changed;
        changed.reserve(updates.size());
        {
            file_closer close{ files_.data() };
            for (const auto& update : updates)
            {
                const int64_t key = update.parent_topic.message_id;
                tools::binary_stream fresh;
                update.serialize(fresh);
                storage::result_type result;
                if (const auto* offset = files_.offset_of(key))
                {
                    tools::binary_stream old_block;
                    if (files_.read_block(*offset, old_block) && old_block.available() >= fresh.available())
                    {
                        files_.overwrite(*offset, fresh, old_block.available());
                        continue;
                    }
                }
                changed.push_back(files_.append(key, fresh, result));
            }
        }
        files_.save_index(changed, [](int64_t, int32_t) {});
    }
}
