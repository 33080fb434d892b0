#pragma once

// The service's hosts by id: from the product configuration's URLs, or, with the product
// feature "external_url_config" on, from the host configuration downloaded for the user's
// organisation and installed into the process-wide holder below.

#include "core/tools/spin_lock.h"

#include <QtCore/QHash>
#include <QtCore/QJsonDocument>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <variant>
#include <vector>

namespace core
{
    // The result of a host configuration download.
    enum class ext_url_config_error : int32_t
    {
        ok = 0,
        // no URL, a cancelled transfer, or a failure that cannot be retried
        failed = 1,
        http_status = 2,
        not_json_content = 3,
        gost_handshake_failed = 4,
        rejected = 5,
        invalid_json = 6,
        empty_response = 7,
    };
}

namespace config::hosts
{
    using config_callback = std::function<void(core::ext_url_config_error, const QString&)>;

    enum class host_id : int32_t
    {
        main_api = 0,
        main_binary_api = 1,
        files_parsing = 2,
        stickerpack_sharing = 3,
        miniapp_sharing = 4,
        survey = 5,
        profile = 6,
        zms_room = 7,
        calls = 8,
        web_view = 9,
        vuzi_auth = 10,
        vuzi_redirect = 11,
        vuzi_win = 12,
        vuzi_read = 13,
        app_update = 14,
        privacy_policy = 15,
        terms_of_use = 16,
        oauth_authorization = 17,
        oauth_token = 18,
        oauth_redirect = 19,
        custom_update_landing = 25,
        plexa_api = 26,
    };

    struct host_entry
    {
        int32_t id = 0;
        QString host;
    };

    // The 15 hosts that the product configuration names, built once.
    const std::vector<host_entry>& builtin_hosts();

    using named_hosts_map = QHash<QString, std::set<QString>>;
    using override_value = std::variant<int64_t, bool, QString>;

    class external_url_config
    {
    public:
        // A parsed host configuration; immutable once installed.
        struct config_p
        {
            std::vector<host_entry> hosts;
            std::multimap<int32_t, QString> supplementary;
            std::shared_ptr<const named_hosts_map> named_hosts;
            std::vector<std::pair<int32_t, bool>> feature_overrides;
            std::vector<std::pair<int32_t, override_value>> value_overrides;
        };

        static external_url_config& instance();

        QString get_host(int32_t id) const;
        QStringList get_hosts(int32_t id) const;
        bool is_loaded() const;
        std::vector<host_entry> get_main_hosts() const;
        std::shared_ptr<const named_hosts_map> get_named_hosts() const;

        // Installing and removing a record (the host configuration's download does both).
        void install(std::shared_ptr<const config_p> config);
        void clear();

        // Parses a downloaded host configuration and installs its hosts; false (and nothing
        // installed) when a required section is missing.
        bool install(const QJsonDocument& document);
        static bool parse(const QJsonDocument& document, config_p& out);
        // Downloads, installs and saves the document at `url`; the callback runs once, on
        // "core main". A failed transfer is tried `retries` more times after a switch to the
        // alternative proxy.
        void load_async(const QString& url, config_callback callback, int retries);
        // Installs the document that the last successful download saved in the product data
        // folder; false when it is missing, unreadable, not JSON or rejected.
        bool load_saved();

        bool downloaded = false;

    private:
        std::shared_ptr<const config_p> get() const;

        std::shared_ptr<const config_p> config_;
        mutable core::tools::spin_lock lock_;
    };

    QStringList get_host_urls(int32_t id);
    bool is_host_config_loaded();
    // Host part of a configured address: without a trailing "/", the scheme and white space.
    QString extract_host(const QString& url);

    // `load_async` with one retry; after a success the core takes the new configuration.
    void load_external_config_from_url(const QString& url, config_callback callback);
    // Tries the URLs from the last to the first until one loads; the callback gets the first
    // success or the last failure (failed for an empty list, at once).
    void load_external_url_config(QStringList urls, config_callback callback);
    // The core's start: with the feature on, the saved document is installed so that hosts are
    // in force before any sign-in; true with the feature off.
    bool load_saved_config();
}

namespace core::tools
{
    QString get_host_url(int32_t id);
}
