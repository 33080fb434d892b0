#pragma once

// The service's hosts by id: from the product configuration's URLs, or, with the product
// feature "external_url_config" on, from the host configuration downloaded for the user's
// organisation and installed into the process-wide holder below.

#include "core/tools/spin_lock.h"

#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <variant>
#include <vector>

namespace config::hosts
{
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

        bool downloaded = false;

    private:
        std::shared_ptr<const config_p> get() const;

        std::shared_ptr<const config_p> config_;
        mutable core::tools::spin_lock lock_;
    };

    QStringList get_host_urls(int32_t id);
    bool is_host_config_loaded();
}

namespace core::tools
{
    QString get_host_url(int32_t id);
}
