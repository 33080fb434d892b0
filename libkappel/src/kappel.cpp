#include "libkappel/src/kappel.h"
#include "libkappel/src/kappel_impl/kappel_impl.h"

namespace kappellib
{
    kappel_config::kappel_config(std::string url, std::string kelvo_id, int32_t environment)
        : url(std::move(url))
        , kelvo_id(std::move(kelvo_id))
        , environment(environment)
    {
    }

    void kappel_config::add_parameter(const std::string& key, const std::string& value)
    {
        if (!key.empty() && !value.empty())
            parameters[key] = value;
    }

    kappel_code init(const kappel_config& config, const std::wstring& file_name)
    {
        return kappel_impl::instance().init(config, file_name);
    }

    int update_data(std::function<void(int)> callback)
    {
        return kappel_impl::instance().update_data(std::move(callback));
    }

    void reset(bool clean_cache)
    {
        kappel_impl::instance().reset(clean_cache);
    }

    bool wait_for_updates(std::chrono::milliseconds bound)
    {
        return kappel_impl::instance().wait_for_updates(bound);
    }

    void add_parameter(const std::string& key, const std::string& value)
    {
        kappel_impl::instance().add_parameter(key, value);
    }

    void remove_parameter(const std::string& key)
    {
        kappel_impl::instance().remove_parameter(key);
    }

    QVariantMap get_segments()
    {
        return kappel_impl::instance().get_segments();
    }

    bool get_bool(const char* key, bool default_value)
    {
        return kappel_impl::instance().get_bool(key, default_value);
    }

    int get_int(const char* key, int default_value)
    {
        return kappel_impl::instance().get_int(key, default_value);
    }

    uint32_t get_uint(const char* key, uint32_t default_value)
    {
        return kappel_impl::instance().get_uint(key, default_value);
    }

    int64_t get_int64(const char* key, int64_t default_value)
    {
        return kappel_impl::instance().get_int64(key, default_value);
    }

    uint64_t get_uint64(const char* key, uint64_t default_value)
    {
        return kappel_impl::instance().get_uint64(key, default_value);
    }

    double get_double(const char* key, double default_value)
    {
        return kappel_impl::instance().get_double(key, default_value);
    }

    std::string get_string(const char* key, const char* default_value)
    {
        return kappel_impl::instance().get_string(key, default_value ? std::string(default_value) : std::string());
    }

    std::string get_string(const char* key, std::string default_value)
    {
        return kappel_impl::instance().get_string(key, std::move(default_value));
    }

    QString get_string(const char* key, const QString& default_value)
    {
        return get_qstring(key, default_value);
    }

    QString get_qstring(const char* key, const QString& default_value)
    {
        const auto value = kappel_impl::instance().find_string(key);
        return value ? QString::fromStdString(*value) : default_value;
    }

    std::string get_json(const char* key, std::string default_value)
    {
        return kappel_impl::instance().get_json(key, std::move(default_value));
    }

    std::string env_name(int environment)
    {
        switch (environment) {
        case int(app_environment::develop): return "Develop";
        case int(app_environment::beta): return "Beta";
        case int(app_environment::release): return "Release";
        default: return "Unknown";
        }
    }
}
