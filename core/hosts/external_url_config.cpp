#include "core/hosts/external_url_config.h"

#include "common/config/configuration.h"

#include <mutex>

namespace config::hosts
{
    namespace
    {
        bool external_config_on()
        {
            return config::get().is_on(config::features::external_url_config);
        }
    }

    const std::vector<host_entry>& builtin_hosts()
    {
        static const std::vector<host_entry> hosts = [] {
            const std::pair<host_id, config::urls> table[] = {
                {host_id::main_api, config::urls::base},
                {host_id::main_binary_api, config::urls::base_binary},
                {host_id::files_parsing, config::urls::files_parser_url},
                {host_id::stickerpack_sharing, config::urls::stickerpack_share},
                {host_id::profile, config::urls::profile},
                {host_id::vuzi_auth, config::urls::auth_postrel},
                {host_id::vuzi_redirect, config::urls::r_postrel},
                {host_id::vuzi_win, config::urls::win_postrel},
                {host_id::vuzi_read, config::urls::read_msg},
                {host_id::privacy_policy, config::urls::privacy_policy_url},
                {host_id::terms_of_use, config::urls::terms_of_use_url},
                {host_id::oauth_authorization, config::urls::oauth_url},
                {host_id::oauth_token, config::urls::token_url},
                {host_id::oauth_redirect, config::urls::redirect_uri},
                {host_id::custom_update_landing, config::urls::updates_custom_landing_url},
            };
            std::vector<host_entry> out;
            for (const auto& [id, url] : table)
                out.push_back({int32_t(id), config::get().url(url)});
            return out;
        }();
        return hosts;
    }

    external_url_config& external_url_config::instance()
    {
        static external_url_config holder;
        return holder;
    }

    std::shared_ptr<const external_url_config::config_p> external_url_config::get() const
    {
        std::lock_guard guard(lock_);
        return config_;
    }

    void external_url_config::install(std::shared_ptr<const config_p> config)
    {
        std::lock_guard guard(lock_);
        config_ = std::move(config);
    }

    void external_url_config::clear()
    {
        install(nullptr);
    }

    QString external_url_config::get_host(int32_t id) const
    {
        const auto config = get();
        if (config)
            for (const auto& entry : config->hosts)
                if (entry.id == id)
                    return entry.host;
        return {};
    }

    QStringList external_url_config::get_hosts(int32_t id) const
    {
        QStringList out;
        const auto config = get();
        if (!config)
            return out;
        for (const auto& entry : config->hosts) {
            if (entry.id == id) {
                out.push_back(entry.host);
                break;
            }
        }
        const auto [first, last] = config->supplementary.equal_range(id);
        for (auto it = first; it != last; ++it)
            out.push_back(it->second);
        return out;
    }

    bool external_url_config::is_loaded() const
    {
        return get() != nullptr;
    }

    std::vector<host_entry> external_url_config::get_main_hosts() const
    {
        const auto config = get();
        return config ? config->hosts : std::vector<host_entry>();
    }

    std::shared_ptr<const named_hosts_map> external_url_config::get_named_hosts() const
    {
        const auto config = get();
        return config ? config->named_hosts : nullptr;
    }

    QStringList get_host_urls(int32_t id)
    {
        if (external_config_on())
            return external_url_config::instance().get_hosts(id);
        for (const auto& entry : builtin_hosts())
            if (entry.id == id)
                return {entry.host};
        return {};
    }

    bool is_host_config_loaded()
    {
        return !external_config_on() || external_url_config::instance().is_loaded();
    }
}

namespace core::tools
{
    QString get_host_url(int32_t id)
    {
        if (config::get().is_on(config::features::external_url_config))
            return config::hosts::external_url_config::instance().get_host(id);
        for (const auto& entry : config::hosts::builtin_hosts())
            if (entry.id == id)
                return entry.host;
        return {};
    }
}
