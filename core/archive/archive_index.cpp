#include "core/archive/archive_index.h"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <sstream>

#include <QDebug>

#include "core/archive/archive_file.h"
#include "core/archive/file_replace.h"
#include "core/archive/tlv_form.h"
#include "core/core_dispatcher.h"

namespace core::archive
{
    namespace
    {
        constexpr int64_t recent_outgoing_window = 1814400; // 21 days
        constexpr size_t rewrite_block_headers = 1000;
        constexpr size_t rewrite_buffer_headers = 1500;
        constexpr size_t optimize_above = 30000;
        constexpr int32_t optimize_keep = 25000;
        constexpr double optimize_merged_share = 0.1;
        constexpr uint32_t header_tlv = 1;
        constexpr uint32_t bad_record = 5;

        int64_t now_seconds() { return static_cast<int64_t>(std::time(nullptr)); }

        bool is_real(const message_header& h) { return !h.is_patch() && !h.is_deleted(); }

        std::mutex reporter_mutex;
        archive_index::outgoing_count_reporter reporter;

        // Appends the headers as one block's payload: one type-1 record per header.
        void write_payload(tools::binary_stream& payload, const message_header& h)
        {
            const int64_t mark = payload.get_output_pos();
            const uint32_t record[2] = { header_tlv, 0 };
            payload.write_bytes(record, sizeof(record));
            h.serialize(payload);
            const uint32_t length = static_cast<uint32_t>(payload.get_output_pos() - mark - 8);
            std::memcpy(payload.get_data() + mark + 4, &length, sizeof(length));
        }
    }

    archive_index::archive_index(std::wstring path, std::string contact)
        : path_(std::move(path))
        , storage_(std::make_unique<storage>(path_))
        , contact_(std::move(contact))
    {
    }

    archive_index::~archive_index() = default;

    void archive_index::set_outgoing_count_reporter(outgoing_count_reporter r)
    {
        std::lock_guard lock(reporter_mutex);
        reporter = std::move(r);
    }

    void archive_index::report_outgoing_count(int32_t count) const
    {
        outgoing_count_reporter copy;
        {
            std::lock_guard lock(reporter_mutex);
            copy = reporter;
        }
        if (!copy)
            return;
        // The count goes to the session engine on core main, as copies.
        if (g_core)
            g_core->execute_core_context([copy, contact = contact_, count] { copy(contact, count); });
        else
            copy(contact_, count);
    }

    bool archive_index::counts_as_outgoing(const message_header& h, int64_t now) const
    {
        return h.is_outgoing() && now - h.time <= recent_outgoing_window;
    }

    // file, loading and merging

    void archive_index::insert_header(message_header& h, int64_t now)
    {
        // Headers mostly come in ascending order: a newer one goes at the end without a search.
        const bool newest = headers_.empty() || h.msgid > headers_.rbegin()->first;
        const auto it = newest ? headers_.end() : headers_.lower_bound(h.msgid);
        if (it == headers_.end() || it->first != h.msgid)
        {
            if (counts_as_outgoing(h, now))
                ++outgoing_count_;
            headers_.emplace_hint(it, h.msgid, h);
            return;
        }
        auto& stored = it->second;
        const auto next = std::next(it);
        if (h.is_deleted())
        {
            // The chain of predecessors skips the deleted message.
            if (next != headers_.end() && next->second.prev_msgid == stored.msgid)
                next->second.prev_msgid = stored.prev_msgid;
        }
        else if (stored.is_deleted())
        {
            // And is mended back when it returns.
            if (next != headers_.end() && next->second.prev_msgid == stored.prev_msgid)
                next->second.prev_msgid = stored.msgid;
        }
        merge_header(stored, h);
        if (!stored.is_deleted() && !stored.is_modified())
            h = stored;
        if (!(h.is_patch() && h.is_modified()))
            ++merged_;
    }

