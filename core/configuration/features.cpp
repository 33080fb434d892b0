#include "core/configuration/features.h"

#include "common/app_config/app_config.h"
#include "common/config/configuration.h"
#include "core/urls/service_urls.h"
#include "libkappel/src/kappel.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

namespace core
{
    namespace
    {
        using config::features;
        using config::values;

        bool product(features f)
        {
            return config::get().is_on(f);
        }

        int64_t product_int(values v, int64_t default_value)
        {
            const auto value = config::get().value(v);
            if (const auto* i = std::get_if<int64_t>(&value))
                return *i;
            return default_value;
        }

        int api_version()
        {
            return get_client_api_versions().effective();
        }

        // The remote value with the product flag as its default.
        bool remote_with_product_default(const char* key, features f)
        {
            return kappellib::get_bool(key, product(f));
        }

        // The remote value with the product flag as its default; while the downloaded host
        // configuration sets the flag, the remote value cannot switch the feature off.
        bool product_or_remote(const char* key, features f, bool product_value)
        {
            const bool remote = kappellib::get_bool(key, product_value);
            return config::is_external(f) ? (product_value || remote) : remote;
        }

        bool product_or_remote(const char* key, features f)
        {
            return product_or_remote(key, f, product(f));
        }

        QVariantMap parse_json_map(const std::string& text)
        {
            const auto document = QJsonDocument::fromJson(QByteArray::fromStdString(text));
            return document.isObject() ? document.object().toVariantMap() : QVariantMap();
        }

        QVariantMap dlp_map()
        {
            return get_remote_json_map("integrations").value(QStringLiteral("dlp")).toMap();
        }

        std::string dict_name_default(config::urls url, const char* builtin_name)
        {
            const QString text = config::get().url(url);
            return text.isEmpty() ? std::string(builtin_name) : "https://" + text.toStdString();
        }
    }

    QVariantMap get_remote_json_map(const char* key)
    {
        return parse_json_map(kappellib::get_json(key, std::string()));
    }

    bool is_antivirus_check_enabled()
    {
        return product_or_remote("antivirus_check_enabled", features::antivirus_check_enabled);
    }

    bool is_chat_members_notifications_managing_enabled()
    {
        return product_or_remote("chat-members-notifications-managing-enabled", features::chat_members_notifications_managing_enabled) && api_version() > 138;
    }

    bool is_deleted_file_placeholder_enabled()
    {
        return kappellib::get_bool("deleted-file-placeholder-enabled", true) && product(features::deleted_file_placeholder_enabled);
    }

    bool is_dns_workaround_enabled()
    {
        return remote_with_product_default("dns_workaround_enabled", features::dns_workaround_enabled);
    }

    bool is_drafts_enabled()
    {
        return product(features::draft_enabled) && api_version() > 51;
    }

    bool is_encryption_enabled()
    {
        return kappellib::get_bool("encryption_enabled", true);
    }

    bool is_fallback_to_ip_mode_enabled()
    {
        return kappellib::get_bool("fallback_to_ip_mode_enabled", true);
    }

    bool is_fetch_hotstart_enabled()
    {
        return kappellib::get_bool("fetch_hotstart_enabled", true);
    }

    bool is_gdpr_enabled()
    {
        return remote_with_product_default("gdpr-enabled", features::gdpr_enabled);
    }

    bool is_gost_proxy_forced()
    {
        return kappellib::get_bool("force-ulogostproxy-in-messenger", false);
    }

    bool is_gp_chat_creation_enabled()
    {
        return product_or_remote("gp-chat-creation-enabled", features::gp_chat_creation_enabled) && api_version() > 133;
    }

    bool is_group_policy_enabled()
    {
        return product(features::group_policy_enabled);
    }

    bool is_login_by_oauth2_allowed()
    {
        return remote_with_product_default("login_by_oauth2_allowed", features::login_by_oauth2_allowed);
    }

    bool is_logs_upload_requests_enabled()
    {
        return remote_with_product_default("enable-logs-upload-requests", features::enable_logs_upload_requests);
    }

    bool is_vuzi_offline_db_encryption_enabled()
    {
        const auto database = get_remote_json_map("vuzi-desktop").value(QStringLiteral("database")).toMap();
        return database.value(QStringLiteral("encryption_enabled"), false).toBool();
    }

    bool is_message_about_enabled()
    {
        const int version = api_version();
        if (product(features::message_about_info_enabled) && version > 150)
            return true;
        return kappellib::get_bool("message-about-enabled", false) && kappellib::get_bool("message-about-settings-enabled", false) && version > 146;
    }

    bool is_message_send_api_enabled()
    {
        return (product(features::message_send_api_enabled) || kappellib::get_bool("message-send-api-enabled", false)) && api_version() > 128;
    }

