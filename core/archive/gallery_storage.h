#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include <QString>

#include <rapidjson/document.h>

#include "core/archive/gallery_item.h"

namespace core::archive
{
    class storage;

    // One chat's gallery: the cached entries from the oldest to the newest, the gallery's state,
    // and their two files. Without files the same class carries one parsed server reply.
    class gallery_storage
    {
    public:
        static constexpr size_t entries_per_block = 1000;
        static constexpr size_t max_cache_size = 20000;

        // The contact archive's form, over the cache and the state file.
        gallery_storage(const std::wstring& cache_path, const std::wstring& state_path);
        // A reply carrier for a chat.
        explicit gallery_storage(const QString& aimid);
        gallery_storage();
        ~gallery_storage();

        // The copy carries the data and the reply, never the files or the load and request marks.
        gallery_storage(const gallery_storage& other);
        gallery_storage& operator=(const gallery_storage&) = delete;

        // Reads a gallery reply into the reply fields; 1 when it has no "galleryState" object.
        int32_t unserialize(const rapidjson::Value& node, bool with_patch);

        // Reads both files once, before the first operation on entries or holes.
        void load_from_local();
        bool load_state_from_local();
        bool load_cache_from_local();
        bool save_state();
        bool save_cache();

        const gallery_state& get_state() const { return state_; }
        // Keeps the first entry id; unless `reset`, a storage that knows its beginning keeps its
        // patch version and marks a different one as changed.
        void set_state(const gallery_state& state, bool reset);

        bool is_hole_requested() const { return request_in_flight_; }
        void clear_hole_request() { request_in_flight_ = false; }

        // A page of the cached entries of the given kinds: with `count` >= 1 the entries older
        // than `from` (the newest when `from` is empty), newest first; with `count` < 1 the
        // entries newer than `from`, oldest first. `exhausted` tells that nothing more is there.
        std::vector<gallery_item> get_entries(const gallery_entry_id& from, const std::vector<std::string>& types, int32_t count,
                                              bool& exhausted) const;
        // The entries of one message, with the number of matching older entries and of all.
        std::vector<gallery_item> get_entries_by_msg(int64_t msg_id, const std::vector<std::string>& types, int32_t& index,
                                                     int32_t& total) const;

        void clear();
        int64_t memory_usage() const;

        const QString& get_aimid() const { return aimid_; }
        void set_aimid(const QString& aimid) { aimid_ = aimid; }
        void set_own_aimid(const QString& aimid) { own_aimid_ = aimid; }
        bool has_del_upto() const { return del_upto_ != -1; }
        int64_t get_del_upto() const { return del_upto_; }

        // The reply fields and the cache.
        const std::deque<gallery_item>& get_items() const { return items_; }
        const std::vector<gallery_patch_action>& get_patch_actions() const { return patch_actions_; }
        const gallery_entry_id& get_older_entry_id() const { return older_entry_id_; }
        bool get_include_start() const { return include_start_; }
        bool is_loaded() const { return loaded_; }
        bool is_initial_request_pending() const { return initial_request_pending_; }

    protected:
        void read_entries(const rapidjson::Value& node);

        QString aimid_;
        QString own_aimid_;
        gallery_state state_;
        std::deque<gallery_item> items_;
        std::vector<gallery_patch_action> patch_actions_;
        gallery_entry_id older_entry_id_;
        bool include_start_ = false;
        bool loaded_ = false;
        int64_t del_upto_ = -1;
        std::unique_ptr<storage> cache_file_;
        std::unique_ptr<storage> state_file_;
        bool request_in_flight_ = false;
        bool initial_request_pending_ = false;
        // 100-nanosecond ticks since the epoch.
        int64_t last_consistency_check_ = 0;
    };
}