    void archive_index::insert_headers(headers_list& list)
    {
        const int32_t before = loaded_from_local_ ? outgoing_count_ : -1;
        const int64_t now = now_seconds();
        for (auto& h : list)
            insert_header(h, now);
        const int32_t after = loaded_from_local_ ? outgoing_count_ : -1;
        if (after != before)
            report_outgoing_count(after);
    }

    bool archive_index::read_records(tools::binary_stream& block, int64_t now)
    {
        bool intact = true;
        while (block.available() > 0)
        {
            if (block.available() < 8)
                return false;
            const int64_t left = block.available();
            const int64_t start = block.get_input_pos();
            block.read<uint32_t>();
            const uint32_t length = block.read<uint32_t>();
            if (left < static_cast<int64_t>(length))
                return false; // the records after it cannot be found
            message_header h;
            if (!h.unserialize(block))
            {
                // The record's length leads past it to the next one.
                intact = false;
                block.set_input_pos(start + 8 + static_cast<int64_t>(length));
                continue;
            }
            insert_header(h, now);
        }
        return intact;
    }

    bool archive_index::find_next_block(int64_t from, tools::binary_stream& block)
    {
        // Writers never store an empty block, so only a block with data counts as a way back in.
        for (int64_t offset = from;; ++offset)
        {
            block.reset();
            if (storage_->read_data_block(offset, block) && block.available() > 0)
                return true;
            // 1: the end of the file; 6: a position past it.
            const int32_t error = storage_->get_last_error();
            if (error == 1 || error == 6)
                return false;
        }
    }

    bool archive_index::load_from_local()
    {
        last_error_ = 0;
        if (!open_archive_file(*storage_, open_mode::read))
        {
            last_error_ = static_cast<uint32_t>(storage_->get_last_error());
            return false;
        }
        file_closer close{ *storage_ };

        map_type old;
        old.swap(headers_);
        outgoing_count_ = 0;
        merged_ = 0;
        const int64_t now = now_seconds();

        const auto restore_old = [&] {
            for (auto& [id, h] : old)
                insert_header(h, now);
        };

        // A damaged record or block is skipped and reading goes on with what follows it, so that
        // one bad spot does not cost the intact headers after it.
        bool damaged = false;
        skipped_damage_ = false;
        tools::binary_stream block;
        for (;;)
        {
            block.reset();
            const int64_t at = storage_->get_offset();
            if (!storage_->read_data_block(-1, block))
            {
                if (storage_->get_last_error() == 1)
                    break;
                damaged = true;
                if (!find_next_block(at + 1, block))
                    break; // nothing intact after it: an append that never completed
                skipped_damage_ = true;
            }
            if (!read_records(block, now))
            {
                damaged = true;
                skipped_damage_ = true;
            }
        }

        restore_old();
        if (damaged)
        {
            last_error_ = bad_record;
            return false;
        }

        loaded_from_local_ = true;
        if (!headers_.empty())
        {
            // Headers written by old clients near the end of the chat are dropped, so that the
            // range they covered is fetched again as a hole.
            const size_t back = std::min<size_t>(headers_.size(), 100);
            auto probe = headers_.end();
            std::advance(probe, -static_cast<std::ptrdiff_t>(back));
            if (probe->second.version < 4)
            {
                const auto newest = std::prev(headers_.end());
                for (auto it = probe; it != newest;)
                {
                    if (counts_as_outgoing(it->second, now))
                        --outgoing_count_;
                    it = headers_.erase(it);
                }
            }
        }
        report_outgoing_count(outgoing_count_);
        return true;
    }

