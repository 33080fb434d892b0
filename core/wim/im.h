#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <QString>

#include <set>
#include <string_view>
#include <tuple>

#include "core/archive/delete_message_info.h"
#include "core/archive/storage.h"
#include "core/auto_callback.h"
#include "core/collection_helper.h"
#include "core/wim/friendly_container.h"
#include "core/im_login.h"
#include "core/login_info.h"
#include "core/smartreply/smartreply_types.h"
#include "core/tools/filesharing_id.h"
#include "core/voip/voip_proto.h"

namespace core
{
    class async_executer;
    struct async_task_handlers;

    namespace archive
    {
        class face;
        class dlg_state;
        class history_message;
        class not_sent_message;
        class message_header;
        struct dlg_state_changes;
        struct gallery_state;
        struct scheduled_state;
        struct thread_update;
    }

    namespace tasks
    {
        class task_data;
    }

    namespace tools
    {
        class auto_scope_impl;
    }

    enum class typing_status : int32_t
    {
    };

    // How far a read mark goes: everything, or the messages with the mentions left unread.
    enum class message_read_mode : int32_t
    {
        read_all = 0,
        read_text = 1,
    };

    enum class is_updated_messages : int32_t
    {
        no = 0,
        yes = 1,
    };
}

namespace core::themes
{
    class wallpaper_loader;
}

namespace core::stickers
{
    class face;
    struct download_task;
    enum class sticker_size : int32_t;
}

namespace core::tools
{
    class binary_stream;
}

namespace core::wim
{
    class async_loader;
    class avatar_loader;
    class fetch_event_list;
    struct local_contacts_search_params;
    namespace subscriptions
    {
        class subscription_base;
        class manager;
    }
    struct sent_message_reply;
    class wim_packet;
    class wim_send_thread;
    class auth_parameters;
    class fetch_parameters;
    class start_session;
    class fetch;
    struct wim_packet_params;
    class fetch_event_dlg_state;
    class fetch_event_mention_me;
    class fetch_event_chat_heads;
    class fetch_event_gallery_notify;
    class fetch_event_poll_update;
    class fetch_event_async_response;
    class fetch_event_appsdata;
    class fetch_event_my_info;
    class fetch_event_presence;
    class fetch_event_status;
    class fetch_event_user_state;
    class fetch_event_trust_status;
    class fetch_event_buddy_list;
    class fetch_event_diff;
    class fetch_event_user_added_to_buddy_list;
    class fetch_event_archived_chats;
    class contactlist;
    struct chat_heads;
    class my_info_cache;
    class privacy_settings;
    class send_message;
    class get_history;
    struct get_history_params;
    struct set_dlg_state_params;
    class end_session;

    // The per-account session engine. The message registry calls these operations on the core
    // main thread; their work with the server, the archive and the GUI is the session's own.
    class im : public std::enable_shared_from_this<im>
    {
    public:
        using end_session_completion = std::function<void()>;
        using download_completion = std::function<void(bool)>;

        // Waits of the engine's own; tests shorten them, the product keeps these values.
        struct timings
        {
            // After a "too fast" answer, the parked requests go again this much later.
            std::chrono::milliseconds too_fast_resume{ 10000 };
            // The next poll after a failed one.
            std::chrono::milliseconds poll_retry{ 5000 };
            // The poll retry while the messenger is switched off.
            std::chrono::milliseconds messenger_off_retry{ 1000 };
        };

        // The session id every request checks: a request made under an older id is stopped.
        struct stop_objects
        {
            std::mutex active_session_mutex;
            uint64_t active_session_id = 0;

            struct wait_object
            {
                std::mutex mutex;
                std::condition_variable condition;
                bool stopped = false;
            };
            wait_object fetch_wait;
            wait_object session_wait;
        };

        explicit im(const im_login_id& login);
        virtual ~im();

        const im_login_id& get_login_id() const { return login_; }
        void set_timings(const timings& values) { timings_ = values; }

        // The account folder: the product data folder and the account number, four digits.
        QString get_account_folder() const;
        QString get_im_data_path() const { return get_account_folder(); }
        // The content loader's folder: the account folder and "content.cache".
        QString get_content_cache_path() const;

        // Values of the account copied into every request.
        wim_packet_params make_wim_params() const;
        const auth_parameters& get_auth_parameters() const { return *auth_params_; }
        const fetch_parameters& get_fetch_parameters() const { return *fetch_params_; }
        QString get_aimsid() const;
        bool is_session_started() const { return session_started_; }

        // Sign-in, session start and end.
        virtual void login(int64_t seq, const login_info& info);
        virtual void login_by_token(int64_t seq, const QString& token);
        virtual void start_session(const QString& reason, bool is_login, const QString& silent_token = {});
        virtual void start_session_internal(const QString& reason, bool is_login);
        void refresh_access_token(int32_t token_kind, bool restart_session, bool first_poll, std::shared_ptr<wim_packet> request = {});
        virtual void handle_protocol_error(const std::shared_ptr<wim_packet>& request, int32_t error);
        // Opens the stored account: reads the authorisation record and resumes the session, or
        // ends the account when nothing usable is stored.
        void load_auth_and_fetch_parameters();

