#pragma once

#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

// The product configuration: URLs, feature switches, typed values and texts of the product the
// client is built as, read once from the built-in JSON text into tables indexed by enumerators.
// Each enumerator is named after its key in that text ("-" and "." become "_").
namespace config
{
enum class urls : std::int32_t
{
    base = 0,
    base_binary = 1,
    files_parser_url = 2,
    profile = 3,
    profile_sendrik = 4,
    auth_postrel = 5,
    oauth_url = 6,
    token_url = 7,
    redirect_uri = 8,
    r_postrel = 9,
    win_postrel = 10,
    read_msg = 11,
    stickerpack_share = 12,
    sticker_store_host = 13,
    update_win_beta = 14,
    update_win_release = 15,
    update_mac_beta = 16,
    update_mac_release = 17,
    update_linux_beta = 18,
    update_linux_release = 19,
    kappel = 20,
    stat_base = 21,
    feedback = 22,
    legal_terms = 23,
    legal_licence_agreement = 24,
    legal_privacy_policy = 25,
    installer_help = 26,
    data_visibility = 27,
    password_recovery = 28,
    zstd_request_dict = 29,
    zstd_response_dict = 30,
    attach_phone_url = 31,
    update_app_url = 32,
    zms_room = 33,
    calls = 34,
    dns_cache = 35,
    privacy_policy_url = 36,
    terms_of_use_url = 37,
    restriction = 38,
    processing_of_personal_data = 39,
    delete_account_url = 40,
    delete_account_url_email = 41,
    updates_custom_landing_url = 42,
    updates_landing_url = 43,
};

enum class features : std::int32_t
{
    feedback_selected = 0,
    ptt_recognition = 1,
    snippet_in_chat = 2,
    add_contact = 3,
    remove_contact = 4,
    force_avatar_update = 5,
    show_data_visibility_link = 6,
    contact_us_via_vuzi_default = 7,
    searchable_recents_placeholder = 8,
    phone_allowed = 9,
    show_attach_phone_number_popup = 10,
    attach_phone_number_popup_modal = 11,
    login_by_vuzi_default = 12,
    login_by_oauth2_allowed = 13,
    forgot_password = 14,
    explained_forgot_password = 15,
    stranger_contacts = 16,
    hiding_message_text_enabled = 17,
    hiding_message_info_enabled = 18,
    changeable_name = 19,
    allow_contacts_rename = 20,
    avatar_change_allowed = 21,
    ssl_verify = 22,
    profile_sendrik_as_domain_url = 23,
    gdpr_enabled = 24,
    gdpr_before_login = 25,
    has_nicknames = 26,
    zstd_request_enabled = 27,
    zstd_response_enabled = 28,
    external_phone_attachment = 29,
    external_url_config = 30,
    kappel_enabled = 31,
    sticker_suggests = 32,
    sticker_suggests_server = 33,
    smartreplies = 34,
    spell_check = 35,
    favorites_message_onpremise = 36,
    info_change_allowed = 37,
    call_link_v2_enabled = 38,
    zms_call_by_link_enabled = 39,
    zms_webinar_enabled = 40,
    statuses_enabled = 41,
    global_contact_search_allowed = 42,
    show_reactions = 43,
    open_zibbocom_link = 44,
    statistics = 45,
    call_room_info_enabled = 46,
    otp_login_open_vuzi_link = 47,
    dns_workaround_enabled = 48,
    show_your_invites_to_group_enabled = 49,
    group_invite_blacklist_enabled = 50,
    invite_by_sms = 51,
    show_sms_notify_setting = 52,
    silent_message_delete = 53,
    remove_deleted_from_notifications = 54,
    long_path_tooltip_enabled = 55,
    custom_statuses_enabled = 56,
    formatting_in_bubbles = 57,
    formatting_in_input = 58,
    need_contacts_tab = 59,
    need_vuzi_tab = 60,
    need_mention_description = 61,
    threads_enabled = 62,
    support_shared_federation_stickerpacks = 63,
    url_ftp_protocols_allowed = 64,
    url_smb_protocol_allowed = 65,
    draft_enabled = 66,
    message_corner_menu = 67,
    task_creation_in_chat_enabled = 68,
    smartreply_suggests_feature_enabled = 69,
    smartreply_suggests_text = 70,
    smartreply_suggests_stickers = 71,
    smartreply_suggests_for_quotes = 72,
    expanded_gallery = 73,
    restricted_files_enabled = 74,
    antivirus_check_enabled = 75,
    antivirus_check_progress_visible = 76,
    external_user_agreement = 77,
    user_agreement_enabled = 78,
    delete_account_enabled = 79,
    delete_account_via_admin = 80,
    has_registry_about = 81,
    calendar_self_auth = 82,
    vuzi_self_auth = 83,
    cloud_self_auth = 84,
    digital_assistant_search_positioning = 85,
    leading_last_name = 86,
    report_messages_enabled = 87,
    about_extra_title = 88,
    save_to_cloud_enabled = 89,
    livechat_deeplink_enabled = 90,
    compose_email_from_profile_enabled = 91,
    create_calendar_event_from_profile_enabled = 92,
    voip_network_quality_notification_enabled = 93,
    voip_call_recording_enabled = 94,
    voip_blur_background_enabled = 95,
    voip_moderation_enabled = 96,
    voip_webinar_mode_enabled = 97,
    voip_chats_enabled = 98,
    voip_preview_enabled = 99,
    default_call_start_confirmation_disabled = 100,
    voip_noise_suppress_enabled = 101,
    abort_call_on_lock = 102,
    user_agreement_first = 103,
    force_use_external_config_preset_url = 104,
    enable_as_vuzi_client = 105,
    temporary_mute = 106,
    enable_user_state_subscribe = 107,
    mute_counter_split = 108,
    about_based_on = 109,
    login_by_oauth2_no_usersn = 110,
    archive_enabled = 111,
    plexa_enabled = 112,
    folders_enabled = 113,
    scheduled_messages_enabled = 114,
    group_policy_enabled = 115,
    gp_chat_creation_enabled = 116,
    force_update_enabled = 117,
    pin_chats_enabled = 118,
    personal_messaging_pins_enabled = 119,
    message_send_api_enabled = 120,
    messenger_silent_enabled = 121,
    custom_incoming_sounds_enabled = 122,
    screenshots_allowed = 123,
    dlp_enabled = 124,
    dlp_ui_statuses_v1_enabled = 125,
    dlp_ui_file_statuses_v1_enabled = 126,
    sticker_search_enabled = 127,
    message_link_creation_enabled = 128,
    message_link_parsing_enabled = 129,
    vpn_detect = 130,
    pin_required = 131,
    silent_flow_force_logout = 132,
    assign_chat_owner_rights_enabled = 133,
    multi_pins_enabled = 134,
    chat_members_notifications_managing_enabled = 135,
    deleted_file_placeholder_enabled = 136,
    chat_owner_auto_reassign_enabled = 137,
    smart_folders_enabled = 138,
    grouping_of_sent_media_enabled = 139,
    video_messaging_enabled = 140,
    qr_login_enabled = 141,
    ulo_calls_enabled = 142,
    ulo_calls_ai_summary = 143,
    ulo_calls_ai_summary_audio = 144,
    ulo_calls_ai_summary_video = 145,
    messenger_fileviewer_enabled = 146,
    enable_logs_upload_requests = 147,
    message_about_info_enabled = 148,
};

enum class values : std::int32_t
{
    product_path = 0,
    app_name_win = 1,
    app_name_mac = 2,
    app_name_linux = 3,
    user_agent_app_name = 4,
    client_b64 = 5,
    client_id = 6,
    client_zendi = 7,
    product_name = 8,
    product_name_short = 9,
    product_name_full = 10,
    main_instance_mutex = 11,
    main_instance_mutex_win = 12,
    crossprocess_pipe = 13,
    register_url_scheme_csv = 14,
    register_file_associations_csv = 15,
    installer_shortcut_win = 16,
    installer_menu_folder_win = 17,
    installer_product_exe_win = 18,
    installer_exe_win = 19,
    installer_hkey_class_win = 20,
    installer_main_instance_mutex_win = 21,
    company_name = 22,
    app_user_model_win = 23,
    feedback_version_id = 24,
    feedback_platform_id = 25,
    feedback_aimid_id = 26,
    feedback_selected_id = 27,
    dev_id_win = 28,
    dev_id_mac = 29,
    dev_id_linux = 30,
    additional_fs_parser_urls_csv = 31,
    uins_for_send_log_csv = 32,
    zstd_compression_level = 33,
    server_search_messages_min_symbols = 34,
    server_search_contacts_min_symbols = 35,
    voip_call_user_limit = 36,
    voip_video_user_limit = 37,
    voip_big_conference_boundary = 38,
    maximum_history_file_size = 39,
    external_config_preset_url = 40,
    client_api_version = 41,
    api_version = 42,
    server_mention_timeout = 43,
    support_uin = 44,
    kelvo_app_id = 45,
    status_banner_emoji_csv = 46,
    draft_timeout = 47,
    draft_max_len = 48,
    smartreply_suggests_click_hide_timeout = 49,
    smartreply_suggests_msgid_cache_size = 50,
    base_retry_interval_sec = 51,
    bots_commands_disabled = 52,
    desktop_leftbar = 53,
    desktop_default = 54,
    service_apps_config = 55,
    custom_miniapps = 56,
    wim_parallel_packets_count = 57,
    digital_assistant_bot_aimid = 58,
    additional_theme = 59,
    max_delete_files = 60,
    delete_files_older_sec = 61,
    cleanup_period_sec = 62,
    miniapp_storage_key_max_size = 63,
    miniapp_storage_value_max_size = 64,
    avatar_update_interval_sec = 65,
    voip_api_version = 66,
    voip_config = 67,
    temporary_mute_max_duration = 68,
    lastseen_subscription_lifetime_sec = 69,
    app_download_path = 70,
    custom_folders_limit = 71,
    folders_refresh_timeout_secs = 72,
    token_refresh_period = 73,
    min_supported_version = 74,
    update_version = 75,
    miniapp_timeout_load = 76,
    csat_surveys_web_view_url = 77,
    message_link_sharing_version = 78,
    gost_hosts_regexes = 79,
    message_link_creation_url = 80,
    message_link_parsing_urls = 81,
    outgoing_message_max_length = 82,
    feedback_text = 83,
    reactions = 84,
    default_reactions_initial_set = 85,
    max_grouped_files_per_message = 86,
    max_display_snackbar = 87,
    message_edit_time_limit = 88,
    message_delete_time_limit = 89,
    desktop_fetch_extra_timeout_secs = 90,
    message_reactions = 91,
    msi_upgrade_guid = 92,
    ulo_calls_create_link = 93,
    messenger_fileviewer_config = 94,
};

enum class translations : std::int32_t
{
    installer_title_win = 0,
    installer_failed_win = 1,
    installer_welcome_win = 2,
    app_title = 3,
    gdpr_welcome = 4,
    gdpr_button = 5,
    feedback_title = 6,
};

inline constexpr std::size_t urls_count = 44;
inline constexpr std::size_t features_count = 149;
inline constexpr std::size_t values_count = 95;
inline constexpr std::size_t translations_count = 7;

// A 64-bit integer, a double or a text; the built-in text and the overrides produce integers and texts.
using value_type = std::variant<std::int64_t, double, QString>;

// Overrides of single features and values installed by the host configuration; the first entry
// for an enumerator counts. Never modified once installed.
struct external_configuration
{
    std::vector<std::pair<config::features, bool>> features;
    std::vector<std::pair<config::values, value_type>> values;
};

class configuration
{
public:
    // Reads the tables from a JSON text; whatever the text lacks keeps its default
    // (an empty text, false, integer 0).
    configuration(std::string_view json, bool is_debug);
    ~configuration();