    bool archive_index::write_blocks(storage& file)
    {
        tools::binary_stream payload;
        size_t buffered = 0;
        payload.reserve(static_cast<int64_t>(rewrite_buffer_headers) * 64);
        const auto newest = headers_.empty() ? headers_.end() : std::prev(headers_.end());
        for (auto it = headers_.begin(); it != headers_.end(); ++it)
        {
            write_payload(payload, it->second);
            ++buffered;
            if (it->second.is_modified())
            {
                for (const auto& m : it->second.modifications)
                {
                    write_payload(payload, m);
                    ++buffered;
                }
            }
            if (buffered > rewrite_block_headers - 1 || it == newest)
            {
                int64_t offset = 0;
                if (!file.write_data_block(payload, offset).succeeded)
                    return false;
                payload.reset();
                buffered = 0;
            }
        }
        return true;
    }

    bool archive_index::save_all()
    {
        return rewrite_blocks(path_, [this](storage& file) { return write_blocks(file); });
    }

    storage::result_type archive_index::save_block(const headers_list& list)
    {
        if (!open_archive_file(*storage_, open_mode::read_write))
            return { false, 0 };
        file_closer close{ *storage_ };
        tools::binary_stream payload;
        for (const auto& h : list)
            write_payload(payload, h);
        int64_t offset = 0;
        return storage_->write_data_block(payload, offset);
    }

    storage::result_type archive_index::add_messages(const history_block& messages, headers_list& list)
    {
        list.clear();
        list.reserve(messages.size());
        for (const auto& m : messages)
            list.emplace_back(*m);
        if (messages.empty())
            qCritical("attempt to add 0 messages to cache %s", contact_.c_str());
        else
            qInfo("add messages %zu to cache %s, first msg id %lld, last msg id %lld", messages.size(), contact_.c_str(),
                  static_cast<long long>(messages.front()->msgid), static_cast<long long>(messages.back()->msgid));
        insert_headers(list);
        return save_block(list);
    }

    bool archive_index::get_header(int64_t id, message_header& out) const
    {
        const auto it = headers_.find(id);
        if (it == headers_.end())
            return false;
        out = it->second;
        return true;
    }

    int64_t archive_index::get_first_id() const { return headers_.empty() ? -1 : headers_.begin()->first; }

    int64_t archive_index::get_last_id() const
    {
        for (auto it = headers_.rbegin(); it != headers_.rend(); ++it)
        {
            if (is_real(it->second))
                return it->first;
        }
        return -1;
    }

    bool archive_index::need_optimization() const
    {
        if (headers_.size() > optimize_above)
            return true;
        return loaded_from_local_ && !headers_.empty() && static_cast<double>(merged_) / static_cast<double>(headers_.size()) >= optimize_merged_share;
    }

    void archive_index::optimize()
    {
        if (!need_optimization())
            return;
        std::ostringstream text;
        text << "optimized archive index for " << contact_ << " loaded_from_local=" << (loaded_from_local_ ? 1 : 0) << "; merged/total: " << merged_
             << "/" << headers_.size() << "; ";
        const int32_t total = static_cast<int32_t>(headers_.size());
        const int32_t overflow = total - optimize_keep;
        if (overflow > 0)
        {
            text << "overflow" << overflow << ", erased" << total << "->" << (total - overflow);
            auto end = headers_.begin();
            std::advance(end, overflow);
            headers_.erase(headers_.begin(), end);
            // The trimmed history counts as complete.
            headers_.begin()->second.prev_msgid = -1;
        }
        qInfo("%s", text.str().c_str());
        merged_ = 0;
        save_all();
    }

    void archive_index::clear()
    {
        headers_.clear();
        loaded_from_local_ = false;
        merged_ = 0;
    }

    // history pages, holes and invalidation

    archive_index::const_iterator archive_index::back_to_real(const_iterator it) const
    {
        while (it != headers_.begin() && !is_real(std::prev(it)->second))
            --it;
        return it;
    }

