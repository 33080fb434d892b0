#pragma once

#include "libkappel/src/kappel.h"

#include <rapidjson/document.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>
#include <optional>

namespace kappellib
{
    class kappel_impl
    {
    public:
        static kappel_impl& instance();

        kappel_code init(const kappel_config& config, const std::wstring& file_name);
        int update_data(std::function<void(int)> callback);
        void reset(bool clean_cache);
        void add_parameter(const std::string& key, const std::string& value);
        void remove_parameter(const std::string& key);
        QVariantMap get_segments() const;

        bool get_bool(const char* key, bool default_value) const;
        int get_int(const char* key, int default_value) const;
        uint32_t get_uint(const char* key, uint32_t default_value) const;
        int64_t get_int64(const char* key, int64_t default_value) const;
        uint64_t get_uint64(const char* key, uint64_t default_value) const;
        double get_double(const char* key, double default_value) const;
        std::string get_string(const char* key, std::string default_value) const;
        std::optional<std::string> find_string(const char* key) const;
        std::string get_json(const char* key, std::string default_value) const;

        std::string get_config_json() const;

        // Accepts an answer of the service: true when it was well formed and is now in force.
        bool parse_response(const std::string& text);

        // The request URL for the configuration in force (empty before init).
        std::string make_url() const;

        // Waits until no update thread runs; false when one still runs after the bound.
        bool wait_for_updates(std::chrono::milliseconds bound);

    private:
        struct update_record
        {
            int seq = 0;
            std::function<void(int)> callback;
        };

        using document_ptr = std::shared_ptr<const rapidjson::Document>;

        kappel_impl();

        bool load();
        bool save(const std::string& text);
        kappel_code get_kappel_data(std::string& body);
        void process_next_update();
        void run_update(update_record record);
        void notify_updated();
        std::string make_url_locked() const;

        // Looks a member up in the document in force; calls f with it while the data lock is held.
        template <typename F>
        auto with_member(const char* key, F&& f) const;

        std::unique_ptr<kappel_config> config_;
        update_callback_function update_function_;
        int counter_ = 0;
        std::atomic<bool> loaded_{false};
        document_ptr document_;
        mutable std::mutex data_mutex_;
        std::wstring file_name_;
        mutable std::mutex update_mutex_;
        std::list<update_record> queue_;
        int current_seq_ = 0;
        bool busy_ = false;
        // Update threads started and not yet ended, guarded by the update mutex.
        int threads_ = 0;
        std::condition_variable threads_ended_;
    };
}