    bool is_notify_network_change_enabled()
    {
        return kappellib::get_bool("notify_network_change", true);
    }

    bool is_plexa_enabled()
    {
        return remote_with_product_default("plexa_enabled", features::plexa_enabled);
    }

    bool is_plexa_silent_enabled()
    {
        return remote_with_product_default("plexa_enabled", features::plexa_enabled)
            && remote_with_product_default("messenger-silent-enabled", features::messenger_silent_enabled);
    }

    bool is_restricted_files_enabled()
    {
        return product_or_remote("restricted_files_enabled", features::restricted_files_enabled);
    }

    bool default_trusted_flag()
    {
        return !is_restricted_files_enabled();
    }

    bool is_restricted_files_disabled()
    {
        const bool product_value = product(features::restricted_files_enabled);
        const bool remote = kappellib::get_bool("restricted_files_enabled", product_value);
        if (config::is_external(features::restricted_files_enabled) && (product_value || remote))
            return false;
        return !remote;
    }

    bool is_save_to_cloud_enabled()
    {
        return product(features::save_to_cloud_enabled);
    }

    bool is_silent_message_delete_enabled()
    {
        return product_or_remote("silent_message_delete", features::silent_message_delete);
    }

    bool is_smartreply_suggests_stickers_enabled()
    {
        return product_or_remote("smartreply_suggests_stickers", features::smartreply_suggests_stickers);
    }

    bool is_smartreply_suggests_text_enabled()
    {
        return product_or_remote("smartreply_suggests_text", features::smartreply_suggests_text);
    }

    bool is_sms_notify_setting_shown()
    {
        return remote_with_product_default("show_sms_notify_setting", features::show_sms_notify_setting);
    }

    bool is_threads_enabled()
    {
        return product_or_remote("threads_enabled", features::threads_enabled);
    }

    bool is_url_ftp_protocols_allowed()
    {
        return remote_with_product_default("url_ftp_protocols_allowed", features::url_ftp_protocols_allowed);
    }

    bool is_url_smb_protocol_allowed()
    {
        return remote_with_product_default("url_smb_protocol_allowed", features::url_smb_protocol_allowed);
    }

    bool is_user_state_subscribe_enabled()
    {
        return product_or_remote("enable-user-state-subscribe", features::enable_user_state_subscribe);
    }

    bool is_call_link_v2_enabled()
    {
        return remote_with_product_default("call_link_v2_enabled", features::call_link_v2_enabled);
    }

    bool is_webp_original_accepted()
    {
        return kappellib::get_bool("webp_original_accepted", true);
    }

    bool is_webp_preview_accepted()
    {
        return kappellib::get_bool("webp_preview_accepted", true);
    }

    bool is_zstd_dict_request_enabled()
    {
        const bool product_value = product(features::zstd_request_enabled) && GetAppConfig().isNetCompressionEnabled();
        return product_or_remote("im-zstd-dict-request-enabled", features::zstd_request_enabled, product_value);
    }

    bool is_zstd_dict_response_enabled()
    {
        const bool product_value = product(features::zstd_response_enabled) && GetAppConfig().isNetCompressionEnabled();
        return product_or_remote("im-zstd-dict-response-enabled", features::zstd_response_enabled, product_value);
    }

    bool is_dlp_enabled()
    {
        const bool remote = dlp_map().value(QStringLiteral("enabled"), false).toBool();
        return (product(features::dlp_enabled) || remote) && api_version() > 128;
    }

    bool is_dlp_file_statuses_enabled()
    {
        if (api_version() <= 131 || !is_dlp_enabled())
            return false;
        return product(features::dlp_ui_file_statuses_v1_enabled) || get_dlp_config().value(QStringLiteral("ui-file-statuses-v1-enabled"), false).toBool();
    }

    bool is_scheduled_messages_enabled()
    {
        if (api_version() <= 117)
            return false;
        if (product(features::scheduled_messages_enabled))
            return true;
        const auto remote = get_remote_json_map("scheduled-messages");
        const auto options = remote.value(QStringLiteral("config")).toMap().value(QStringLiteral("options")).toList();
        return remote.value(QStringLiteral("enabled"), false).toBool() && !options.isEmpty();
    }

    int64_t get_cleanup_period_min()
    {
        const int64_t minutes = kappellib::get_int64("cleanup_period_sec", product_int(values::cleanup_period_sec, 600)) / 60;
        return minutes == 0 ? 10 : minutes;
    }

    int64_t get_delete_files_older_hours()
    {
        const int64_t hours = kappellib::get_int64("delete_files_older_sec", product_int(values::delete_files_older_sec, 604800)) / 3600;
        return hours == 0 ? 168 : hours;
    }

    int64_t get_max_delete_files()
    {
        return kappellib::get_int64("max_delete_files", product_int(values::max_delete_files, 100));
    }

