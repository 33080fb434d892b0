#pragma once

// The core's switches, limits and texts: each combines the product configuration (with the
// overrides of the downloaded host configuration) and the remote configuration, read anew on
// every call, so a new remote configuration takes effect at the next call.

#include "common/utils/reactions_config.h"

#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

#include <cstdint>
#include <optional>
#include <string>

namespace core
{
    bool is_antivirus_check_enabled();
    bool is_chat_members_notifications_managing_enabled();
    bool is_deleted_file_placeholder_enabled();
    bool is_dns_workaround_enabled();
    bool is_drafts_enabled();
    bool is_encryption_enabled();
    bool is_fallback_to_ip_mode_enabled();
    bool is_fetch_hotstart_enabled();
    bool is_gdpr_enabled();
    bool is_gost_proxy_forced();
    bool is_gp_chat_creation_enabled();
    bool is_group_policy_enabled();
    bool is_login_by_oauth2_allowed();
    bool is_logs_upload_requests_enabled();
    bool is_vuzi_offline_db_encryption_enabled();
    bool is_message_about_enabled();
    bool is_message_send_api_enabled();
    bool is_notify_network_change_enabled();
    bool is_plexa_enabled();
    bool is_plexa_silent_enabled();
    bool is_restricted_files_enabled();
    bool is_restricted_files_disabled();
    bool is_save_to_cloud_enabled();
    bool is_silent_message_delete_enabled();
    bool is_smartreply_suggests_stickers_enabled();
    bool is_smartreply_suggests_text_enabled();
    bool is_sms_notify_setting_shown();
    bool is_threads_enabled();
    bool is_url_ftp_protocols_allowed();
    bool is_url_smb_protocol_allowed();
    bool is_user_state_subscribe_enabled();
    bool is_call_link_v2_enabled();
    bool is_webp_original_accepted();
    bool is_webp_preview_accepted();
    bool is_zstd_dict_request_enabled();
    bool is_zstd_dict_response_enabled();
    bool is_dlp_enabled();
    bool is_dlp_file_statuses_enabled();
    bool is_scheduled_messages_enabled();

    // The default of the own and the event trust flag: false while restricted files are enabled.
    bool default_trusted_flag();

    int64_t get_cleanup_period_min();
    int64_t get_delete_files_older_hours();
    int64_t get_max_delete_files();
    int64_t get_draft_max_len();
    int32_t get_fetch_extra_timeout();
    int32_t get_link_metainfo_repeat_interval();
    int32_t get_metainfo_repeat_interval();
    int32_t get_preview_repeat_interval();
    int32_t get_max_parallel_sticker_downloads();
    int64_t get_maximum_history_file_size();
    int64_t get_task_cache_lifetime();
    int64_t get_token_refresh_period();
    int64_t get_voip_api_version();
    int64_t get_wim_parallel_packets_count();
    int64_t get_zstd_compression_level();
    int32_t get_file_statuses_resub_delay();

    std::string get_gdpr_license_agreement_url();
    std::string get_gdpr_privacy_policy_url();
    std::string get_gdpr_terms_url();
    std::string get_zstd_dict_request();
    std::string get_zstd_dict_response();
    QStringList get_gost_hosts_regexes();
    // None while "alt-domains-enabled" is off.
    std::optional<QMap<QString, QString>> get_alt_domains();
    QVariantMap get_dlp_config();
    QVariantMap get_packet_resend_config();
    Utils::ReactionsConfig get_reactions_config();

    // A remote JSON object as a variant map; empty when missing or not an object.
    QVariantMap get_remote_json_map(const char* key);
}
