#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include <QString>

#include "core/collection_helper.h"
#include "core/im_login.h"
#include "core/login_info.h"

namespace core
{
    namespace wim
    {
        class im;
    }

    // The registry of the GUI's request names, the session engines (the first is the current one)
    // and the saved accounts of "ims.stg".
    class im_container : public std::enable_shared_from_this<im_container>
    {
    public:
        using im_factory = std::function<std::shared_ptr<wim::im>(const im_login_id&)>;

        // `settings_folder` holds "ims.stg"; `make_im` makes a session engine for an account.
        explicit im_container(const QString& settings_folder, im_factory make_im = {});
        virtual ~im_container();

        void dispatch(std::string_view message, int64_t seq, coll_helper& params);

        bool create_ims();
        void connect_ims();
        std::shared_ptr<wim::im> get_im() const;
        bool has_valid_login() const;
        QString get_login() const;
        QString get_first_login() const;
        bool update_login(im_login_id& login);
        bool has_account(const QString& login) const { return logins_->contains(login); }
        void save_ims();
        void download_file(int32_t priority, const QString& file_url, const QString& destination, const QString& download_id, bool force,
                           std::function<void(bool)> completion);
        void forceLogout(bool is_auth_error, bool end_session);

    private:
        using handler = void (im_container::*)(int64_t, coll_helper&);

        void register_handlers();
        void register_signin_handlers();
        void register_dialog_handlers();
        void register_theme_handlers();
        void register_avatar_handlers();
        void register_contact_handlers();
        void register_profile_handlers();
        void register_sticker_handlers();
        void register_settings_handlers();
        void logout_locally(bool is_auth_error);

        // Sign-in and session.
        struct signin_continuation
        {
            int64_t seq = 0;
            bool user_agreement_accepted = false;
            bool gdpr_accepted = false;
            login_info info;
        };
        // Replaces the engine list by a fresh engine for a new sign-in and returns it.
        std::shared_ptr<wim::im> make_signin_engine();
        void login_with_lookup(int64_t seq, coll_helper& params, login_info info, bool from_browser);
        void on_external_config_lookup(const signin_continuation& signin, bool from_browser, int32_t error, const QString& url);
        void login_after_config(const signin_continuation& signin, bool from_browser);
        void sign_in_now(int64_t seq, const login_info& info);
        void on_login_by_password(int64_t seq, coll_helper& params);
        void on_login_via_browser(int64_t seq, coll_helper& params);
        void on_login_by_token(int64_t seq, coll_helper& params);
        void on_login_get_sms_code(int64_t seq, coll_helper& params);
        void on_login_by_phone(int64_t seq, coll_helper& params);
        void on_phoneinfo(int64_t seq, coll_helper& params);
        void on_get_code_by_phone_call(int64_t seq, coll_helper& params);
        void on_auth_qr_master_init(int64_t seq, coll_helper& params);
        void on_auth_qr_master_poll(int64_t seq, coll_helper& params);
        void on_auth_qr_master_allow(int64_t seq, coll_helper& params);
        void on_auth_qr_master_deny(int64_t seq, coll_helper& params);
        void on_has_superapp_access_token(int64_t seq, coll_helper& params);
        void on_logout(int64_t seq, coll_helper& params);
        void on_plexa_providers(int64_t seq, coll_helper& params);
        void on_plexa_auth_callback(int64_t seq, coll_helper& params);
        void on_plexa_provider_edit_callback(int64_t seq, coll_helper& params);
        void on_get_silent_token(int64_t seq, coll_helper& params);
        void on_get_sessions(int64_t seq, coll_helper& params);
        void on_reset_session(int64_t seq, coll_helper& params);
        void on_restart_session(int64_t seq, coll_helper& params);
        void on_connection_reset(int64_t seq, coll_helper& params);
        void on_set_local_pin(int64_t seq, coll_helper& params);
        void on_local_pin_entered(int64_t seq, coll_helper& params);
        void on_kappel_update(int64_t seq, coll_helper& params);
        void on_external_config_update(int64_t seq, coll_helper& params);
        void on_remove_kappel_storage(int64_t seq, coll_helper& params);
        void on_get_tovu_key(int64_t seq, coll_helper& params);
        void on_send_notify_sms(int64_t seq, coll_helper& params);

