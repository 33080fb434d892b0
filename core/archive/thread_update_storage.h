#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/archive/record_cache_files.h"
#include "core/archive/thread_update.h"

namespace core::archive
{
    // One chat's latest thread update per parent message, read from disk when asked for.
    class thread_update_storage
    {
    public:
        thread_update_storage(std::wstring index_path, std::wstring data_path);

        void get_thread_updates(const std::vector<int64_t>& keys, std::vector<thread_update>& updates, std::vector<int64_t>& missing);
        void insert_thread_updates(const std::vector<thread_update>& updates);

    private:
        record_cache_files files_;
    };
}