    int64_t get_draft_max_len()
    {
        return kappellib::get_int64("draft_max_len", product_int(values::draft_max_len, 10000));
    }

    int32_t get_fetch_extra_timeout()
    {
        const int64_t external = product_int(values::desktop_fetch_extra_timeout_secs, 0);
        return kappellib::get_int("fetch_extra_timeout_secs", external > 0 ? int(external) : 5);
    }

    int32_t get_link_metainfo_repeat_interval()
    {
        return kappellib::get_int("link_metainfo_repeat_interval", 60);
    }

    int32_t get_metainfo_repeat_interval()
    {
        return kappellib::get_int("metainfo_repeat_interval", 1000);
    }

    int32_t get_preview_repeat_interval()
    {
        return kappellib::get_int("preview_repeat_interval", 1000);
    }

    int32_t get_max_parallel_sticker_downloads()
    {
        return kappellib::get_int("max_parallel_sticker_downloads", 10);
    }

    int64_t get_maximum_history_file_size()
    {
        return kappellib::get_int64("maximum_history_file_size", product_int(values::maximum_history_file_size, 10485760));
    }

    int64_t get_task_cache_lifetime()
    {
        return kappellib::get_int64("task_cache_lifetime", 604800);
    }

    int64_t get_token_refresh_period()
    {
        return product_int(values::token_refresh_period, 300);
    }

    int64_t get_voip_api_version()
    {
        return kappellib::get_int64("voip_api_version", product_int(values::voip_api_version, 2));
    }

    int64_t get_wim_parallel_packets_count()
    {
        const int64_t count = kappellib::get_int64("wim_parallel_packets_count", product_int(values::wim_parallel_packets_count, 10));
        return count <= 0 ? 10 : count;
    }

    int64_t get_zstd_compression_level()
    {
        return kappellib::get_int64("im-zstd-compression-level", product_int(values::zstd_compression_level, 3));
    }

    int32_t get_file_statuses_resub_delay()
    {
        bool ok = false;
        const int value = get_dlp_config().value(QStringLiteral("ui-file-statuses-resub-delay")).toInt(&ok);
        return ok ? value : 300;
    }

    std::string get_gdpr_license_agreement_url()
    {
        return kappellib::get_string("gdpr-legal-license-agreement", config::get().url(config::urls::legal_licence_agreement).toStdString());
    }

    std::string get_gdpr_privacy_policy_url()
    {
        return kappellib::get_string("gdpr-legal-privacy-policy", config::get().url(config::urls::legal_privacy_policy).toStdString());
    }

    std::string get_gdpr_terms_url()
    {
        return kappellib::get_string("gdpr-legal-terms", config::get().url(config::urls::legal_terms).toStdString());
    }

    std::string get_zstd_dict_request()
    {
        static const std::string default_value = dict_name_default(config::urls::zstd_request_dict, "im-zstd-dict-desktop-request-210720.zdict");
        return kappellib::get_string("im-zstd-dict-request", default_value);
    }

    std::string get_zstd_dict_response()
    {
        static const std::string default_value = dict_name_default(config::urls::zstd_response_dict, "im-zstd-dict-desktop-response-210720.zdict");
        return kappellib::get_string("im-zstd-dict-response", default_value);
    }

    QStringList get_gost_hosts_regexes()
    {
        const std::string text = kappellib::get_json("gost-hosts-regexes", config::get().get_std_string(values::gost_hosts_regexes));
        const auto document = QJsonDocument::fromJson(QByteArray::fromStdString(text));
        QStringList out;
        if (document.isArray())
            for (const auto& item : document.array())
                out.push_back(item.toVariant().toString());
        return out;
    }

    std::optional<QMap<QString, QString>> get_alt_domains()
    {
        if (!kappellib::get_bool("alt-domains-enabled", false))
            return std::nullopt;
        QMap<QString, QString> out;
        const auto domains = get_remote_json_map("alt-domains");
        for (auto it = domains.cbegin(); it != domains.cend(); ++it)
            out.insert(it.key(), it.value().toString());
        return out;
    }

    QVariantMap get_dlp_config()
    {
        return dlp_map().value(QStringLiteral("config")).toMap();
    }

    QVariantMap get_packet_resend_config()
    {
        return get_remote_json_map("packet_resend_config");
    }

    Utils::ReactionsConfig get_reactions_config()
    {
        const int version = api_version();
        if (version <= 144)
            return Utils::ReactionsConfig();
        auto remote = Utils::parseReactionsConfig(get_remote_json_map("message-reactions"), version);
        if (remote.valid)
            return remote;
        auto product_record = Utils::parseReactionsConfig(parse_json_map(config::get().get_std_string(values::message_reactions)), version);
        if (product_record.valid)
            return product_record;
        return Utils::ReactionsConfig();
    }
}
