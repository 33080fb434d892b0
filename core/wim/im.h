#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <QString>

#include <map>
#include <set>
#include <string>
#include <string_view>

#include "core/archive/delete_message_info.h"
#include "core/auto_callback.h"
#include "core/collection_helper.h"
#include "core/im_login.h"
#include "core/voip/voip_proto.h"

namespace core
{
    struct async_task_handlers;

    namespace archive
    {
        struct gallery_state;
        struct thread_update;
    }

    enum class typing_status : int32_t
    {
    };

    enum class is_updated_messages : int32_t
    {
        no = 0,
        yes = 1,
    };
}

namespace core::wim
{
    class fetch_event_list;
    class fetch_event_dlg_state;
    class fetch_event_mention_me;
    class fetch_event_chat_heads;
    class fetch_event_gallery_notify;
    class fetch_event_poll_update;
    class fetch_event_async_response;
    class fetch_event_appsdata;
    struct chat_heads;

    // The per-account session engine. The message registry calls these operations on the core
    // main thread; their work with the server, the archive and the GUI is the session's own.
    class im : public std::enable_shared_from_this<im>
    {
    public:
        using end_session_completion = std::function<void()>;
        using download_completion = std::function<void(bool)>;

        explicit im(const im_login_id& login);
        virtual ~im();

        const im_login_id& get_login_id() const { return login_; }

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

        // Call signalling from the server for the voice/video bridge: the account's own id and
        // the raw long-poll reply that carries it.
        virtual void on_server_signalling(const std::string& account_uid, bool allocate, const char* data, size_t size,
                                          std::shared_ptr<auto_callback> on_complete);

    private:
        im_login_id login_;

        // Chat heads waiting for the flush timer, by chat; they stay and take later updates.
        std::map<QString, std::shared_ptr<chat_heads>> pending_chat_heads_;
        int32_t chat_heads_timer_ = -1;
        std::set<std::string> polls_to_refetch_;
    };
}