        // Dialog states, search and suggestions.
        void on_add_opened_dialog(int64_t seq, coll_helper& params);
        void on_remove_opened_dialog(int64_t seq, coll_helper& params);
        void on_hide_chat(int64_t seq, coll_helper& params);
        void on_hide_dlg_states(int64_t seq, coll_helper& params);
        void on_mute_chat(int64_t seq, coll_helper& params);
        void on_set_attention_attribute(int64_t seq, coll_helper& params);
        void on_close_stranger(int64_t seq, coll_helper& params);
        void on_add_search_pattern(int64_t seq, coll_helper& params);
        void on_remove_search_pattern(int64_t seq, coll_helper& params);
        void on_search_dialogs_local(int64_t seq, coll_helper& params);
        void on_search_dialogs_local_end(int64_t seq, coll_helper& params);
        void on_search_dialogs_server(int64_t seq, coll_helper& params);
        void on_search_user_tags(int64_t seq, coll_helper& params);
        void on_get_mentions_suggests(int64_t seq, coll_helper& params);
        void on_get_mentions_suggests_local(int64_t seq, coll_helper& params);
        void on_get_smartreplies(int64_t seq, coll_helper& params);
        void on_load_smartreply_suggests(int64_t seq, coll_helper& params);
        void on_clear_smartreply_suggests(int64_t seq, coll_helper& params);

        // Contacts, users and subscriptions.
        void on_add_contact(int64_t seq, coll_helper& params);
        void on_remove_contact(int64_t seq, coll_helper& params);
        void on_rename_contact(int64_t seq, coll_helper& params);
        void on_ignore_contact(int64_t seq, coll_helper& params);
        void on_get_ignore_list(int64_t seq, coll_helper& params);
        void on_mute_contacts(int64_t seq, coll_helper& params);
        void on_contacts_counter(int64_t seq, coll_helper& params);
        void on_search_contacts_local(int64_t seq, coll_helper& params);
        void on_search_contacts_server(int64_t seq, coll_helper& params);
        void on_report_contact(int64_t seq, coll_helper& params);
        void on_get_id_info(int64_t seq, coll_helper& params);
        void on_get_id_info_batch(int64_t seq, coll_helper& params);
        void on_get_user_info(int64_t seq, coll_helper& params);
        void on_get_user_pbx_info(int64_t seq, coll_helper& params);
        void on_subscribe_status(int64_t seq, coll_helper& params);
        void on_unsubscribe_status(int64_t seq, coll_helper& params);
        void on_subscribe_user_state(int64_t seq, coll_helper& params);
        void on_unsubscribe_user_state(int64_t seq, coll_helper& params);
        void on_subscribe_call_room_info(int64_t seq, coll_helper& params);
        void on_unsubscribe_call_room_info(int64_t seq, coll_helper& params);
        void on_subscribe_mails_counter(int64_t seq, coll_helper& params);
        void on_unsubscribe_mails_counter(int64_t seq, coll_helper& params);
        void on_subscribe_mini_apps_settings(int64_t seq, coll_helper& params);
        void on_unsubscribe_mini_apps_settings(int64_t seq, coll_helper& params);
        void on_subscribe_gp_chat_creation(int64_t seq, coll_helper& params);
        void on_unsubscribe_gp_chat_creation(int64_t seq, coll_helper& params);
        void on_get_tasks_miniapp_aimsid(int64_t seq, coll_helper& params);