        // Sends again everything that waited for the network, after the resume steps that
        // the engine's other work registered, in registration order.
        void resume_failed_network_requests();
        void add_resume_step(std::function<void()> step);
        size_t get_failed_network_requests_count() const { return failed_network_requests_.size(); }

        // 0 connecting, 1 updating, 2 online after a request, 3 online after a poll.
        enum class connection_state : int32_t
        {
            connecting = 0,
            updating = 1,
            online_request = 2,
            online_poll = 3,
        };
        connection_state get_connection_state() const { return connection_state_; }

        virtual QString get_login() const;
        virtual bool has_valid_login() const;
        // Whether the session waits for the local passcode before it starts.
        virtual bool is_locked_by_local_pin() const;
        virtual void connect();
        virtual void end_session(end_session_completion completion);
        virtual void erase_auth_data();
        virtual void download_file(int32_t priority, const QString& file_url, const QString& destination, const QString& download_id,
                                   bool force, download_completion completion);

        // Services the core dispatcher hands over.
        virtual void post_voip_msg_to_server(const voip_manager::VoipProtoMsg& message);
        virtual void post_voip_alloc_to_server(const QString& data);
        virtual void send_callmon_message(const std::string& text);
        virtual void update_outgoing_msg_count(const QString& contact, int32_t count);
        virtual QString get_contact_text(const QString& contact) const;
        virtual void load_external_config();
        virtual void set_parallel_packets_count(int32_t count);
        virtual void misc_support(int64_t seq, coll_helper& params);
        // Whether the session was signed in through the authentication service.
        virtual bool is_plexa_login() const;
        virtual void resume_log_upload_tasks();
        virtual void on_encryption_enabled_changed();
        virtual bool has_superapp_access_token() const;
        virtual void reset_reactions_context();
        virtual void start_reaction_indicators();
        virtual void stop_reaction_indicators();

        // Small account operations. "agreement/gdpr": the acceptance is recorded and reported.
        void accept_gdpr_agreement(int64_t seq);
        // "localpin/disable".
        virtual void disable_local_pin();
        // "download/raise_priority".
        virtual void raise_download_priority(int64_t download_id);
        // "ui_activity_state": the time of the user's last activity, in seconds.
        void on_ui_activity(int64_t time);
        // Tells the service whether the user is active: online after activity within the last
        // 5 s, offline once it is older.
        void check_user_activity();
        // The own-info record the engine keeps; "my_info" posts it.
        my_info_cache& get_my_info_cache() { return *my_info_cache_; }

        // Phone, QR and identity-service sign-in, the server's session list and other account
        // requests of the sign-in page. Each answers the GUI under `seq` where it has one.
        virtual void login_normalize_phone(int64_t seq, const QString& country, const QString& phone, const QString& locale, bool is_login);
        // The second step of the phone sign-in: a code is sent to the canonical number.
        virtual void login_get_sms_code(int64_t seq, const phone_info& info, const QString& locale, bool is_login);
        virtual void login_by_phone(int64_t seq, const phone_info& info);
        virtual void confirm_attach_phone(int64_t seq, const phone_info& info);
        virtual void phoneinfo(int64_t seq, const QString& phone, const QString& locale);
        virtual void get_code_by_phone_call(const QString& ivr_url);
        virtual void auth_qr_master_init(int64_t seq);
        virtual void auth_qr_master_poll(int64_t seq, const QString& token);
        virtual void auth_qr_master_allow(int64_t seq, const QString& token, const QString& device_code);
        virtual void auth_qr_master_deny(int64_t seq, const QString& token, const QString& device_code);
        virtual void get_providers_list(int64_t seq);
        virtual void provider_auth_callback(int64_t seq, const QString& code, const QString& state, const QString& login);
        virtual void provider_edit_auth_callback(int64_t seq, const QString& code, const QString& state, const QString& action,
                                                 const QString& type);
        virtual void get_silent_token(int64_t seq, const QString& client_id);
        virtual void get_sessions();
        virtual void reset_session(const QString& session_id);
        // The local passcode: stored (and switched on) through the core dispatcher, or checked
        // and answered as "localpin/checked".
        virtual void store_local_pin(const QString& passcode);
        virtual void verify_local_pin(int64_t seq, const QString& passcode);
        // Removes the remote configuration's cache file "kappel.stg".
        virtual void remove_kappel_storage();
        virtual void get_tovu_key(int64_t seq, const QString& email);
        virtual void send_notify_sms(const QString& context);

        // Other users' last-seen states, the own profile, status, nickname and privacy, and
        // the chats shared with a contact. Each answers the GUI under `seq`.
        virtual void get_user_last_seen(int64_t seq, const std::vector<std::string>& contacts);
        virtual void get_privacy_settings(int64_t seq);
        virtual void set_privacy_settings(int64_t seq, privacy_settings settings);
        virtual void update_profile(int64_t seq, const std::vector<std::pair<std::string, std::string>>& fields);
        // The own status is kept at once, marked as sending until the service took it.
        virtual void set_status(const QString& status, int64_t duration, const QString& description);
        virtual void on_nickname_check(int64_t seq, const QString& nick, bool set_nick);
        virtual void on_group_nickname_check(int64_t seq, const QString& nick);
        virtual void on_get_common_chats(int64_t seq, const QString& contact);
        virtual void suggest_group_nick(int64_t seq, const QString& chat_id, bool is_public);
        // "ram_usage_response": the process's memory and the archive's share of it.
        virtual void get_ram_usage(int64_t seq);
        virtual void get_miniapp(int64_t seq, const QString& id, const QString& fragment, const QString& path, const QString& query);

