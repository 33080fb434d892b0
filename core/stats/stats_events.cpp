#include "core/stats/stats_events.h"

#include <array>

namespace core
{
    namespace
    {
        // The names of the statistics events, by the number the GUI and the core share.
        constexpr std::array<std::string_view, 120> event_names = {
            "app_crashed", // 0
            "app_session_started", // 1
            "app_update", // 2
            "system_usage", // 3
            "ulogostproxy_start_failed", // 4
            "ulogostproxy_stopped", // 5
            "messages_from_created_to_sent", // 6
            "messages_from_created_to_delivered", // 7
            "custom_incoming_sound_changed", // 8
            "miniapp_engage", // 9
            "miniapp_click", // 10
            "miniapp_launched", // 11
            "miniapp_load_try", // 12
            "miniapp_load", // 13
            "miniapp_loadingComplete_false", // 14
            "miniapp_loadingComplete_timeout", // 15
            "miniapp_web_redirect_fail", // 16
            "miniapp_getauth_command", // 17
            "render_process_termination", // 18
            "reload_after_crash_count_exceeded", // 19
            "logout", // 20
            "owner_want_to_leave_from_chat", // 21
            "owner_leaved_from_chat", // 22
            "owner_declined_leaving_from_chat", // 23
            "owner_gave_his_rights", // 24
            "folders_create_from_button_messenger", // 25
            "folders_create_from_folder_all", // 26
            "folders_create_from_recent", // 27
            "folders_create_from_settings", // 28
            "read_all_in_folder", // 29
            "open_folder_tab", // 30
            "create_folder", // 31
            "remove_folder", // 32
            "open_archive", // 33
            "open_favorites", // 34
            "open_threads_flow", // 35
            "cm_copy_msg_link_click", // 36
            "cm_reply_click", // 37
            "cm_forward_click", // 38
            "cm_favourite_click", // 39
            "cm_threadclick", // 40
            "system_messages_admin_only_disabled", // 41
            "calls_click_join_by_link", // 42
            "calls_active_call_alert_view_appeared", // 43
            "calls_lobby_view_appeared", // 44
            "calls_button_click_start_outgoing", // 45
            "calls_start_can_call", // 46
            "calls_start_outgoing", // 47
            "calls_waiting_room_view_appeared", // 48
            "calls_callview_appeared", // 49
            "calls_on_incoming_call", // 50
            "calls_on_incoming_call_view_appeared", // 51
            "calls_state_calling", // 52
            "calls_on_incoming_call_action", // 53
            "calls_state_accepted", // 54
            "calls_state_connecting", // 55
            "calls_state_connected", // 56
            "calls_on_click_hangup", // 57
            "calls_sdk_on_call_terminated", // 58
            "calls_enable_service", // 59
            "calls_process_started", // 60
            "calls_process_fatal_error", // 61
            "calls_process_connected", // 62
            "transcription_start_clicked", // 63
            "transcription_start_success", // 64
            "transcription_start_failed", // 65
            "transcription_start_latency", // 66
            "transcription_sdk_record_started", // 67
            "transcription_status_displayed", // 68
            "transcription_status_display_latency", // 69
            "app_start_settings", // 70
            "vpn_usage_notification", // 71
            "pincode_screen", // 72
            "pincode_screen_entered", // 73
            "auth_qr_generated", // 74
            "auth_qr_show", // 75
            "auth_qr_confirm", // 76
            "auth_email_input", // 77
            "auth_login_try", // 78
            "auth_login_result", // 79
            "auth_onetime_password_input", // 80
            "notification_vuzi_show", // 81
            "notification_vuzi_click", // 82
            "wrong_fetch_aimsid", // 83
            "smart_folders_onboarding_shown", // 84
            "smart_folders_onboarding_closed", // 85
            "reaction_add", // 86
            "message_thread_button_click", // 87
            "reaction_picker_open", // 88
            "reaction_protocol_view", // 89
            "reaction_config_change", // 90
            "reaction_remove", // 91
            "reaction_settings_onboarding_shown", // 92
            "reaction_settings_onboarding_closed", // 93
            "message_cm_open", // 94
            "snackbar_update_ready_show", // 95
            "snackbar_update_ready_action", // 96
            "snackbar_update_ready_close", // 97
            "open_chat", // 98
            "message_sent_client", // 99
            "message_about_panel_open", // 100
            "message_about_entrance_point", // 101
            "message_about_settings_edit", // 102
            "message_about_csv_export", // 103
            "gallery_widget_on_different_screen", // 104
            "archive_chat", // 105
            "unarchive_chat", // 106
            "mute_chat", // 107
            "unmute_chat", // 108
            "calendar_event_show", // 109
            "calendar_event_click", // 110
            "calendar_event_toggle", // 111
            "calendar_event_select_folder", // 112
            "app_launch", // 113
            "logs_upload_request_received", // 114
            "logs_upl_received", // 115
            "logs_upload_request_completed", // 116
            "logs_upl_completed", // 117
            "logs_upload_request_failed", // 118
            "logs_upl_fail", // 119
        };
    }

    std::string_view stats_event_name(int32_t event)
    {
        if (event < 0 || static_cast<size_t>(event) >= event_names.size())
            return {};
        return event_names[static_cast<size_t>(event)];
    }
}