        // Messages and history.
        void on_send_message(int64_t seq, coll_helper& params);
        void on_update_message(int64_t seq, coll_helper& params);
        void on_message_typing(int64_t seq, coll_helper& params);
        void on_get_archive_messages(int64_t seq, coll_helper& params);
        void on_get_archive_messages_buddies(int64_t seq, coll_helper& params);
        void on_get_archive_mentions(int64_t seq, coll_helper& params);
        void on_delete_archive_messages(int64_t seq, coll_helper& params);
        void on_delete_archive_all_messages(int64_t seq, coll_helper& params);
        void on_delete_archive_messages_from(int64_t seq, coll_helper& params);
        void on_make_archive_holes(int64_t seq, coll_helper& params);
        void on_accept_gdpr_agreement(int64_t seq, coll_helper& params);
        void on_disable_local_pin(int64_t seq, coll_helper& params);
        void on_raise_download_priority(int64_t seq, coll_helper& params);
        void on_set_last_read(int64_t seq, coll_helper& params);
        void on_ui_activity(int64_t seq, coll_helper& params);
        void on_set_last_read_mention(int64_t seq, coll_helper& params);
        void on_set_last_read_partial(int64_t seq, coll_helper& params);
        void on_archive_log_model(int64_t seq, coll_helper& params);
        void on_get_message_context(int64_t seq, coll_helper& params);
        void on_get_unreads(int64_t seq, coll_helper& params);
        void on_get_draft(int64_t seq, coll_helper& params);
        void on_set_draft(int64_t seq, coll_helper& params);
        void on_scheduled_messages_get(int64_t seq, coll_helper& params);
        void on_scheduled_messages_flush(int64_t seq, coll_helper& params);
        void on_scheduled_messages_cancel(int64_t seq, coll_helper& params);
        void on_message_status(int64_t seq, coll_helper& params);
        void on_message_readers(int64_t seq, coll_helper& params);
        void on_message_csv_read_report(int64_t seq, coll_helper& params);
        void on_pin_chat_message(int64_t seq, coll_helper& params);
        void on_report_message(int64_t seq, coll_helper& params);
        void on_speech_to_text(int64_t seq, coll_helper& params);
        void on_get_theme_wallpaper(int64_t seq, coll_helper& params);
        void on_get_theme_wallpaper_preview(int64_t seq, coll_helper& params);
        void on_set_user_wallpaper(int64_t seq, coll_helper& params);
        void on_remove_user_wallpaper(int64_t seq, coll_helper& params);
        void on_get_stickers_meta(int64_t seq, coll_helper& params);
        void on_get_sticker(int64_t seq, coll_helper& params);
        void on_cancel_sticker_download(int64_t seq, coll_helper& params);
        void on_get_fs_stickers_by_ids(int64_t seq, coll_helper& params);
        void on_get_stickers_pack_info(int64_t seq, coll_helper& params);
        void on_add_stickers_pack(int64_t seq, coll_helper& params);
        void on_remove_stickers_pack(int64_t seq, coll_helper& params);
        void on_get_stickers_store(int64_t seq, coll_helper& params);
        void on_search_stickers_store(int64_t seq, coll_helper& params);
        void on_get_set_icon_big(int64_t seq, coll_helper& params);
        void on_clean_set_icon_big(int64_t seq, coll_helper& params);
        void on_set_sticker_order(int64_t seq, coll_helper& params);
        void on_get_sticker_suggests(int64_t seq, coll_helper& params);
        void on_get_emoji(int64_t seq, coll_helper& params);
        void on_check_themes_meta_updates(int64_t seq, coll_helper& params);
        void on_report_sticker(int64_t seq, coll_helper& params);
        void on_report_stickerpack(int64_t seq, coll_helper& params);

        // Avatars.
        void on_get_avatar(int64_t seq, coll_helper& params);
        void on_show_avatar(int64_t seq, coll_helper& params);
        void on_remove_avatars(int64_t seq, coll_helper& params);
        void on_clear_avatars(int64_t seq, coll_helper& params);
        // Last seen, profile, status, nickname, privacy and common chats.
        void on_get_user_last_seen(int64_t seq, coll_helper& params);
        void on_get_privacy_settings(int64_t seq, coll_helper& params);
        void on_set_privacy_settings(int64_t seq, coll_helper& params);
        void on_update_profile(int64_t seq, coll_helper& params);
        void on_set_status(int64_t seq, coll_helper& params);
        void on_nickname_check(int64_t seq, coll_helper& params);
        void on_group_nickname_check(int64_t seq, coll_helper& params);
        void on_get_common_chats(int64_t seq, coll_helper& params);
        void on_suggest_group_nick(int64_t seq, coll_helper& params);
        void on_get_ram_usage(int64_t seq, coll_helper& params);
        void on_get_miniapp(int64_t seq, coll_helper& params);

        // Local settings and usage statistics.
        void on_set_locale(int64_t seq, coll_helper& params);
        void on_set_user_proxy_settings(int64_t seq, coll_helper& params);
        void on_messenger_state(int64_t seq, coll_helper& params);
        void on_update_recents_avatars_size(int64_t seq, coll_helper& params);
        void on_stats_event(int64_t seq, coll_helper& params);
        void on_stats_alert(int64_t seq, coll_helper& params);
        void on_get_content_cache_path(int64_t seq, coll_helper& params);
        void on_remove_content_cache(int64_t seq, coll_helper& params);
        void on_set_avatar(int64_t seq, coll_helper& params);

        std::unordered_map<std::string, handler> messages_map_;
        std::unique_ptr<im_login_list> logins_;
        std::list<std::shared_ptr<wim::im>> ims_;
        im_factory make_im_;
    };
}