    bool archive_index::get_messages(int64_t from, int64_t count_early, int64_t count_later, headers_list& out, int32_t include_start) const
    {
        if (headers_.empty())
            return true;
        auto start = headers_.end();
        if (from != -1)
        {
            start = headers_.lower_bound(from);
            if (start == headers_.end())
            {
                qCritical("cache index not found for message ID: %lld", static_cast<long long>(from));
                return false;
            }
        }

        const size_t first_new = out.size();
        if (count_early > 0)
        {
            auto walk = start;
            if (include_start == 1 && count_later <= 0 && start != headers_.end())
                ++walk;
            headers_list early;
            int64_t taken = 0;
            while (walk != headers_.begin())
            {
                --walk;
                const auto& h = walk->second;
                if (h.is_patch())
                    continue;
                if (taken == count_early)
                    break;
                early.push_back(h);
                if (!h.is_deleted())
                    ++taken;
            }
            out.insert(out.begin() + static_cast<std::ptrdiff_t>(first_new), early.rbegin(), early.rend());
        }
        if (count_later > 0)
        {
            int64_t taken = 0;
            for (auto it = start; it != headers_.end() && taken < count_later; ++it)
            {
                if (!is_real(it->second))
                    continue;
                out.push_back(it->second);
                ++taken;
            }
        }
        qInfo("get messages from cache %s, fromId %lld, count_early %lld, count_later %lld, response size %zu, firstID %lld, lastID %lld, "
              "cache size %zu",
              contact_.c_str(), static_cast<long long>(from), static_cast<long long>(count_early), static_cast<long long>(count_later),
              out.size() - first_new, static_cast<long long>(headers_.begin()->first), static_cast<long long>(headers_.rbegin()->first),
              headers_.size());
        return true;
    }

    void archive_index::filter_deleted_messages(std::vector<int64_t>& ids) const
    {
        std::erase_if(ids, [this](int64_t id) {
            const auto it = headers_.find(id);
            return it == headers_.end() || it->second.is_patch() || it->second.is_deleted() || it->second.is_modified();
        });
    }

    std::vector<int64_t> archive_index::get_messages_for_update() const
    {
        std::vector<int64_t> ids;
        for (const auto& [id, h] : headers_)
            if (h.is_updated_message())
                ids.push_back(id);
        return ids;
    }

    archive_hole_error archive_index::get_next_hole(int64_t from, archive_hole& hole, int64_t depth) const
    {
        if (headers_.empty())
            return archive_hole_error::ok;
        auto start = headers_.end();
        if (from != -1)
        {
            const int64_t largest = headers_.rbegin()->first;
            if (largest < from)
            {
                hole.from = -1;
                hole.to = largest;
                return archive_hole_error::ok;
            }
            const auto it = headers_.find(from);
            if (it == headers_.end())
            {
                qCritical("cache index not found for message ID: %lld", static_cast<long long>(from));
                return archive_hole_error::not_found;
            }
            start = std::next(it);
        }

        auto p = back_to_real(start);
        if (p == headers_.begin())
            return archive_hole_error::ok;
        for (int64_t i = 1;; ++i)
        {
            const auto r = std::prev(p);
            p = back_to_real(r);
            if (p == headers_.begin())
            {
                if (r->second.prev_msgid == -1)
                    return archive_hole_error::last_in_index;
                hole.from = r->first;
                return archive_hole_error::ok;
            }
            const auto s = std::prev(p);
            if (r->second.prev_msgid != s->first)
            {
                hole.from = r->first;
                hole.to = s->first;
                hole.depth = i;
                return archive_hole_error::ok;
            }
            if (depth != -1 && i >= depth)
                return archive_hole_error::max_depth;
        }
    }