        // Messages and history.
        virtual void on_send_message(int64_t seq, coll_helper& params);
        virtual void update_message_to_contact(int64_t seq, coll_helper& params);
        virtual void send_message_typing(int64_t seq, const QString& contact, typing_status status, const QString& id);
        virtual void get_archive_messages(int64_t seq, const QString& contact, int64_t from, int64_t count_early, int64_t count_later,
                                          bool need_prefetch, bool is_first_request, bool after_search);
        virtual void get_archive_messages_buddies(int64_t seq, const QString& contact, std::shared_ptr<std::vector<int64_t>> ids,
                                                  is_updated_messages updated);
        virtual void get_mentions(int64_t seq, const QString& contact);
        virtual void delete_archive_messages(int64_t seq, const QString& contact, const std::vector<archive::delete_message_info>& messages);
        virtual void delete_archive_all_messages(int64_t seq, const QString& contact);
        virtual void delete_archive_messages_from(int64_t seq, const QString& contact, int64_t from_id);
        virtual void make_archive_holes(const QString& chat_id);
        virtual void get_message_context(int64_t seq, const QString& contact, int64_t msgid);
        virtual void get_unreads(const QString& contact);
        virtual void get_draft(const QString& contact);
        virtual void set_draft(coll_helper& params);
        virtual void scheduled_messages_get(int64_t seq, const QString& contact, bool only_count);
        virtual void scheduled_messages_flush(int64_t seq, const QString& contact, const std::vector<int64_t>& ids);
        virtual void scheduled_messages_cancel(int64_t seq, const QString& contact, bool cancel_all, const std::vector<int64_t>& ids,
                                               const std::vector<QString>& internal_ids);
        virtual void message_status(int64_t seq, const QString& message_id, const QString& chat_id);
        virtual void message_readers(int64_t seq, const QString& message_id, const QString& chat_id);
        virtual void message_csv_read_report(int64_t seq, const QString& message_id, const QString& chat_id);
        virtual void pin_chat_message(int64_t seq, const QString& chat_id, int64_t msgid, bool unpin);
        virtual void report_message(int64_t id, const QString& text, const QString& reason, const QString& contact, const QString& chat_id);
        virtual void speech_to_text(int64_t seq, const QString& url, const QString& locale);

        // Server events. The events of one long-poll reply reach their handlers one at a time,
        // in reply order: the next is handed over when the previous handler's callback has run
        // (or was dropped). `on_complete` runs with 0 after the last one; never when the engine
        // is destroyed before.
        void dispatch_events(std::shared_ptr<fetch_event_list> events, std::function<void(int32_t)> on_complete);

        // Handlers of the server events; each runs `on_complete` when its work is done.
        virtual void on_event_dlg_state(fetch_event_dlg_state* event, std::shared_ptr<auto_callback> on_complete);
        virtual void on_event_mention_me(fetch_event_mention_me* event, std::shared_ptr<auto_callback> on_complete);
        virtual void on_event_chat_heads(fetch_event_chat_heads* event, std::shared_ptr<auto_callback> on_complete);
        virtual void on_event_gallery_notify(fetch_event_gallery_notify* event, std::shared_ptr<auto_callback> on_complete);
        virtual void on_event_poll_update(fetch_event_poll_update* event, std::shared_ptr<auto_callback> on_complete);
        virtual void on_event_async_response(fetch_event_async_response* event, std::shared_ptr<auto_callback> on_complete);
        virtual void on_event_appsdata(fetch_event_appsdata* event, std::shared_ptr<auto_callback> on_complete);
        virtual void on_event_my_info(fetch_event_my_info* event, std::shared_ptr<auto_callback> on_complete);
        virtual void on_event_presence(fetch_event_presence* event, std::shared_ptr<auto_callback> on_complete);
        virtual void on_event_status(fetch_event_status* event, std::shared_ptr<auto_callback> on_complete);
        virtual void on_event_user_state(fetch_event_user_state* event, std::shared_ptr<auto_callback> on_complete);
        virtual void on_event_trust_status(fetch_event_trust_status* event, std::shared_ptr<auto_callback> on_complete);
        virtual void on_event_buddies_list(fetch_event_buddy_list* event, std::shared_ptr<auto_callback> on_complete);
        virtual void on_event_diff(fetch_event_diff* event, std::shared_ptr<auto_callback> on_complete);
        virtual void on_event_user_added_to_buddy_list(fetch_event_user_added_to_buddy_list* event, std::shared_ptr<auto_callback> on_complete);
        virtual void on_event_archived_chats(fetch_event_archived_chats* event, std::shared_ptr<auto_callback> on_complete);

