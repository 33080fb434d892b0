#pragma once

// The zstd dictionaries of the transport: two built into the program and newer ones kept as
// files in the dictionary folder, one list for requests and one for responses. The newest of
// each list is the one the transport names; compression and decompression take a dictionary by
// name. One instance per core, owned by a shared pointer that the transport's threads read.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/tools/spin_lock.h"

namespace core
{
    class im_container;

    class zstd_helper
    {
    public:
        struct dict_info
        {
            enum : uint32_t
            {
                builtin = 0,
                file = 1,
            };

            dict_info() = default;
            dict_info(uint32_t type, std::string path, const void* data = nullptr, size_t size = 0);

            uint32_t type = builtin;
            std::string path; // built-in: its file name; file: the absolute path
            const void* data = nullptr;
            size_t size = 0;
            std::string name; // file name of the dictionary
            std::string version; // ordering key derived from the name
        };

        using dict_list = std::vector<dict_info>;

        // Use create(): the object hands weak references to itself to its timers and callbacks.
        static std::shared_ptr<zstd_helper> create(const std::wstring& dicts_folder);
        ~zstd_helper();

        void load_dicts();
        std::optional<dict_info> find_dict(const std::string& name) const;
        bool add_dict(bool response, const dict_info& info);
        bool add_dict(const dict_info& info);
        bool has_dict(const std::string& name) const;
        std::shared_ptr<const dict_list> get_request_dicts() const;
        std::shared_ptr<const dict_list> get_response_dicts() const;
        std::string get_request_dict_name() const;
        std::string get_response_dict_name() const;

        // Result codes: 0 done; -1 no dictionary of that name; 1 destination too small (the size
        // needed is in `written`); 2 the dictionary could not be prepared; 4 the frames are
        // invalid; 100 plus zstd's error code otherwise. A negative level asks for the configured
        // one.
        int compress(const char* src, size_t src_size, char* dst, size_t dst_size, size_t& written, const std::string& dict_name, int level) const;
        int decompress(const char* src, size_t src_size, char* dst, size_t dst_size, size_t& written, const std::string& dict_name) const;

        void reinit_dicts(const std::string& reason);
        void start_auto_updater(std::weak_ptr<im_container> container);
        void stop_auto_updater();
        std::string dicts_to_string() const;

        // Which list a dictionary name belongs to: 0 request, 1 response, -1 neither.
        static int list_of(const std::string& name);
        static std::string version_of(const std::string& name);

        const std::wstring& dicts_folder() const { return dicts_folder_; }

    private:
        explicit zstd_helper(std::wstring dicts_folder);

        void update_dicts();
        void set_list(bool response, std::shared_ptr<const dict_list> list);
        std::shared_ptr<const dict_list> list(bool response) const;

        std::weak_ptr<zstd_helper> weak_self_;
        std::wstring dicts_folder_;
        std::shared_ptr<const dict_list> request_dicts_;
        std::shared_ptr<const dict_list> response_dicts_;
        mutable tools::spin_lock request_lock_;
        mutable tools::spin_lock response_lock_;
        int32_t timer_id_ = 0;
        std::weak_ptr<im_container> container_;
        std::atomic<bool> reinit_pending_{false};
    };

    int dict_compress(const char* src, size_t src_size, char* dst, size_t dst_size, size_t& written, const std::string& key,
                      const void* dict_data, size_t dict_size, int level);
    int dict_decompress(const char* src, size_t src_size, char* dst, size_t dst_size, size_t& written, const std::string& key,
                        const void* dict_data, size_t dict_size);
}
