#pragma once

// The record of one shared file being downloaded in byte ranges: where it goes, how far it got,
// who waits for it and at which priority its next range is fetched.

#include <atomic>
#include <cstdint>
#include <list>
#include <mutex>

#include <QString>

#include "core/wim/loader/async_handler.h"

namespace core::wim
{
    struct downloadable_file_chunks
    {
        downloadable_file_chunks(int32_t priority, const QString& contact, const QString& url, const QString& file_name, int64_t total_size);

        // The framework's string hash of a contact id, seed 0.
        static uint64_t contact_hash(const QString& contact);

        // Joins a requester: its handler and id are appended, and a better (lower) priority
        // becomes the record's priority. The caller holds the loader's running-downloads lock.
        void add_handler(int32_t new_priority, file_info_handler handler, int64_t id);

        bool has_requesters() const;
        // Removes every occurrence of the id; true when one was there.
        bool remove_requester(int64_t id);

        // the best priority any requester asked for
        int32_t priority;
        // the priority of the next range; changed on "core main" while ranges run elsewhere
        std::atomic<int32_t> effective_priority;
        // the direct download address
        QString url;
        QString file_name;
        QString tmp_file_name;
        // the file goes to a place the user chose or the download folder, not the product's cache
        bool for_user = false;
        // bytes in the temporary file; written only by the step that owns the transfer
        std::atomic<int64_t> downloaded = 0;
        int64_t total_size;

        mutable std::mutex requesters_mutex;
        std::list<int64_t> requesters;
        // guarded by the loader's running-downloads lock
        std::list<file_info_handler> handlers;
        std::list<uint64_t> contact_hashes;
    };
}