        // The account's contact list (made empty on first use), what the GUI hears of it, and
        // its cache file "contacts/cache.cl"; the own profile's cache file is "info/cache".
        contactlist& get_contact_list();
        void post_contact_list_to_gui();
        void post_ignorelist_to_gui(int64_t seq);
        std::shared_ptr<async_task_handlers> load_contact_list();
        std::shared_ptr<async_task_handlers> load_my_info();
        // The display-name table: merges names (see friendly_container::merge for the modes) and
        // posts "friendly/update" with the entries that changed.
        friendly_container& get_friendly_container() { return friendly_container_; }
        void merge_friendly_names(const archive::persons_map& persons, bool authoritative, bool fill_only);
        void merge_friendly_names(const std::string& sn, const QString& friendly, const QString& nick, std::optional<bool> official);
        void post_friendly_update(const std::vector<friendly_entry>& changed);
        // Presence-only changes are written at every sixtieth call unless `force`.
        void save_contact_list(bool force);
        // Writes every cache that changed; `force` reaches only the contact list.
        virtual void save_cached_objects(bool force);
        // The same at once on the calling thread, for the engine's end.
        void save_cached_objects_now();
        // Before the first poll of a stored account: the caches of this client version and
        // locale are read back and shown to the GUI; `done` hears whether they could be used.
        void load_cached_objects(std::function<void(bool)> done);
        bool is_cache_of_this_client() const;

        // Chat wallpapers: a picture or preview from the wallpaper folder, else fetched (one
        // download at a time) and posted when it arrives; the user's own pictures.
        void get_theme_wallpaper(const QString& id);
        void get_theme_wallpaper_preview(const QString& id);
        void set_user_wallpaper(const QString& id, tools::binary_stream image);
        void remove_user_wallpaper(const QString& id);
        // The engine's file downloader and wallpaper folder, made on first use.
        std::shared_ptr<async_loader> get_async_loader();
        std::shared_ptr<themes::wallpaper_loader> get_wallpaper_loader();

        // Avatars: a contact's picture from the avatar folder, else fetched from the server and
        // answered as "avatars/get/result"; queue order, removal and clearing of the folder.
        void get_contact_avatar(int64_t seq, const std::string& contact, int32_t size, bool force);
        void show_contact_avatar(const std::string& contact, int32_t size);
        void remove_contact_avatars(const std::string& contact);
        void clear_avatars(int64_t seq);
        // "remove_content_cache": deletes the content cache folder, answers "content_cache_removed".
        void remove_content_cache(int64_t seq);
        // The account's avatar folder, ending in "/avatars/".
        QString get_avatars_folder() const;
        std::shared_ptr<avatar_loader> get_avatar_loader();
        // Setting the own or a chat's avatar, and the cloud-disk operations on shared files.
        void set_avatar(int64_t seq, tools::binary_stream image, const QString& aimid, bool chat);
        void save_file_to_cloud(int64_t seq, const tools::filesharing_id& id, const std::string& folder);
        void cancel_save_file_to_cloud(int64_t seq, const tools::filesharing_id& id);
        void get_cloud_file_link(int64_t seq, const tools::filesharing_id& id);

        // The account's local archive, made on first use in the folder "archive" of the account.
        virtual std::shared_ptr<archive::face> get_archive();

        // Sending pending messages. A send that the service refused or that failed.
        virtual void process_rejected_by_server_message(int64_t seq, const std::shared_ptr<archive::not_sent_message>& pending, int32_t code,
                                                        const std::string& poll_id, const std::string& task_id);
        // Keeps a task in the session's task cache and tells the GUI ("task/update").
        virtual void store_task_and_notify(const tasks::task_data& task);
        // The sent message is in the recipient's history: the send goes on with it; `scope`
        // tells the caller when the last step lets it go.
        virtual void on_sent_message_in_history(const std::shared_ptr<archive::not_sent_message>& pending,
                                                const std::shared_ptr<std::vector<std::shared_ptr<archive::history_message>>>& messages,
                                                std::shared_ptr<std::vector<archive::message_header>> headers, const archive::dlg_state& state,
                                                const archive::dlg_state_changes& changes, const archive::storage::result_type& result,
                                                std::shared_ptr<tools::auto_scope_impl> scope);
        // The service queued a scheduled message for its time: the send goes on with the chat's
        // scheduled state and the service's answer about it.
        virtual void on_sent_message_scheduled(const std::shared_ptr<archive::not_sent_message>& pending,
                                               const std::shared_ptr<archive::history_message>& message, const sent_message_reply& reply,
                                               const archive::scheduled_state& state);

