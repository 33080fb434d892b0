#pragma once

// The proxy the core reaches the network through: the user's choice, the automatic mode's
// direct connection, or the system's proxy as a fall-back when direct connections keep failing.

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace core
{
    class core_settings;
    class icollection;

    namespace tools
    {
        class binary_stream;
    }

    struct proxy_settings
    {
        QString server;
        QString username;
        QString password;
        QStringList bypass_hosts;
        QStringList bypass_suffixes;
        QStringList bypass_addresses;
        QStringList bypass_prefixes;
        int32_t port = -1;
        int32_t proxy_type = -1; // -1 none (automatic), 0 HTTP, 4 SOCKS4, 5 SOCKS5 (libcurl's numbers)
        int32_t auth_type = 0; // 0 basic, 1 digest, 2 negotiate, 3 NTLM
        bool use_proxy = false;
        bool need_auth = false;
        bool is_system = false;
        bool use_sys_proxy = true;

        void serialize(tools::binary_stream& stream) const;
        bool unserialize(tools::binary_stream& stream);
        void serialize_to_coll(icollection* collection) const;
        // For logs; never shows the password.
        QString to_string() const;
        void add_bypass_entry(const QString& entry);
        bool parse_proxy_server_entry(const QString& entry);
        // Whether a request to the URL (with its host's IPv4 address, possibly empty) goes
        // through the proxy.
        bool uses_proxy(const std::string& url, const std::string& address) const;
    };

    // The system's proxy as the platform reports it (Linux: the http_proxy, https_proxy and
    // no_proxy variables of the environment).
    struct system_proxy_source
    {
        bool enabled = false;
        QString server_text; // entries separated by ";", each "scheme=host:port" or "host:port"
        QString override_text; // bypass entries separated by ";"
        QString user;
        QString password;
    };
    system_proxy_source read_system_proxy_source();

    class proxy_settings_manager
    {
    public:
        // `ini_path` is the one-time proxy file (empty: none can be known).
        proxy_settings_manager(core_settings& settings, const QString& ini_path);

        proxy_settings get_current_settings() const;
        void set_user_settings(const proxy_settings& settings);
        bool try_use_system_proxy();
        bool load_from_ini(proxy_settings& settings) const;
        static proxy_settings read_system_proxy();

    private:
        core_settings& settings_;
        QString ini_path_;
        proxy_settings records_[3];
        int current_settings_ = 0;
        mutable std::mutex mutex_;
    };

    // Names of the proxy and authentication types in the proxy file and for the GOST proxy.
    QString proxy_type_name(int32_t type, bool for_gost_proxy);
    QString proxy_auth_type_name(int32_t auth_type);
}
