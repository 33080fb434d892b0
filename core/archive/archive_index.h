#pragma once

// The index of one chat's stored messages: one header per message, ordered by id, held in
// memory and mirrored in the chat's "_idx" file. History pages, holes, deletions and
// invalidations are answered from it.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/archive/history_message.h"
#include "core/archive/storage.h"

namespace core::archive
{
    struct archive_hole
    {
        int64_t from = -1;
        int64_t to = -1;
        int64_t depth = 0;
    };

    enum class archive_hole_error : int32_t
    {
        ok = 0,
        last_in_index = 1,
        max_depth = 2,
        not_found = 3,
    };

    using headers_list = std::vector<message_header>;

    class archive_index
    {
    public:
        archive_index(std::wstring path, std::string contact);
        ~archive_index();

        // File, loading and merging.
        bool load_from_local();
        bool save_all();
        storage::result_type save_block(const headers_list& headers);
        storage::result_type add_messages(const history_block& messages, headers_list& headers);
        void insert_headers(headers_list& headers);
        void insert_header(message_header& header, int64_t now);
        bool get_header(int64_t id, message_header& out) const;
        int64_t get_first_id() const;
        int64_t get_last_id() const;
        bool need_optimization() const;
        void optimize();
        int64_t get_memory_usage() const { return static_cast<int64_t>(headers_.size()) * 160; }
        void clear();

        uint32_t last_error() const { return last_error_; }
        bool loaded_from_local() const { return loaded_from_local_; }
        // The last load skipped a damaged part of the file that had intact data after it.
        bool skipped_damage() const { return skipped_damage_; }
        int32_t outgoing_count() const { return outgoing_count_; }
        int32_t merged_count() const { return merged_; }
        size_t size() const { return headers_.size(); }
        const std::map<int64_t, message_header>& headers() const { return headers_; }

        // History pages, holes and invalidation.
        bool get_messages(int64_t from, int64_t count_early, int64_t count_later, headers_list& out, int32_t include_start) const;
        void filter_deleted_messages(std::vector<int64_t>& ids) const;
        std::vector<int64_t> get_messages_for_update() const;
        archive_hole_error get_next_hole(int64_t from, archive_hole& hole, int64_t depth) const;
        bool has_hole_in_range(int64_t id, int32_t count, int32_t newer_count) const;
        int64_t validate_hole_request(const archive_hole& hole, int32_t depth) const;
        void delete_up_to(int64_t id);
        void invalidate_history();
        void invalidate_message_data(int64_t id, int32_t mode);
        void invalidate_message_data(int64_t from, int64_t count_early, int64_t count_later);
        void restore_message(int64_t id);
        void make_holes();

        // Where the index reports its chat's count of recent own messages (-1: unknown).
        using outgoing_count_reporter = std::function<void(const std::string& contact, int32_t count)>;
        static void set_outgoing_count_reporter(outgoing_count_reporter reporter);

    private:
        using map_type = std::map<int64_t, message_header>;
        using iterator = map_type::iterator;
        using const_iterator = map_type::const_iterator;

        void report_outgoing_count(int32_t count) const;
        bool write_blocks(storage& file);
        // Inserts the headers of one block; false when a record of it was damaged.
        bool read_records(tools::binary_stream& block, int64_t now);
        // Reads the first intact, non-empty block that starts at `from` or later.
        bool find_next_block(int64_t from, tools::binary_stream& block);
        // Moves back from `it` while the header before it is a patch or deleted.
        const_iterator back_to_real(const_iterator it) const;
        bool counts_as_outgoing(const message_header& h, int64_t now) const;

        uint32_t last_error_ = 0;
        map_type headers_;
        std::wstring path_;
        std::unique_ptr<storage> storage_;
        int32_t outgoing_count_ = 0;
        bool loaded_from_local_ = false;
        bool skipped_damage_ = false;
        std::string contact_;
        int32_t merged_ = 0;
    };
}
