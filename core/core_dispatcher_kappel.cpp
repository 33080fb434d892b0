// The core dispatcher's control of the remote configuration client: start, periodic and
// requested updates, stop and the reactions to a new configuration.

#include "core/core_dispatcher.h"

#include <QCryptographicHash>
#include <QDebug>

#include "common/app_config/app_config.h"
#include "common/config/configuration.h"
#include "common/files/product_folders.h"
#include "common/log/log_categories.h"
#include "common/version/system_info.h"
#include "common/version/version_info.h"
#include "core/archive/storage.h"
#include "core/collection_helper.h"
#include "core/configuration/features.h"
#include "core/core_settings.h"
#include "core/http/http_request.h"
#include "core/http/network_change_observer.h"
#include "core/im_container.h"
#include "core/urls/service_urls.h"
#include "core/utils.h"
#include "core/wim/im.h"
#include "libkappel/src/kappel.h"

namespace core
{
    namespace
    {
        constexpr std::string_view distribution = "Release";
        constexpr int32_t download_priority = 0;

        // The key of the configuration cache: the hex SHA-256 of the release application key,
        // made once per process.
        const std::string& cache_key()
        {
            static const std::string key =
                QCryptographicHash::hash(GetAppConfig().kappelAppKey(false).toUtf8(), QCryptographicHash::Sha256).toHex().toStdString();
            return key;
        }

        bool download(const std::string& url, std::string& body, int32_t& status)
        {
            http_request_simple request(utils::get_user_agent(), download_priority);
            request.set_url(QString::fromStdString(url));
            request.set_normalized_url(QStringLiteral("kappel_dl"));
            request.set_skip_gost_proxy(true);
            request.set_gzip_only(true);
            if (request.get() != curl_easy::completion_code::success)
                return false;
            status = static_cast<int32_t>(request.get_response_code());
            if (const auto response = request.get_response(); response && response->available() > 0)
                body.assign(response->read_available(), static_cast<size_t>(response->available()));
            return true;
        }

        bool write_cache(const std::wstring& path, const std::string& text)
        {
            tools::binary_stream bytes;
            bytes.write(std::string_view(text));
            return archive::storage::write_file(path, bytes, archive::encryption::custom_key, cache_key());
        }

        std::string read_cache(const std::wstring& path)
        {
            tools::binary_stream bytes;
            if (!archive::storage::read_file(path, bytes, archive::encryption::custom_key, cache_key()) || bytes.available() <= 0)
                return {};
            return std::string(bytes.read_available(), static_cast<size_t>(bytes.available()));
        }
    }

    QString core_dispatcher::get_kappel_cache_path() { return Utils::getSettingsPath() + QStringLiteral("/kappel.stg"); }

    void core_dispatcher::start_kappel_service()
    {
        if (kappel_timer_ != 0)
            return;
        qCInfo(lcKappel, "start kappel service (distribution: %s)", distribution.data());

        const auto& options = GetAppConfig();
        const QString key = options.kappelAppKey(options.isKappelDevProject());
        const QString url = QStringLiteral("https://") + config::get().url(config::urls::kappel);

        kappellib::kappel_config settings(url.toStdString(), key.toStdString(), int32_t(kappellib::app_environment::release));
        const common::version_info version;
        settings.add_parameter("app_version", version.get_version_string().toStdString());
        settings.add_parameter("app_build", version.get_build_string().toStdString());
        settings.add_parameter("os_version", Utils::getOsName().toStdString());
        settings.add_parameter("device_id", get_device_id());
        settings.add_parameter("platform", std::string(utils::get_platform_name()));
        settings.add_parameter("arch", "x64");
        settings.add_parameter("lang", core_settings_ ? core_settings_->get_locale().toStdString() : std::string());

        settings.set_update_callback([](const std::string& json) {
            if (g_core)
                g_core->on_kappel_updated(json);
        });
        settings.set_send_helper(download);
        settings.set_save_helper(write_cache);
        settings.set_load_helper(read_cache);

        kappellib::init(settings, get_kappel_cache_path().toStdWString());

        const int seconds = options.configsDownloadIntervalSecs();
        const std::chrono::milliseconds interval(seconds != 0 ? int64_t(seconds) * 1000 : 3600000);
        kappel_interval_ = interval;
        if (scheduler_)
            kappel_timer_ = static_cast<uint32_t>(add_timer([this]() { request_kappel_update({}); }, interval));

        request_kappel_update({});
    }

