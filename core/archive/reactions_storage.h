#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/archive/reactions.h"
#include "core/archive/record_cache_files.h"

namespace core::archive
{
    using reactions_vector = std::vector<reactions_data>;
    using reactions_vector_sptr = std::shared_ptr<reactions_vector>;

    // One contact's cache of message reactions: a data file of padded records and an index file
    // of (offset, message id) records. Nothing is read before the first operation.
    class reactions_storage
    {
    public:
        using index_record = record_cache_files::index_record;

        reactions_storage(std::wstring index_path, std::wstring data_path);

        void get_reactions(const std::vector<int64_t>& ids, reactions_vector& found, std::vector<int64_t>& missing);
        void insert_reactions(const reactions_vector& records);
        // The records as they were stored (merged), without those older than the cached ones.
        reactions_vector update_reactions(const reactions_vector& records);
        void clear();

    private:
        using on_stored = std::function<void(const reactions_data&)>;

        void load_index();
        index_record write_record(const reactions_data& record);
        // The index record of an appended record, and whether the record was appended.
        std::pair<index_record, bool> rewrite_record(reactions_data record, int64_t offset, const on_stored& stored);
        reactions_vector store(const reactions_vector& records, bool collect);

        record_cache_files files_;
    };
}
