#pragma once

#include <array>

// The key lists that fill the configuration tables from the JSON text, one row per enumerator.
namespace config::detail
{
enum class reader
{
    boolean, // true/false, or an integer of 32 bits (non-zero is true)
    integer, // an integer that fits 64 bits
    text     // a string
};

struct key_row
{
    const char* key; // nullptr: no key, the entry keeps its default
    reader kind;
};

// The sticker store's host name serves as its own key.
inline constexpr const char* sticker_store_host_key = "stickers.tessary.example";

inline constexpr std::array<key_row, 44> url_keys = {{
    {"base", reader::text}, // 0 base
    {"base_binary", reader::text}, // 1 base_binary
    {"files_parser_url", reader::text}, // 2 files_parser_url
    {"profile", reader::text}, // 3 profile
    {"profile_sendrik", reader::text}, // 4 profile_sendrik
    {"auth_postrel", reader::text}, // 5 auth_postrel
    {"oauth_url", reader::text}, // 6 oauth_url
    {"token_url", reader::text}, // 7 token_url
    {"redirect_uri", reader::text}, // 8 redirect_uri
    {"r_postrel", reader::text}, // 9 r_postrel
    {"win_postrel", reader::text}, // 10 win_postrel
    {"read_msg", reader::text}, // 11 read_msg
    {"stickerpack_share", reader::text}, // 12 stickerpack_share
    {sticker_store_host_key, reader::text}, // 13 sticker_store_host
    {"update_win_beta", reader::text}, // 14 update_win_beta
    {"update_win_release", reader::text}, // 15 update_win_release
    {"update_mac_beta", reader::text}, // 16 update_mac_beta
    {"update_mac_release", reader::text}, // 17 update_mac_release
    {"update_linux_beta", reader::text}, // 18 update_linux_beta
    {"update_linux_release", reader::text}, // 19 update_linux_release
    {"kappel", reader::text}, // 20 kappel
    {"stat_base", reader::text}, // 21 stat_base
    {"feedback", reader::text}, // 22 feedback
    {"legal_terms", reader::text}, // 23 legal_terms
    {"legal_licence_agreement", reader::text}, // 24 legal_licence_agreement
    {"legal_privacy_policy", reader::text}, // 25 legal_privacy_policy
    {"installer_help", reader::text}, // 26 installer_help
    {"data_visibility", reader::text}, // 27 data_visibility
    {"password_recovery", reader::text}, // 28 password_recovery
    {"zstd_request_dict", reader::text}, // 29 zstd_request_dict
    {"zstd_response_dict", reader::text}, // 30 zstd_response_dict
    {"attach_phone_url", reader::text}, // 31 attach_phone_url
    {"update_app_url", reader::text}, // 32 update_app_url
    {"zms_room", reader::text}, // 33 zms_room
    {"calls", reader::text}, // 34 calls
    {"dns_cache", reader::text}, // 35 dns_cache
    {"privacy_policy_url", reader::text}, // 36 privacy_policy_url
    {"terms_of_use_url", reader::text}, // 37 terms_of_use_url
    {"restriction", reader::text}, // 38 restriction
    {"processing_of_personal_data", reader::text}, // 39 processing_of_personal_data
    {"delete_account_url", reader::text}, // 40 delete_account_url
    {"delete_account_url_email", reader::text}, // 41 delete_account_url_email
    {"updates_custom_landing_url", reader::text}, // 42 updates_custom_landing_url
    {"updates_landing_url", reader::text}, // 43 updates_landing_url
}};

inline constexpr std::array<key_row, 95> value_keys = {{
    {"product_path", reader::text}, // 0 product_path
    {"app_name_win", reader::text}, // 1 app_name_win
    {"app_name_mac", reader::text}, // 2 app_name_mac
    {"app_name_linux", reader::text}, // 3 app_name_linux
    {"user_agent_app_name", reader::text}, // 4 user_agent_app_name
    {"client_b64", reader::text}, // 5 client_b64
    {"client_id", reader::text}, // 6 client_id
    {"client_zendi", reader::text}, // 7 client_zendi
    {"product_name", reader::text}, // 8 product_name
    {"product_name_short", reader::text}, // 9 product_name_short
    {"product_name_full", reader::text}, // 10 product_name_full
    {"main_instance_mutex", reader::text}, // 11 main_instance_mutex
    {"main_instance_mutex_win", reader::text}, // 12 main_instance_mutex_win
    {"crossprocess_pipe", reader::text}, // 13 crossprocess_pipe
    {"register_url_scheme_csv", reader::text}, // 14 register_url_scheme_csv
    {"register_file_associations_csv", reader::text}, // 15 register_file_associations_csv
    {"installer_shortcut_win", reader::text}, // 16 installer_shortcut_win
    {"installer_menu_folder_win", reader::text}, // 17 installer_menu_folder_win
    {"installer_product_exe_win", reader::text}, // 18 installer_product_exe_win
    {"installer_exe_win", reader::text}, // 19 installer_exe_win
    {"installer_hkey_class_win", reader::text}, // 20 installer_hkey_class_win
    {"installer_main_instance_mutex_win", reader::text}, // 21 installer_main_instance_mutex_win
    {"company_name", reader::text}, // 22 company_name
    {"app_user_model_win", reader::text}, // 23 app_user_model_win
    {"feedback_version_id", reader::text}, // 24 feedback_version_id
    {"feedback_platform_id", reader::text}, // 25 feedback_platform_id
    {"feedback_aimid_id", reader::text}, // 26 feedback_aimid_id
    {"feedback_selected_id", reader::text}, // 27 feedback_selected_id
    {"dev_id_win", reader::text}, // 28 dev_id_win
    {"dev_id_mac", reader::text}, // 29 dev_id_mac
    {"dev_id_linux", reader::text}, // 30 dev_id_linux
    {"additional_fs_parser_urls_csv", reader::text}, // 31 additional_fs_parser_urls_csv
    {"uins_for_send_log_csv", reader::text}, // 32 uins_for_send_log_csv
    {"zstd_compression_level", reader::integer}, // 33 zstd_compression_level
    {"server_search_messages_min_symbols", reader::integer}, // 34 server_search_messages_min_symbols
    {"server_search_contacts_min_symbols", reader::integer}, // 35 server_search_contacts_min_symbols
    {"voip_call_user_limit", reader::integer}, // 36 voip_call_user_limit
    {"voip_video_user_limit", reader::integer}, // 37 voip_video_user_limit
    {"voip_big_conference_boundary", reader::integer}, // 38 voip_big_conference_boundary
    {"maximum_history_file_size", reader::integer}, // 39 maximum_history_file_size
    {"external_config_preset_url", reader::text}, // 40 external_config_preset_url
    {"client_api_version", reader::integer}, // 41 client_api_version
    {"client_api_version", reader::integer}, // 42 api_version
    {"server_mention_timeout", reader::integer}, // 43 server_mention_timeout
    {"support_uin", reader::text}, // 44 support_uin
    {"kelvo_app_id", reader::text}, // 45 kelvo_app_id
    {"status_banner_emoji_csv", reader::text}, // 46 status_banner_emoji_csv
    {"draft_timeout", reader::integer}, // 47 draft_timeout
    {"draft_max_len", reader::integer}, // 48 draft_max_len
    {"smartreply_suggests_click_hide_timeout", reader::integer}, // 49 smartreply_suggests_click_hide_timeout
    {"smartreply_suggests_msgid_cache_size", reader::integer}, // 50 smartreply_suggests_msgid_cache_size
    {"base_retry_interval_sec", reader::integer}, // 51 base_retry_interval_sec
    {"bots_commands_disabled", reader::text}, // 52 bots_commands_disabled
    {nullptr, reader::text}, // 53 desktop_leftbar
    {nullptr, reader::text}, // 54 desktop_default
    {"service-apps-config", reader::text}, // 55 service_apps_config
    {"custom-miniapps", reader::text}, // 56 custom_miniapps
    {"wim_parallel_packets_count", reader::integer}, // 57 wim_parallel_packets_count
    {"digital_assistant_bot_aimid", reader::text}, // 58 digital_assistant_bot_aimid
    {"additional_theme", reader::text}, // 59 additional_theme
    {"max_delete_files", reader::integer}, // 60 max_delete_files
    {"delete_files_older_sec", reader::integer}, // 61 delete_files_older_sec
    {"cleanup_period_sec", reader::integer}, // 62 cleanup_period_sec
    {"miniapp_storage_key_max_size", reader::integer}, // 63 miniapp_storage_key_max_size
    {"miniapp_storage_value_max_size", reader::integer}, // 64 miniapp_storage_value_max_size
    {"avatar_update_interval_sec", reader::integer}, // 65 avatar_update_interval_sec
    {"voip_api_version", reader::integer}, // 66 voip_api_version
    {"voip_config", reader::text}, // 67 voip_config
    {"temporary_mute_max_duration", reader::integer}, // 68 temporary_mute_max_duration
    {"lastseen_subscription_lifetime_sec", reader::integer}, // 69 lastseen_subscription_lifetime_sec
    {"app_download_path", reader::text}, // 70 app_download_path
    {"custom-folders-limit", reader::integer}, // 71 custom_folders_limit
    {"folders-refresh-timeout-secs", reader::integer}, // 72 folders_refresh_timeout_secs
    {"token-refresh-period", reader::integer}, // 73 token_refresh_period
    {"min_supported_version", reader::text}, // 74 min_supported_version
    {"update_version", reader::text}, // 75 update_version
    {"miniapp_timeout_load", reader::integer}, // 76 miniapp_timeout_load
    {"csat_surveys_web_view_url", reader::text}, // 77 csat_surveys_web_view_url
    {"message_link_sharing_version", reader::integer}, // 78 message_link_sharing_version
    {nullptr, reader::text}, // 79 gost_hosts_regexes
    {"message_link_creation_url", reader::text}, // 80 message_link_creation_url
    {"message_link_parsing_urls", reader::text}, // 81 message_link_parsing_urls
    {"outgoing-message-max-length", reader::integer}, // 82 outgoing_message_max_length
    {"feedback_text", reader::text}, // 83 feedback_text
    {"reactions", reader::text}, // 84 reactions
    {"default-reactions-initial-set", reader::text}, // 85 default_reactions_initial_set
    {"max-grouped-files-per-message", reader::integer}, // 86 max_grouped_files_per_message
    {"max-display-snackbar", reader::integer}, // 87 max_display_snackbar
    {"message-edit-time-limit", reader::integer}, // 88 message_edit_time_limit
    {"message-delete-time-limit", reader::integer}, // 89 message_delete_time_limit
    {nullptr, reader::integer}, // 90 desktop_fetch_extra_timeout_secs
    {nullptr, reader::text}, // 91 message_reactions
    {"msi_upgrade_guid", reader::text}, // 92 msi_upgrade_guid
    {nullptr, reader::text}, // 93 ulo_calls_create_link
    {"messenger-fileviewer-config", reader::text}, // 94 messenger_fileviewer_config
}};

inline constexpr std::array<key_row, 149> feature_keys = {{
    {"feedback_selected", reader::boolean}, // 0 feedback_selected
    {"ptt_recognition", reader::boolean}, // 1 ptt_recognition
    {"snippet_in_chat", reader::boolean}, // 2 snippet_in_chat
    {"add_contact", reader::boolean}, // 3 add_contact
    {"remove_contact", reader::boolean}, // 4 remove_contact
    {"force_avatar_update", reader::boolean}, // 5 force_avatar_update
    {"show_data_visibility_link", reader::boolean}, // 6 show_data_visibility_link
    {"contact_us_via_vuzi_default", reader::boolean}, // 7 contact_us_via_vuzi_default
    {"searchable_recents_placeholder", reader::boolean}, // 8 searchable_recents_placeholder
    {"phone_allowed", reader::boolean}, // 9 phone_allowed
    {"show_attach_phone_number_popup", reader::boolean}, // 10 show_attach_phone_number_popup
    {"attach_phone_number_popup_modal", reader::boolean}, // 11 attach_phone_number_popup_modal
    {"login_by_vuzi_default", reader::boolean}, // 12 login_by_vuzi_default
    {"login_by_oauth2_allowed", reader::boolean}, // 13 login_by_oauth2_allowed
    {"forgot_password", reader::boolean}, // 14 forgot_password
    {"explained_forgot_password", reader::boolean}, // 15 explained_forgot_password
    {"stranger_contacts", reader::boolean}, // 16 stranger_contacts
    {"hiding_message_text_enabled", reader::boolean}, // 17 hiding_message_text_enabled
    {"hiding_message_info_enabled", reader::boolean}, // 18 hiding_message_info_enabled
    {"changeable_name", reader::boolean}, // 19 changeable_name
    {"allow_contacts_rename", reader::boolean}, // 20 allow_contacts_rename
    {"avatar_change_allowed", reader::boolean}, // 21 avatar_change_allowed
    {"ssl_verify", reader::boolean}, // 22 ssl_verify
    {"profile_sendrik_as_domain_url", reader::boolean}, // 23 profile_sendrik_as_domain_url
    {"gdpr_enabled", reader::boolean}, // 24 gdpr_enabled
    {"gdpr_before_login", reader::boolean}, // 25 gdpr_before_login
    {"has_nicknames", reader::boolean}, // 26 has_nicknames
    {"zstd_request_enabled", reader::boolean}, // 27 zstd_request_enabled
    {"zstd_response_enabled", reader::boolean}, // 28 zstd_response_enabled
    {"external_phone_attachment", reader::boolean}, // 29 external_phone_attachment
    {"external_url_config", reader::boolean}, // 30 external_url_config
    {"kappel_enabled", reader::boolean}, // 31 kappel_enabled
    {"sticker_suggests", reader::boolean}, // 32 sticker_suggests
    {"sticker_suggests_server", reader::boolean}, // 33 sticker_suggests_server
    {"smartreplies", reader::boolean}, // 34 smartreplies
    {"spell_check", reader::boolean}, // 35 spell_check
    {"favorites_message_onpremise", reader::boolean}, // 36 favorites_message_onpremise
    {"info_change_allowed", reader::boolean}, // 37 info_change_allowed
    {"call_link_v2_enabled", reader::boolean}, // 38 call_link_v2_enabled
    {"zms_call_by_link_enabled", reader::boolean}, // 39 zms_call_by_link_enabled
    {"zms_webinar_enabled", reader::boolean}, // 40 zms_webinar_enabled
    {"statuses_enabled", reader::boolean}, // 41 statuses_enabled
    {"global_contact_search_allowed", reader::boolean}, // 42 global_contact_search_allowed
    {"show_reactions", reader::boolean}, // 43 show_reactions
    {"open_zibbocom_link", reader::boolean}, // 44 open_zibbocom_link
    {"statistics", reader::boolean}, // 45 statistics
    {"call_room_info_enabled", reader::boolean}, // 46 call_room_info_enabled
    {"otp_login_open_vuzi_link", reader::boolean}, // 47 otp_login_open_vuzi_link
    {"dns_workaround_enabled", reader::boolean}, // 48 dns_workaround_enabled
    {"show_your_invites_to_group_enabled", reader::boolean}, // 49 show_your_invites_to_group_enabled
    {"group_invite_blacklist_enabled", reader::boolean}, // 50 group_invite_blacklist_enabled
    {"invite_by_sms", reader::boolean}, // 51 invite_by_sms
    {"show_sms_notify_setting", reader::boolean}, // 52 show_sms_notify_setting
    {"silent_message_delete", reader::boolean}, // 53 silent_message_delete
    {"remove_deleted_from_notifications", reader::boolean}, // 54 remove_deleted_from_notifications
    {"long_path_tooltip_enabled", reader::boolean}, // 55 long_path_tooltip_enabled
    {"custom_statuses_enabled", reader::boolean}, // 56 custom_statuses_enabled
    {"formatting_in_bubbles", reader::boolean}, // 57 formatting_in_bubbles
    {"formatting_in_input", reader::boolean}, // 58 formatting_in_input
    {"need_contacts_tab", reader::boolean}, // 59 need_contacts_tab
    {"need_vuzi_tab", reader::boolean}, // 60 need_vuzi_tab
    {"need_mention_description", reader::boolean}, // 61 need_mention_description
    {"threads_enabled", reader::boolean}, // 62 threads_enabled
    {"support_shared_federation_stickerpacks", reader::boolean}, // 63 support_shared_federation_stickerpacks
    {"url_ftp_protocols_allowed", reader::boolean}, // 64 url_ftp_protocols_allowed
    {"url_smb_protocol_allowed", reader::boolean}, // 65 url_smb_protocol_allowed
    {"draft_enabled", reader::boolean}, // 66 draft_enabled
    {"message_corner_menu", reader::boolean}, // 67 message_corner_menu
    {"task_creation_in_chat_enabled", reader::boolean}, // 68 task_creation_in_chat_enabled
    {"smartreply_suggests_feature_enabled", reader::boolean}, // 69 smartreply_suggests_feature_enabled
    {"smartreply_suggests_text", reader::boolean}, // 70 smartreply_suggests_text
    {"smartreply_suggests_stickers", reader::boolean}, // 71 smartreply_suggests_stickers
    {"smartreply_suggests_for_quotes", reader::boolean}, // 72 smartreply_suggests_for_quotes
    {"expanded_gallery", reader::boolean}, // 73 expanded_gallery
    {"restricted_files_enabled", reader::boolean}, // 74 restricted_files_enabled
    {"antivirus_check_enabled", reader::boolean}, // 75 antivirus_check_enabled
    {"antivirus_check_progress_visible", reader::boolean}, // 76 antivirus_check_progress_visible
    {"external_user_agreement", reader::boolean}, // 77 external_user_agreement
    {"user_agreement_enabled", reader::boolean}, // 78 user_agreement_enabled
    {"delete_account_enabled", reader::boolean}, // 79 delete_account_enabled
    {"delete_account_via_admin", reader::boolean}, // 80 delete_account_via_admin
    {"has_registry_about", reader::boolean}, // 81 has_registry_about
    {"calendar_self_auth", reader::boolean}, // 82 calendar_self_auth
    {"vuzi_self_auth", reader::boolean}, // 83 vuzi_self_auth
    {"cloud_self_auth", reader::boolean}, // 84 cloud_self_auth
    {"digital_assistant_search_positioning", reader::boolean}, // 85 digital_assistant_search_positioning
    {"leading_last_name", reader::boolean}, // 86 leading_last_name
    {"report_messages_enabled", reader::boolean}, // 87 report_messages_enabled
    {"about_extra_title", reader::boolean}, // 88 about_extra_title
    {"save_to_cloud_enabled", reader::boolean}, // 89 save_to_cloud_enabled
    {"livechat_deeplink_enabled", reader::boolean}, // 90 livechat_deeplink_enabled
    {"compose_email_from_profile_enabled", reader::boolean}, // 91 compose_email_from_profile_enabled
    {"create_calendar_event_from_profile_enabled", reader::boolean}, // 92 create_calendar_event_from_profile_enabled
    {"voip_network_quality_notification_enabled", reader::boolean}, // 93 voip_network_quality_notification_enabled
    {"voip_call_recording_enabled", reader::boolean}, // 94 voip_call_recording_enabled
    {"voip_blur_background_enabled", reader::boolean}, // 95 voip_blur_background_enabled
    {"voip_moderation_enabled", reader::boolean}, // 96 voip_moderation_enabled
    {"voip_webinar_mode_enabled", reader::boolean}, // 97 voip_webinar_mode_enabled
    {"voip_chats_enabled", reader::boolean}, // 98 voip_chats_enabled
    {"voip_preview_enabled", reader::boolean}, // 99 voip_preview_enabled
    {"default_call_start_confirmation_disabled", reader::boolean}, // 100 default_call_start_confirmation_disabled
    {"voip-noise-suppress-enabled", reader::boolean}, // 101 voip_noise_suppress_enabled
    {"abort_call_on_lock", reader::boolean}, // 102 abort_call_on_lock
    {"user_agreement_first", reader::boolean}, // 103 user_agreement_first
    {"force_use_external_config_preset_url", reader::boolean}, // 104 force_use_external_config_preset_url
    {"enable_as_vuzi_client", reader::boolean}, // 105 enable_as_vuzi_client
    {"temporary_mute", reader::boolean}, // 106 temporary_mute
    {"enable-user-state-subscribe", reader::boolean}, // 107 enable_user_state_subscribe
    {"mute_counter_split", reader::boolean}, // 108 mute_counter_split
    {"about_based_on", reader::boolean}, // 109 about_based_on
    {"login_by_oauth2_no_usersn", reader::boolean}, // 110 login_by_oauth2_no_usersn
    {"archive_enabled", reader::boolean}, // 111 archive_enabled
    {"plexa-enabled", reader::boolean}, // 112 plexa_enabled
    {"folders-enabled", reader::boolean}, // 113 folders_enabled
    {"scheduled_messages_enabled", reader::boolean}, // 114 scheduled_messages_enabled
    {"group_policy_enabled", reader::boolean}, // 115 group_policy_enabled
    {"gp-chat-creation-enabled", reader::boolean}, // 116 gp_chat_creation_enabled
    {"force_update_enabled", reader::boolean}, // 117 force_update_enabled
    {"pin-chats-enabled", reader::boolean}, // 118 pin_chats_enabled
    {"personal-messaging-pins-enabled", reader::boolean}, // 119 personal_messaging_pins_enabled
    {"message-send-api-enabled", reader::boolean}, // 120 message_send_api_enabled
    {"messenger-silent-enabled", reader::boolean}, // 121 messenger_silent_enabled
    {"custom-incoming-sounds-enabled", reader::boolean}, // 122 custom_incoming_sounds_enabled
    {"screenshots-allowed", reader::boolean}, // 123 screenshots_allowed
    {"dlp-enabled", reader::boolean}, // 124 dlp_enabled
    {"dlp-ui-statuses-v1-enabled", reader::boolean}, // 125 dlp_ui_statuses_v1_enabled
    {"dlp-ui-file-statuses-v1-enabled", reader::boolean}, // 126 dlp_ui_file_statuses_v1_enabled
    {"sticker-search-enabled", reader::boolean}, // 127 sticker_search_enabled
    {"message-link-creation-enabled", reader::boolean}, // 128 message_link_creation_enabled
    {"message-link-parsing-enabled", reader::boolean}, // 129 message_link_parsing_enabled
    {"vpn-detect", reader::boolean}, // 130 vpn_detect
    {"pin-required", reader::boolean}, // 131 pin_required
    {"silent-flow-force-logout", reader::boolean}, // 132 silent_flow_force_logout
    {"assign-chat-owner-rights-enabled", reader::boolean}, // 133 assign_chat_owner_rights_enabled
    {"multi-pins-enabled", reader::boolean}, // 134 multi_pins_enabled
    {"chat-members-notifications-managing-enabled", reader::boolean}, // 135 chat_members_notifications_managing_enabled
    {"deleted-file-placeholder-enabled", reader::boolean}, // 136 deleted_file_placeholder_enabled
    {"chat-owner-auto-reassign-enabled", reader::boolean}, // 137 chat_owner_auto_reassign_enabled
    {"smart-folders-enabled", reader::boolean}, // 138 smart_folders_enabled
    {"grouping-of-sent-media-enabled", reader::boolean}, // 139 grouping_of_sent_media_enabled
    {"video-messaging-enabled", reader::boolean}, // 140 video_messaging_enabled
    {"qr-login-enabled", reader::boolean}, // 141 qr_login_enabled
    {"ulo-calls-enabled", reader::boolean}, // 142 ulo_calls_enabled
    {"ulo-calls-ai-summary", reader::boolean}, // 143 ulo_calls_ai_summary
    {"ulo-calls-ai-summary-audio", reader::boolean}, // 144 ulo_calls_ai_summary_audio
    {"ulo-calls-ai-summary-video", reader::boolean}, // 145 ulo_calls_ai_summary_video
    {"messenger-fileviewer-enabled", reader::boolean}, // 146 messenger_fileviewer_enabled
    {"enable-logs-upload-requests", reader::boolean}, // 147 enable_logs_upload_requests
    {"message-about-info-enabled", reader::boolean}, // 148 message_about_info_enabled
}};

inline constexpr std::array<key_row, 7> translation_keys = {{
    {"installer_title_win", reader::text}, // 0
    {"installer_failed_win", reader::text}, // 1
    {"installer_welcome_win", reader::text}, // 2
    {"app_title", reader::text}, // 3
    {"gdpr_welcome", reader::text}, // 4
    {"gdpr_button", reader::text}, // 5
    {"feedback_title", reader::text}, // 6
}};
} // namespace config::detail