    configuration(const configuration&) = delete;
    configuration& operator=(const configuration&) = delete;

    bool is_on(features f) const;
    value_type value(values v) const;
    // The effective value's text, empty when it holds no text.
    QString string(values v) const;
    std::string get_std_string(values v) const;
    QString url(urls u) const;
    QString translation(translations t) const;

    bool is_external(features f) const;
    bool is_external(values v) const;

    void set_external_configuration(std::shared_ptr<const external_configuration> overrides, bool flag);
    void reset_external_configuration();

    bool is_debug() const;
    bool external_flag() const;
    bool is_develop() const;

private:
    std::shared_ptr<const external_configuration> overrides() const;
    bool overrides_enabled() const;

    struct url_entry
    {
        urls key;
        QString text;
    };
    struct feature_entry
    {
        features key;
        bool on;
    };
    struct value_entry
    {
        values key;
        value_type value;
    };
    struct translation_entry
    {
        translations key;
        QString text;
    };

    std::array<url_entry, urls_count> urls_;
    std::array<feature_entry, features_count> features_;
    std::array<value_entry, values_count> values_;
    std::array<translation_entry, translations_count> translations_;

    mutable std::atomic<std::uint32_t> override_lock_{0};
    std::shared_ptr<const external_configuration> overrides_;
    bool is_debug_;
    std::atomic<bool> external_flag_{false};
};

// The process's configuration, built from the built-in text on the first call. The first call
// must come from the program start before other threads run.
const configuration& get();
// Destroys the configuration at the end of the run.
void reset();

bool is_external(features f);
bool is_external(values v);
void set_external_configuration(std::shared_ptr<const external_configuration> overrides, bool flag);
void reset_external_configuration();

// The built-in JSON text.
std::string_view builtin_text();
} // namespace config