    bool archive_index::has_hole_in_range(int64_t id, int32_t count, int32_t newer_count) const
    {
        auto p = back_to_real(headers_.end());
        if (p == headers_.begin())
            return true;
        bool found = false;
        int32_t i = 0;
        int32_t j = newer_count;
        for (;;)
        {
            const auto r = std::prev(p);
            if (r->first == id)
            {
                if (j < newer_count)
                    return true;
                ++i;
                if (i >= count)
                    return false;
                found = true;
            }
            else if (found)
            {
                ++i;
                if (i >= count)
                    return false;
            }
            else if (j != newer_count)
            {
                ++j;
            }
            p = back_to_real(r);
            if (p == headers_.begin())
            {
                if (r->second.prev_msgid == -1)
                    return false;
                if (!found)
                    return true;
                return i < count;
            }
            const auto s = std::prev(p);
            if (r->second.prev_msgid == s->first)
                continue;
            if (!found)
            {
                j = 0;
                continue;
            }
            return true;
        }
    }

    int64_t archive_index::validate_hole_request(const archive_hole& hole, int32_t depth) const
    {
        if (hole.from <= 0 || hole.to <= 0 || (depth >= -1 && depth <= 1))
            return hole.from;
        const auto it = headers_.find(hole.from);
        if (it == headers_.end() || it->second.is_patch())
            return hole.from;
        const auto p = back_to_real(it);
        if (p == headers_.begin())
            return hole.from;
        const auto s = std::prev(p);
        return it->second.prev_msgid == s->first ? hole.from : s->first;
    }

    void archive_index::delete_up_to(int64_t id)
    {
        auto p = headers_.lower_bound(id);
        if (p == headers_.end())
        {
            headers_.clear();
            save_all();
            return;
        }
        if (p->first != id)
        {
            if (p == headers_.begin())
                return;
            headers_.erase(headers_.begin(), p);
            save_all();
            return;
        }
        const auto next = headers_.erase(headers_.begin(), std::next(p));
        if (next != headers_.end() && next->second.prev_msgid == id)
            next->second.prev_msgid = -1;
        save_all();
    }

    void archive_index::invalidate_history()
    {
        if (headers_.empty())
            return;
        headers_list marker{ headers_.rbegin()->second };
        marker.front().msgid = INT64_MAX;
        insert_headers(marker);
    }

    void archive_index::invalidate_message_data(int64_t id, int32_t mode)
    {
        const auto it = headers_.find(id);
        if (it == headers_.end())
            return;
        it->second.data_offset = no_data_offset;
        if (mode == 1 && !it->second.is_patch())
            it->second.flags |= message_flags::updated;
    }

    void archive_index::invalidate_message_data(int64_t from, int64_t count_early, int64_t count_later)
    {
        if (headers_.empty())
            return;
        const auto p = headers_.lower_bound(from);
        if (p == headers_.end())
            return;
        if (count_early > 0)
        {
            auto walk = count_later <= 0 ? std::next(p) : p;
            int64_t marked = 0;
            while (walk != headers_.begin() && marked < count_early)
            {
                --walk;
                if (walk->second.is_patch())
                    continue;
                walk->second.data_offset = no_data_offset;
                ++marked;
            }
        }
        if (count_later > 0)
        {
            int64_t marked = 0;
            for (auto it = p; it != headers_.end() && marked < count_later; ++it)
            {
                if (it->second.is_patch())
                    continue;
                it->second.data_offset = no_data_offset;
                ++marked;
            }
        }
    }

    void archive_index::restore_message(int64_t id)
    {
        const auto it = headers_.find(id);
        if (it == headers_.end() || !(it->second.is_deleted() || it->second.is_modified()))
            return;
        auto& h = it->second;
        if (h.is_deleted())
        {
            const auto next = std::next(it);
            if (next != headers_.end() && next->second.prev_msgid == h.prev_msgid)
                next->second.prev_msgid = id;
        }
        h.flags &= ~(message_flags::deleted | message_flags::modified);
        h.flags |= message_flags::restored_patch;
        h.modifications.clear();
        save_all();
    }

    void archive_index::make_holes()
    {
        std::srand(static_cast<unsigned>(std::time(nullptr)));
        for (auto it = headers_.begin(); it != headers_.end();)
        {
            if (std::rand() % 2 == 0)
                it = headers_.erase(it);
            else
                ++it;
        }
    }
}