        // Results to the GUI. The dialog state of a chat is read from the archive and queued for
        // the batched "dlg_states"; the flags add the chat to the open dialogs, send its last
        // message along and post the friendly names of the people in it.
        virtual std::shared_ptr<async_task_handlers> post_dlg_state_to_gui(const std::string& contact, bool add_to_active_dialogs,
                                                                           bool serialize_message, bool post_friendly_names);
        // Fills the gaps of a chat's history from its newest end.
        virtual void download_holes(const std::string& contact);
        void post_gallery_state_to_gui(const std::string& contact, const archive::gallery_state& state);
        // "threads/update" while threads are enabled; nothing for an empty list.
        void post_thread_updates_to_gui(int64_t seq, const std::vector<archive::thread_update>& updates);
        // The updates that name a thread and a valid parent topic, as an array under `name`.
        void serialize_thread_updates(std::string_view name, const std::vector<archive::thread_update>& updates, coll_helper& coll) const;
        // Polls whose request failed for a reason worth repeating are asked for again, with
        // sequence number 0, when the engine resumes its failed requests.
        virtual void get_poll(int64_t seq, const std::string& poll_id);
        void add_poll_to_refetch(const std::string& poll_id) { polls_to_refetch_.insert(poll_id); }
        const std::set<std::string>& get_polls_to_refetch() const { return polls_to_refetch_; }
        void refetch_polls();
        // Takes a contact off one named list of a chat's cached members.
        virtual void remove_from_chat_members_list(const std::string& contact, const std::string& chat, std::string_view list);

        // Posts "chat/heads" for one chat.
        void post_chat_heads(const chat_heads& heads);
        virtual void reload_stickers_meta(int64_t seq, const std::string& size);

        // Stickers: the user's sets, sticker files and set icons through the sticker face; the
        // store, packs, order, suggestions and id lookups are not carried by this build.
        virtual void get_stickers_meta(int64_t seq, const std::string& size);
        virtual void get_sticker(int64_t seq, int32_t set_id, int32_t sticker_id, const tools::filesharing_id& id, int32_t size);
        virtual void cancel_download_sticker(std::vector<tools::filesharing_id> ids, int32_t size);
        virtual void get_set_icon_big(int64_t seq, int32_t set_id);
        virtual void clean_set_icon_big(int64_t seq, int32_t set_id);
        virtual void get_fs_stickers_by_ids(int64_t seq, std::vector<std::pair<int32_t, int32_t>> ids);
        virtual void get_stickers_pack_info(int64_t seq, int32_t set_id, const std::string& store_id, const tools::filesharing_id& id);
        virtual void add_stickers_pack(int64_t seq, const std::string& store_id);
        virtual void remove_stickers_pack(int64_t seq, int32_t set_id, const std::string& store_id);
        virtual void get_stickers_store(int64_t seq);
        virtual void search_stickers_store(int64_t seq, const std::string& term);
        virtual void set_sticker_order(int64_t seq, std::vector<int32_t> values);
        virtual void get_sticker_suggests(const std::string& contact, const std::string& text);
        virtual void report_sticker(const std::string& id, const std::string& reason, const std::string& contact, const std::string& chat_id);
        virtual void report_stickerpack(int32_t id, const std::string& reason);
        virtual void get_emoji(int64_t seq, const std::string& code, int32_t size);
        virtual void check_themes_meta_updates(int64_t seq);
        // The sticker size the GUI last asked the meta for ("small" until it asks).
        static std::string get_stickers_size();
        // The engine's sticker face, made on first use.
        std::shared_ptr<stickers::face> get_stickers_face();

        // A chat as a whole and finding things (hiding, muting, attention, strangers, history
        // search in the archive and on the server, search patterns, tags, suggestions).
        virtual void hide_chat(const QString& contact);
        virtual void hide_dlg_state(const QString& contact);
        virtual void mute_buddy(const QString& contact, bool mute);
        // With `skip_local_update` false the stored dialog state changes before the request.
        virtual void set_attention_attribute(int64_t seq, const QString& contact, bool value, bool skip_local_update);
        virtual void close_stranger(const QString& contact);
        virtual void add_search_pattern(const QString& pattern, const QString& contact);
        virtual void remove_search_pattern(const QString& pattern, const QString& contact);
        // `seq` -1 ends the search of that kind (0 chat history, 1 thread history).
        virtual void setup_local_search(int64_t seq, int32_t kind);
        virtual void clear_local_search(int32_t kind);
        // An empty chat list searches every chat of the contact list.
        virtual void search_dialogs_local(const QString& keyword, const std::vector<QString>& chats);
        virtual void search_dialogs_all(int64_t seq, const QString& keyword);
        virtual void search_dialogs_one(int64_t seq, const QString& keyword, const QString& contact);
        virtual void search_dialogs_continue(int64_t seq, const QString& cursor, const QString& contact);
        virtual void search_user_tags(int64_t seq, const QString& keyword);
        virtual void get_mentions_suggests(int64_t seq, const QString& chat_id, const QString& pattern);
        virtual void search_chat_members_local(int64_t seq, const QString& chat_id, const QString& role,
                                               const local_contacts_search_params& params);
        virtual void get_smartreplies(const QString& contact, int64_t msgid, const std::vector<smartreply::type>& types);
        virtual void load_cached_smartreply_suggests(const QString& contact);
        virtual void clear_smartreply_suggests(const QString& contact);
        virtual void clear_smartreply_suggests_for_message(const QString& contact, int64_t msgid);