    void core_dispatcher::stop_kappel_service()
    {
        if (kappel_timer_ == 0)
            return;
        qCInfo(lcKappel, "stop kappel service");
        stop_timer(static_cast<int32_t>(kappel_timer_));
        kappellib::reset(false);
        kappel_timer_ = 0;
    }

    void core_dispatcher::request_kappel_update(std::function<void(int)> completion)
    {
        if (kappel_timer_ == 0)
            return;
        const QString login = get_login();
        if (login.isEmpty())
        {
            qCInfo(lcKappel, "no account available, kappel will not be updated");
            return;
        }
        kappellib::add_parameter("account", login.toStdString());
        kappellib::update_data(std::move(completion));
    }

    void core_dispatcher::on_kappel_updated(const std::string& json)
    {
        execute_core_context([this, json]() {
            set_encryption_mode(2, false);

            if (ibase_ptr<icollection> collection{ create_collection() })
            {
                if (!json.empty())
                {
                    ibase_ptr<istream> data(collection->create_stream());
                    data->write(reinterpret_cast<const uint8_t*>(json.data()), static_cast<int64_t>(json.size()));
                    coll_helper(collection.get(), false).set_value_as_stream("data", data.get());
                }
                post_message_to_gui("kappel/update/data", 0, collection.get());
            }

            sync_network_change_observer();
            apply_parallel_packets_count();
            set_encryption_enabled(core::is_encryption_enabled());
            const auto reactions = get_reactions_config();
            set_reactions_enabled(reactions.enabled);
            set_reaction_indicators_enabled(reactions.indicatorsEnabled);
            resetStatsServices();
        });
    }

    void core_dispatcher::on_external_config_loaded()
    {
        if (is_core_thread())
        {
            const auto engine = get_im();
            if (config::get().is_on(config::features::silent_flow_force_logout) && engine && !engine->has_superapp_access_token())
                forceLogout(false, false, true, "silent_missing_superapp_token",
                            "silent-flow-force-logout flag received, and the superapp token is missing", true);

            set_encryption_enabled(core::is_encryption_enabled());
            const auto reactions = get_reactions_config();
            set_reactions_enabled(reactions.enabled);
            set_reaction_indicators_enabled(reactions.indicatorsEnabled);
            set_encryption_mode(2, false);

            apply_parallel_packets_count();

            if (get_client_api_versions().refresh_client_api_version())
            {
                if (const auto current = get_im())
                    current->start_session_internal(QStringLiteral("apiVersionChanged"), false);
            }

            const bool enabled = config::get().is_on(config::features::kappel_enabled);
            const bool started = kappel_timer_ != 0;
            qCInfo(lcKappel, "sync kappel service. enabled = %d, was started = %d", int(enabled), int(started));
            if (enabled && !started)
                start_kappel_service();
            else if (!enabled && started)
                stop_kappel_service();
        }
        else
        {
            qCritical("wrong thread");
        }
        // The voice/video manager would be told here that its configuration may have changed;
        // this build has none.
    }

    void core_dispatcher::sync_network_change_observer()
    {
        const bool wanted = is_notify_network_change_enabled();
        if (wanted && !network_change_observer_)
            network_change_observer_ = std::make_shared<network_change_observer>();
        else if (!wanted && network_change_observer_)
            network_change_observer_.reset();
    }
}
