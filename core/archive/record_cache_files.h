#pragma once

// The two files of a per-contact record cache (reactions, thread updates): a data file of
// records padded with spare room, rewritten in place while a newer record fits, and an index
// file of (offset, key) records that maps each key to its record.

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/archive/storage.h"

namespace core::archive
{
    class record_cache_files
    {
    public:
        struct index_record
        {
            int64_t offset = -1;
            int64_t key = 0;
        };

        record_cache_files(std::wstring index_path, std::wstring data_path);

        // Reads the index file. Strict: a record that does not parse ends the load and leaves the
        // index not loaded; otherwise the load always completes.
        bool load_index(bool strict);
        bool index_loaded() const { return loaded_; }
        const int64_t* offset_of(int64_t key) const;

        storage& data() { return data_; }
        bool open_data(open_mode mode);
        bool read_block(int64_t offset, tools::binary_stream& out) { return data_.read_data_block(offset, out); }

        // Appends a record with a fifth of its length as zero padding; maps the key to it on success.
        index_record append(int64_t key, tools::binary_stream& record, storage::result_type& result);
        // Writes a record over its old block, zero-filled to the block's length.
        storage::result_type overwrite(int64_t offset, tools::binary_stream& record, int64_t block_length);

        // Rewrites known keys' index records in place and appends the others; failed writes
        // are passed to on_error (key, error code).
        template <typename OnError>
        void save_index(const std::vector<index_record>& records, OnError on_error)
        {
            save_index_impl(records, [&on_error](int64_t key, int32_t error) { on_error(key, error); });
        }

        // Forgets the maps and deletes both files; the paths that could not be deleted.
        std::vector<std::wstring> clear();

    private:
        void save_index_impl(const std::vector<index_record>& records, const std::function<void(int64_t, int32_t)>& on_error);

        std::wstring index_path_;
        std::wstring data_path_;
        storage index_;
        storage data_;
        std::unordered_map<int64_t, int64_t> index_positions_;
        std::unordered_map<int64_t, int64_t> data_offsets_;
        bool loaded_ = false;
    };
}