        // Contacts and other users: the contact list's changes, local and server search, user
        // and id information, and the event subscriptions of presence, user states, call rooms,
        // the mail counter, mini-app settings and chat-creation rights.
        virtual void add_contact(int64_t seq, const QString& contact, const QString& group, const QString& message);
        virtual void remove_contact(int64_t seq, const QString& contact);
        virtual void rename_contact(int64_t seq, const QString& contact, const QString& friendly);
        virtual void ignore_contact(int64_t seq, const QString& contact, bool ignore);
        virtual void get_ignore_list(int64_t seq);
        virtual void mute_contacts(int64_t seq, const QString& contact, int64_t duration, bool tie_counter, bool mute);
        virtual void enable_contacts_counter(int64_t seq, const QString& contact, bool enable);
        virtual void search_contacts_local(int64_t seq, const local_contacts_search_params& params);
        virtual void search_contacts_server(int64_t seq, const QString& keyword, const QString& phone);
        virtual void report_contact(int64_t seq, const QString& contact, const QString& reason, bool ignore_and_close);
        virtual void get_user_info(int64_t seq, const QString& contact);
        virtual void get_user_pbx_info(int64_t seq, const QString& contact);
        virtual void get_id_info(int64_t seq, const QString& id);
        virtual void get_id_info_batch(int64_t seq, const std::vector<QString>& ids);
        virtual void subscribe_status(const std::vector<QString>& contacts);
        virtual void unsubscribe_status(const std::vector<QString>& contacts);
        virtual void subscribe_user_state(const std::vector<QString>& contacts);
        virtual void unsubscribe_user_state(const std::vector<QString>& contacts);
        virtual void subscribe_call_room_info(const QString& room_id);
        virtual void unsubscribe_call_room_info(const QString& room_id);
        virtual void subscribe_mails_counter();
        virtual void unsubscribe_mails_counter();
        virtual void subscribe_mini_apps_settings();
        virtual void unsubscribe_mini_apps_settings();
        virtual void subscribe_gp_chat_creation();
        virtual void unsubscribe_gp_chat_creation();
        virtual void get_tasks_miniapp_aimsid(const QString& id, bool force);
        // Lists a subscription on the account's list (made on first use); a null one is ignored.
        void subscribe_event(std::shared_ptr<subscriptions::subscription_base> subscription);
        // Takes the equal subscription off the list; nothing without a list.
        void unsubscribe_event(const std::shared_ptr<subscriptions::subscription_base>& subscription);
        // A pass over the list: the due subscriptions go out in one request while the messenger
        // or the group policy is on; the periodic timer repeats it every 10 s while the list holds any.
        void update_subscriptions();
        void start_subscriptions_timer();
        // The account's subscription list; null before the first subscription.
        std::shared_ptr<subscriptions::manager> get_subscriptions_manager() const { return subscriptions_; }

        // Chats open in the GUI.
        void add_opened_dialog(const std::string& contact);
        void remove_opened_dialog(const std::string& contact);
        bool is_dialog_opened(const std::string& contact) const;

        // Sending. Every message goes to the pending store first; one chain per contact then sends
        // its pending messages one at a time, each after the previous one succeeded.
        void send_message_to_contact(int64_t seq, const std::string& contact, std::shared_ptr<archive::not_sent_message> message);
        void post_contacts_pending_messages();
        void post_pending_messages(const std::string& contact, bool force);
        std::shared_ptr<async_task_handlers> send_pending_message_async(int64_t seq, std::shared_ptr<archive::not_sent_message> message);
        void post_pending_messages_to_gui(int64_t seq, const archive::not_sent_message& message);
        void post_message_status_to_gui(std::string_view key, const std::shared_ptr<std::vector<std::shared_ptr<archive::history_message>>>& messages,
                                        const std::string& contact, int64_t seq);
        void post_outgoing_count_to_gui(const std::string& contact);

        // Dialog states from the server, compared with the stored ones; what changed reaches the
        // archive and the GUI.
        void dlg_state_set_last_message_from_archive(const std::string& contact, const archive::dlg_state& state,
                                                     std::shared_ptr<auto_callback> on_complete,
                                                     std::shared_ptr<std::vector<std::shared_ptr<archive::history_message>>> tail,
                                                     std::shared_ptr<std::vector<std::shared_ptr<archive::history_message>>> intro,
                                                     bool patch_changed, bool del_up_to_changed, bool last_message_newer, bool stored_empty);
        void clear_last_message_in_dlg_state(const std::string& contact);
        // Read marks: stored at once, then sent; a mark that met a network failure is sent again,
        // from the stored state, when the engine resumes.
        void set_last_read(const std::string& contact, int64_t id, message_read_mode mode);
        void set_last_read_mention(const std::string& contact, int64_t id);
        void set_last_read_partial(const std::string& contact, int64_t id);
        std::shared_ptr<async_task_handlers> set_dlg_state(set_dlg_state_params params);
        void resume_failed_dlg_states();
        // Hides the chat on the server up to `last_msg_id`; on success the GUI hears
        // "active_dialogs_hide". `done` gets the result either way.
        void hide_chat_async(const QString& contact, int64_t last_msg_id, std::function<void(int32_t)> done);
        void resume_failed_set_attention();
        // Queues a state for "dlg_states": at once while polls come in, in 100 ms batches after a gap.
        void post_dlg_state_to_gui(const std::string& contact, coll_helper coll);
        void post_queued_dlg_states_to_gui();
        void post_queued_messages_to_gui();

