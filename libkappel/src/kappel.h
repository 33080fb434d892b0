#pragma once

// The remote configuration client: keeps the JSON configuration that the remote-configuration
// service hands to this client, fetches it on request through the owner's send function, caches
// the last good answer through the owner's save and load functions and tells the owner when it
// changed. Every function may be called from any thread.

#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace kappellib
{
    enum class app_environment : int32_t
    {
        develop = 0,
        beta = 1,
        release = 2,
    };

    enum kappel_code : int
    {
        success = 0,
        no_configuration = 1,
        request_failed = 2,
        no_send_helper = 3,
        wrong_data = 4,
        new_data = 5,
        cancelled = 6,
    };

    // (URL, out body, out HTTP status) -> whether the transfer completed
    using send_helper_function = std::function<bool(const std::string& url, std::string& body, int32_t& status)>;
    // (JSON text of the configuration; empty after a reset)
    using update_callback_function = std::function<void(const std::string& json)>;
    // (file name, text) -> whether it was written
    using save_helper_function = std::function<bool(const std::wstring& file_name, const std::string& text)>;
    // (file name) -> the text, empty when absent or unreadable
    using load_helper_function = std::function<std::string(const std::wstring& file_name)>;

    struct kappel_config
    {
        kappel_config() = default;
        kappel_config(std::string url, std::string kelvo_id, int32_t environment);

        void set_send_helper(send_helper_function f) { send_helper = std::move(f); }
        void set_update_callback(update_callback_function f) { update_callback = std::move(f); }
        void set_save_helper(save_helper_function f) { save_helper = std::move(f); }
        void set_load_helper(load_helper_function f) { load_helper = std::move(f); }

        // Inserts or replaces a query parameter; empty keys or values are ignored.
        void add_parameter(const std::string& key, const std::string& value);

        std::string url;
        std::string kelvo_id;
        int32_t environment = int32_t(app_environment::release);
        std::map<std::string, std::string> parameters;
        send_helper_function send_helper;
        update_callback_function update_callback;
        save_helper_function save_helper;
        load_helper_function load_helper;
        std::string config_v;
        std::string cond_s;
        std::map<std::string, std::string> segments;
    };

    kappel_code init(const kappel_config& config, const std::wstring& file_name);
    // Queues one update; the callback (may be empty) receives the result code on the update
    // thread. Returns the update's sequence number.
    int update_data(std::function<void(int)> callback);
    void reset(bool clean_cache);
    // Waits until no update thread runs (its callback included); false when one still runs
    // after the bound. A reset first makes the running update the last one.
    bool wait_for_updates(std::chrono::milliseconds bound);
    void add_parameter(const std::string& key, const std::string& value);
    void remove_parameter(const std::string& key);
    QVariantMap get_segments();

    // Typed reads of a top-level member of the configuration; the default when no configuration
    // is held, the member is missing or its JSON type does not fit.
    bool get_bool(const char* key, bool default_value);
    int get_int(const char* key, int default_value);
    uint32_t get_uint(const char* key, uint32_t default_value);
    int64_t get_int64(const char* key, int64_t default_value);
    uint64_t get_uint64(const char* key, uint64_t default_value);
    double get_double(const char* key, double default_value);
    std::string get_string(const char* key, const char* default_value);
    std::string get_string(const char* key, std::string default_value);
    QString get_string(const char* key, const QString& default_value);
    QString get_qstring(const char* key, const QString& default_value);
    // An object or array member as compact JSON text.
    std::string get_json(const char* key, std::string default_value);

    std::string env_name(int environment);

    // Percent-encoding of the query: ASCII letters, digits and "-._~" stay, every other byte
    // becomes "%XX" (upper-case hexadecimal).
    std::string url_encode(std::string_view text);
}
