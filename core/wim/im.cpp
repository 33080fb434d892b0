#include "core/wim/im.h"

#include <QtGlobal>

#include "core/core_dispatcher.h"
#include "core/wim/events/fetch_event_list.h"

namespace core::wim
{
    im::im(const im_login_id& login)
        : login_(login)
    {
    }

    im::~im()
    {
        if (chat_heads_timer_ != -1 && g_core)
            g_core->stop_timer(chat_heads_timer_);
    }

    QString im::get_login() const { return login_.login; }
    bool im::has_valid_login() const { return false; }
    bool im::is_locked_by_local_pin() const { return false; }
    void im::connect() {}

    void im::end_session(end_session_completion completion)
    {
        if (completion)
            completion();
    }

    void im::erase_auth_data() {}
    void im::download_file(int32_t, const QString&, const QString&, const QString&, bool, download_completion) {}

    void im::post_voip_msg_to_server(const voip_manager::VoipProtoMsg&) {}
    void im::post_voip_alloc_to_server(const QString&) {}
    void im::send_callmon_message(const std::string&) {}
    void im::update_outgoing_msg_count(const QString&, int32_t) {}
    QString im::get_contact_text(const QString&) const { return {}; }
    void im::load_external_config() {}
    void im::set_parallel_packets_count(int32_t) {}
    void im::misc_support(int64_t, coll_helper&) {}
    bool im::is_plexa_login() const { return false; }
    void im::resume_log_upload_tasks() {}

    void im::on_send_message(int64_t, coll_helper&) {}
    void im::update_message_to_contact(int64_t, coll_helper&) {}
    void im::send_message_typing(int64_t, const QString&, typing_status, const QString&) {}
    void im::get_archive_messages(int64_t, const QString&, int64_t, int64_t, int64_t, bool, bool, bool) {}
    void im::get_archive_messages_buddies(int64_t, const QString&, std::shared_ptr<std::vector<int64_t>>, is_updated_messages) {}
    void im::get_mentions(int64_t, const QString&) {}
    void im::delete_archive_messages(int64_t, const QString&, const std::vector<archive::delete_message_info>&) {}
    void im::delete_archive_all_messages(int64_t, const QString&) {}
    void im::delete_archive_messages_from(int64_t, const QString&, int64_t) {}
    void im::make_archive_holes(const QString&) {}
    void im::get_message_context(int64_t, const QString&, int64_t) {}
    void im::get_unreads(const QString&) {}
    void im::get_draft(const QString&) {}
    void im::set_draft(coll_helper&) {}
    void im::scheduled_messages_get(int64_t, const QString&, bool) {}
    void im::scheduled_messages_flush(int64_t, const QString&, const std::vector<int64_t>&) {}
    void im::scheduled_messages_cancel(int64_t, const QString&, bool, const std::vector<int64_t>&, const std::vector<QString>&) {}
    void im::message_status(int64_t, const QString&, const QString&) {}
    void im::message_readers(int64_t, const QString&, const QString&) {}
    void im::message_csv_read_report(int64_t, const QString&, const QString&) {}
    void im::pin_chat_message(int64_t, const QString&, int64_t, bool) {}
    void im::report_message(int64_t, const QString&, const QString&, const QString&, const QString&) {}
    void im::speech_to_text(int64_t, const QString&, const QString&) {}

    void im::dispatch_events(std::shared_ptr<fetch_event_list> events, std::function<void(int32_t)> on_complete)
    {
        // A handler that calls back before it returns would nest one call per event, and a long
        // reply could exhaust the stack; such a callback only marks the next event due, and this
        // loop hands it over. A callback that runs later starts a new dispatch turn.
        struct dispatch_turn
        {
            std::weak_ptr<im> engine;
            std::shared_ptr<fetch_event_list> events;
            std::function<void(int32_t)> on_complete;
            bool in_handler = false;
            bool next_due = false;
        };

        const auto self = shared_from_this();
        auto turn = std::make_shared<dispatch_turn>(dispatch_turn{ self, std::move(events), std::move(on_complete) });
        while (auto event = turn->events->pop_event())
        {
            auto on_handled = std::make_shared<auto_callback>([turn](int32_t) {
                const auto engine = turn->engine.lock();
                if (!engine)
                    return;
                if (turn->in_handler)
                    turn->next_due = true;
                else
                    engine->dispatch_events(turn->events, turn->on_complete);
            });

            turn->in_handler = true;
            turn->next_due = false;
            event->on_im(self, std::move(on_handled));
            event.reset();
            turn->in_handler = false;
            if (!turn->next_due)
                return;
        }

        if (turn->on_complete)
            turn->on_complete(0);
    }

    void im::on_server_signalling(const std::string& account_uid, bool, const char*, size_t, std::shared_ptr<auto_callback> on_complete)
    {
        if (account_uid.empty())
            qCritical("uid is empty");
        // This build carries no built-in voice/video library whose manager would take the data.
        if (on_complete)
            on_complete->callback(0);
    }
}