        // History: a window of a chat's stored history for the GUI, the newest page from the
        // server on the chat's first read, and pages from the server merged into the archive.
        std::shared_ptr<async_task_handlers> get_history_from_server(const get_history_params& params);
        void drop_history(const std::string& contact);
        void get_messages_for_update(const std::string& contact);
        void on_history_patch_version_changed(const std::string& contact, const std::string& patch_version);
        void serialize_messages_to_gui(std::string_view key, const std::vector<std::shared_ptr<archive::history_message>>& messages,
                                       coll_helper& coll) const;


        // the raw long-poll reply that carries it.
        virtual void on_server_signalling(const std::string& account_uid, bool allocate, const char* data, size_t size,
                                          std::shared_ptr<auto_callback> on_complete);

    protected:
        // The shape of every operation: the request goes through the send queue, and its
        // result passes the session-wide recovery before it reaches the returned handlers.
        std::shared_ptr<async_task_handlers> post_packet(std::shared_ptr<wim_packet> packet);
        void resendPacket(std::shared_ptr<wim_packet> packet, std::shared_ptr<async_task_handlers> handlers, int32_t error);
        void resendStartSessionPacket(const QString& reason, bool is_login);
        void cancel_requests(bool complete_parked);
        bool is_messenger_enabled() const;
        async_executer& get_async_tasks() { return *async_tasks_; }
        async_executer& get_fetch_executer() { return *fetch_thread_; }
        wim_send_thread& get_send_thread() { return *send_thread_; }

        void store_auth_parameters();
        void on_auth_loaded();
        void start_refresh_superapp_token_timer();
        void register_account();
        void store_fetch_parameters();
        bool load_auth();
        void post_auth_data();
        void post_time_offset();

        // Reports the accepted user agreement; waits a second at a time for the session id.
        void send_user_agreement(int64_t seq);
        bool is_agreement_pending() const { return agreement_pending_; }
        bool is_agreement_reported() const { return agreement_reported_; }
        // Sends the local time zone; the handlers get the request's result.
        std::shared_ptr<async_task_handlers> send_timezone();
        void post_my_info();

        void login_by_password(int64_t seq, const QString& login, const QString& password, bool save_auth, bool report_auth_errors,
                               int32_t token_type);
        void post_login_result(int64_t seq, int32_t error, bool report_auth_errors);
        // Keeps the authorisation token, its lifetime and the clock offset of a sign-in reply.
        void take_sign_in_token(const QString& token, uint32_t expires_in, int64_t time_offset, const QString& dev_id);
        // After a sign-in: the session start with "normalLogin".
        void start_session_after_login();
        void on_session_started(const std::shared_ptr<wim::start_session>& request, int32_t error, bool is_login, const QString& locale,
                                bool messenger_enabled);

        // The connection state the GUI shows, from the result of a request.
        void on_request_result(const std::shared_ptr<wim_packet>& packet, int32_t error);

        // Why a poll goes out.
        enum class poll_reason : int32_t
        {
            regular = 0,
            network_retry = 1,
            hotstart = 2,
            error_retry = 3,
        };
        // What one poll carries to its completion.
        struct poll_state
        {
            int32_t error = 0;
            bool is_first = false;
            uint64_t session_id = 0;
            int32_t reason = 0;
            int32_t network_errors = 0;
            int64_t timeout_ms = 0;
        };

        // The first poll of a session and the following ones (the event fetch loop).
        virtual void poll(bool is_first, int32_t reason, int32_t network_errors);
        void on_poll_done(const std::shared_ptr<fetch>& request, const poll_state& poll);
        void on_events_dispatched(const std::shared_ptr<fetch>& request, const poll_state& poll, int64_t old_next_fetch_time,
                                  int64_t window_ms);
        void post_im_created();
        void check_fetch_gap();

        void set_connection_state(connection_state state);
        QString auth_file_path() const;
        QString fetch_file_path() const;

        const timings& get_timings() const { return timings_; }
        std::weak_ptr<stop_objects> get_stop_objects() const { return stop_objects_; }
        // Shared with every request of the engine; its id changes with each new session.
        std::shared_ptr<stop_objects> stop_objects_;

    private:
        struct parked_request
        {
            std::shared_ptr<wim_packet> packet;
            std::shared_ptr<async_task_handlers> handlers;
            int32_t error = 0;
        };

        void repost_requests(std::list<parked_request>& requests);
        void on_packet_done(const std::shared_ptr<wim_packet>& packet, const std::shared_ptr<async_task_handlers>& handlers, int32_t error);
        void stop_timer(int32_t& id);
        void on_refresh_done(const std::shared_ptr<wim_packet>& request, int32_t token_kind, bool restart_session, bool first_poll, int32_t error);

        im_login_id login_;
        timings timings_;

        std::shared_ptr<auth_parameters> auth_params_;
        std::shared_ptr<fetch_parameters> fetch_params_;
        std::shared_ptr<wim_send_thread> send_thread_;
        std::unique_ptr<async_executer> fetch_thread_;
        std::unique_ptr<async_executer> async_tasks_;

        int32_t store_timer_id_ = -1;
        int32_t dlg_state_timer_id_ = -1;
        int32_t user_activity_timer_id_ = -1;
        int32_t refresh_superapp_token_timer_id_ = -1;
        int32_t subscriptions_timer_id_ = -1;
        int32_t subscriptions_batch_timer_id_ = -1;
        int32_t external_config_timer_id_ = -1;

        bool im_created_ = false;
        bool session_started_ = false;
        bool start_session_running_ = false;
        bool end_session_running_ = false;
        bool refresh_token_running_ = false;
        bool silent_auth_running_ = false;
        bool user_active_ = false;

        std::list<parked_request> failed_network_requests_;
        std::list<parked_request> requests_awaiting_token_;

        bool post_batching_ = false;
        int64_t batching_start_ = 0;
        int64_t last_fetch_reply_ = 0;

        std::shared_ptr<wim::start_session> start_session_request_;
        std::vector<std::function<void()>> resume_steps_;
        connection_state connection_state_ = connection_state::online_poll;

        // Chat heads waiting for the flush timer, by chat; they stay and take later updates.
        std::map<QString, std::shared_ptr<chat_heads>> pending_chat_heads_;
        int32_t chat_heads_timer_ = -1;
        std::set<std::string> polls_to_refetch_;

        using history_block_ptr = std::shared_ptr<std::vector<std::shared_ptr<archive::history_message>>>;
        void on_event_dlg_state_local_state_loaded(std::shared_ptr<auto_callback> on_complete, const std::string& contact,
                                                   const archive::dlg_state& stored, archive::dlg_state incoming, history_block_ptr tail,
                                                   history_block_ptr intro);
        void on_event_dlg_state_local_state_updated(std::shared_ptr<auto_callback> on_complete, history_block_ptr tail, history_block_ptr intro,
                                                    const std::string& contact, const archive::dlg_state& merged, bool patch_changed,
                                                    bool del_up_to_changed, bool last_message_newer, bool stored_empty, bool extra);
        void on_event_dlg_state_history_updated(std::shared_ptr<auto_callback> on_complete, bool patch_changed, const archive::dlg_state& state,
                                                const std::string& contact, int64_t last_id, int32_t count, bool del_up_to_changed,
                                                bool last_message_newer);
        void on_event_dlg_state_post_senders(const history_block_ptr& tail, const history_block_ptr& intro, const std::string& contact,
                                             archive::dlg_state& incoming);
        std::shared_ptr<async_task_handlers> get_archive_messages_get_messages(int64_t seq, const std::string& contact, int64_t from,
                                                                               int64_t count_early, int64_t count_later, bool is_first_request,
                                                                               bool after_search);
        void on_history_page(const std::shared_ptr<get_history>& request, const std::shared_ptr<async_task_handlers>& handlers);
        void set_queued_dlg_states_timer();
        void store_read_mark(const std::string& contact, const archive::dlg_state& state,
                             std::function<set_dlg_state_params(const archive::dlg_state&)> make_params);
        void end_session_with(end_session_completion completion, std::shared_ptr<wim::end_session> request);
        void auth_revoke(end_session_completion completion);
        std::set<std::string> failed_dlg_states_;
        std::set<QString> failed_attention_;

        struct contact_send_state
        {
            int32_t timer_id = -1;
            bool in_progress = false;
            // The session the running chain belongs to; a later session restarts the chain.
            uint64_t session_id = 0;
        };
        uint64_t active_session_id() const;
        std::map<std::string, contact_send_state> contact_send_states_;
        std::set<std::string> opened_dialogs_;
        std::set<std::string> first_load_contacts_;
        std::vector<std::pair<std::string, coll_helper>> queued_dlg_states_;
        std::vector<std::tuple<std::string, int64_t, coll_helper>> queued_messages_;
        std::shared_ptr<archive::face> archive_;

        std::shared_ptr<my_info_cache> my_info_cache_;
        // `connect` found a local passcode: the session starts once it is entered.
        bool waiting_for_local_pin_ = false;
        std::shared_ptr<contactlist> contact_list_;
        friendly_container friendly_container_;
        std::shared_ptr<subscriptions::manager> subscriptions_;
        std::shared_ptr<async_loader> async_loader_;
        std::shared_ptr<themes::wallpaper_loader> wallpaper_loader_;
        std::shared_ptr<avatar_loader> avatar_loader_;
        std::shared_ptr<stickers::face> stickers_face_;
        void download_stickers_metafile(int64_t seq, const std::string& size, const std::string& etag);
        void load_stickers_data(int64_t seq, const std::string& size);
        void download_stickers_and_icons();
        void resume_download_stickers();
        void post_stickers_meta_to_gui(int64_t seq, const std::string& size);
        void on_sticker_downloaded(const stickers::download_task& task, int32_t error);
        void on_set_icon_downloaded(const stickers::download_task& task, int32_t error);
        void get_wallpaper(const QString& id, bool preview);
        void download_wallpapers_recursively();
        int64_t last_user_activity_ = 0;
        bool agreement_pending_ = false;
        bool agreement_reported_ = false;

        // The phone sign-in between its code request and the code: the number, the code's
        // transaction id and whether an account has the number; and the same for a number
        // to attach to the signed-in account.
        std::optional<phone_info> phone_registration_;
        std::optional<phone_info> phone_to_attach_;
    };
}
