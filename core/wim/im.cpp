#include "core/wim/im.h"

#include <functional>
#include <mutex>

#include <QFile>
#include <QtGlobal>

#include "common/files/product_folders.h"
#include "core/configuration/features.h"
#include "core/core_dispatcher.h"
#include "core/core_settings.h"
#include "core/http/curl_handler.h"
#include "core/wim/auth_parameters.h"
#include "core/wim/events/fetch_event_list.h"
#include "core/wim/im_gui.h"
#include "core/wim/im_secrets.h"
#include "core/wim/my_info.h"
#include "core/wim/packets/start_session.h"
#include "core/wim/wim_packet.h"
#include "core/wim/wim_send_thread.h"

namespace core::wim
{
    namespace
    {
        // 100-ns ticks.
        constexpr int64_t ticks_per_second = 10'000'000;
        constexpr int64_t fetch_gap_ticks = 180 * ticks_per_second;
        constexpr int64_t parallel_packets_default = 10;

        // The code an operation that this build does not carry answers with, as a refused
        // request would.
        constexpr int32_t not_available = wpie_invalid_request;

        void log_not_available(const char* operation)
        {
            qWarning("%s: not available in this build", operation);
        }

        // The answer of an operation that this build does not carry: "error" and, when given,
        // the keys that the answer always has.
        void post_not_available(const char* operation, std::string_view message, int64_t seq,
                                const std::function<void(coll_helper&)>& more = {})
        {
            log_not_available(operation);
            auto coll = make_gui_collection();
            coll.set_value_as_int("error", not_available);
            if (more)
                more(coll);
            post_to_gui(message, seq, coll);
        }

        // The file keys of the cloud-disk answers: the file id, and the source id when there is one.
        void set_cloud_file_keys(coll_helper& coll, const tools::filesharing_id& id)
        {
            coll.set_value_as_string("file_id", id.file_id);
            if (id.source_id)
                coll.set_value_as_string("source_id", *id.source_id);
        }
    }

    im::im(const im_login_id& login)
        : stop_objects_(std::make_shared<stop_objects>())
        , login_(login)
        , auth_params_(std::make_shared<auth_parameters>())
        , fetch_params_(std::make_shared<fetch_parameters>())
        , send_thread_(std::make_shared<wim_send_thread>())
        , fetch_thread_(std::make_unique<async_executer>("fetch", 1))
        , async_tasks_(std::make_unique<async_executer>("im async tasks", 1))
        , last_fetch_reply_(current_time_ticks() - fetch_gap_ticks)
    {
        // An engine made after the core applied its limits starts with the configured ones.
        const int64_t parallel = get_wim_parallel_packets_count();
        send_thread_->set_queue_limits(parallel > 0 ? parallel : parallel_packets_default);
        my_info_cache_ = std::make_shared<my_info_cache>();
        // An acceptance whose last report failed is reported again by this engine.
        if (g_core)
            agreement_pending_ = g_core->get_user_has_agreed() && g_core->get_user_agreement_state() == 2;
    }

    im::~im()
    {
        qInfo("im %d start dtor", login_.id);
        if (g_core)
        {
            if (auth_params_->is_valid() && !auth_params_->keep)
                g_core->set_local_pin_enabled(false);
            stop_timer(subscriptions_timer_id_);
            stop_timer(store_timer_id_);
            stop_timer(dlg_state_timer_id_);
            if (chat_heads_timer_ != -1)
                stop_timer(chat_heads_timer_);
        }
        cancel_requests(true);
        // Running transfers of this engine end now, not when "core main" gets to it: the
        // executers below are joined before that.
        curl_handler::instance().cancel_stopped_tasks();
        for (auto* wait : { &stop_objects_->fetch_wait, &stop_objects_->session_wait })
        {
            std::lock_guard lock(wait->mutex);
            wait->stopped = true;
            wait->condition.notify_all();
        }
        if (g_core)
        {
            stop_timer(user_activity_timer_id_);
            qInfo("stop external config timer");
            stop_timer(external_config_timer_id_);
            stop_timer(refresh_superapp_token_timer_id_);
        }
        save_cached_objects_now();
        qInfo("im %d end dtor", login_.id);
        // The executers finish their running task before the members they use go.
        fetch_thread_.reset();
        async_tasks_.reset();
        send_thread_.reset();
    }

    void im::stop_timer(int32_t& id)
    {
        if (id == -1)
            return;
        const int32_t stopped = std::exchange(id, -1);
        if (g_core)
            g_core->stop_timer(stopped);
    }

    QString im::get_account_folder() const
    {
        return Utils::getProductDataPath() + QLatin1Char('/') + QString::asprintf("%04d", std::max(login_.id, 1));
    }

    QString im::get_login() const
    {
        return auth_params_->aimid.isEmpty() ? login_.login : auth_params_->aimid;
    }

    QString im::get_aimsid() const
    {
        return auth_params_->aimsid;
    }

    bool im::has_valid_login() const
    {
        return auth_params_->is_valid();
    }

    bool im::is_locked_by_local_pin() const { return waiting_for_local_pin_; }

    bool im::is_messenger_enabled() const
    {
        // The desktop client always runs its messenger; the switch for a client without one
        // is not part of this build.
        return true;
    }

    void im::connect()
    {
        const bool pin_enabled = g_core && g_core->is_local_pin_enabled();
        qInfo("pin_enabled=%d", pin_enabled ? 1 : 0);
        if (!pin_enabled)
        {
            load_auth_and_fetch_parameters();
            return;
        }
        // The session waits for the passcode; the lock screen shows the stored own profile.
        waiting_for_local_pin_ = true;
        load_my_info();
    }

    wim_packet_params im::make_wim_params() const
    {
        wim_packet_params params;
        const std::weak_ptr<stop_objects> weak_stop = stop_objects_;
        const uint64_t session_id = stop_objects_->active_session_id;
        params.stop_handler = [weak_stop, session_id]() {
            const auto stop = weak_stop.lock();
            if (!stop)
                return true;
            std::lock_guard lock(stop->active_session_mutex);
            return stop->active_session_id != session_id;
        };
        const auto& auth = *auth_params_;
        params.a_token = auth.a_token;
        params.dev_id = auth.dev_id;
        params.aimsid = auth.aimsid;
        params.time_offset = auth.time_offset;
        params.aimid = auth.aimid;
        params.full_log = false;
        if (g_core && g_core->get_core_settings())
            params.locale = g_core->get_core_settings()->get_locale();
        params.is_silent_auth = is_plexa_enabled() && is_plexa_silent_enabled();
        params.plexa_login = auth.plexa_login;
        params.plexa_access_token = auth.plexa_access_token;
        params.plexa_refresh_token = auth.plexa_refresh_token;
        params.plexa_token_type = auth.plexa_token_type;
        params.access_token = auth.access_token;
        params.refresh_token = auth.refresh_token;
        params.token_type = auth.token_type;
        return params;
    }

    std::shared_ptr<async_task_handlers> im::post_packet(std::shared_ptr<wim_packet> packet)
    {
        auto handlers = std::make_shared<async_task_handlers>();
        send_thread_->post_packet(packet, [weak = weak_from_this(), handlers, packet](int32_t error) {
            if (const auto self = weak.lock())
                self->on_packet_done(packet, handlers, error);
        });
        return handlers;
    }

    void im::on_packet_done(const std::shared_ptr<wim_packet>& packet, const std::shared_ptr<async_task_handlers>& handlers, int32_t error)
    {
        switch (error)
        {
            case wpie_error_need_relogin:
                if (packet->get_params().aimsid != auth_params_->aimsid)
                {
                    qInfo("packet was sent with deprecated aimsid: retry with the current aimsid");
                    resendPacket(packet, handlers, error);
                    return;
                }
                qInfo("wpie_error_need_relogin: start_session_internal");
                start_session_internal(QStringLiteral("needReloginError"), false);
                break;
            case wpie_invalid_access_token:
                qWarning("wpie_invalid_access_token: need refresh token, packet auth token was \"%s\"",
                         masked_auth_header(packet->get_auth_header_value()).c_str());
                refresh_access_token(int32_t(packet->get_auth_token_type()), false, false);
                requests_awaiting_token_.push_back({ packet, handlers, error });
                return;
            case wpie_invalid_refresh_token:
                if (g_core)
                    g_core->forceLogout(true, false, true, "Invalid refresh token", "post_packet_invalid_refresh_token", true);
                break;
            case wpie_error_too_fast_sending:
                if (g_core)
                {
                    g_core->add_single_shot_timer(
                        [weak = weak_from_this()]() {
                            if (const auto self = weak.lock())
                                self->resume_failed_network_requests();
                        },
                        timings_.too_fast_resume);
                }
                break;
            default:
                on_request_result(packet, error);
                if (error >= wpie_federation_not_allowed && error <= wpie_federation_timeout)
                {
                    auto coll = make_gui_collection();
                    coll.set_value_as_int("error", error);
                    post_to_gui("federation/error", 0, coll);
                }
                break;
        }

        if (!packet->is_resendable() || !is_resendable_error(error))
        {
            if (handlers->on_result_)
                handlers->on_result_(error);
        }
        else if (is_network_error(error))
        {
            failed_network_requests_.push_back({ packet, handlers, error });
        }
        else
        {
            resendPacket(packet, handlers, error);
        }
    }

    void im::on_request_result(const std::shared_ptr<wim_packet>&, int32_t error)
    {
        // The host's name look-up mode belongs to the transport's DNS cache, which this build
        // does not keep; the connection state is the engine's own.
        set_connection_state(is_network_error(error) ? connection_state::connecting : connection_state::online_request);
    }

    void im::set_connection_state(connection_state state)
    {
        if (state == connection_state_)
            return;
        // A request's success ends neither "updating" (only the poll does) nor goes straight
        // from "connecting" to "online".
        if (state == connection_state::online_request)
        {
            if (connection_state_ == connection_state::updating)
                return;
            if (connection_state_ == connection_state::connecting)
                state = connection_state::updating;
        }
        connection_state_ = state;
        const char* text = state == connection_state::connecting ? "connecting" : (state == connection_state::updating ? "updating" : "online");
        auto coll = make_gui_collection();
        coll.set_value_as_string("state", text);
        post_to_gui("connection/state", 0, coll);
    }

    void im::resendPacket(std::shared_ptr<wim_packet> packet, std::shared_ptr<async_task_handlers> handlers, int32_t error)
    {
        if (!packet || !handlers || !handlers->on_result_)
            return;

        if (!packet->can_retry())
        {
            qWarning("%s packet resend limit reached: attempt count %d", std::string(packet->get_method()).c_str(),
                     packet->get_attempt_count());
            handlers->on_result_(error);
            return;
        }

        const auto delay = std::chrono::milliseconds(packet->get_retry_timeout());
        if (!g_core)
            return;
        g_core->add_single_shot_timer(
            [weak = weak_from_this(), packet, handlers]() {
                const auto self = weak.lock();
                if (!self)
                    return;
                qInfo("resend %s request in %d msecs (%d of %d)", std::string(packet->get_method()).c_str(), packet->get_retry_timeout(),
                      packet->get_attempt_count(), packet->get_retry_policy().max_resend_count);
                packet->set_params(self->make_wim_params());
                self->post_packet(packet)->on_result_ = std::move(handlers->on_result_);
            },
            delay);
    }

    void im::resendStartSessionPacket(const QString& reason, bool is_login)
    {
        if (!start_session_request_)
        {
            qWarning("failed to resend start session packet");
            return;
        }
        const auto& request = *start_session_request_;
        const std::string method(request.get_method());
        if (!request.can_retry())
        {
            qWarning("%s packet resend limit reached: attempt count %d", method.c_str(), request.get_attempt_count());
            return;
        }
        if (!g_core)
            return;
        g_core->add_single_shot_timer(
            [weak = weak_from_this(), reason, is_login]() {
                const auto self = weak.lock();
                if (!self || !self->start_session_request_)
                    return;
                const auto& packet = *self->start_session_request_;
                qInfo("resend %s request in %d msecs (%d of %d)", std::string(packet.get_method()).c_str(), packet.get_retry_timeout(),
                      packet.get_attempt_count(), packet.get_retry_policy().max_resend_count);
                self->start_session_running_ = false;
                self->start_session_internal(reason, is_login);
            },
            std::chrono::milliseconds(request.get_retry_timeout()));
    }

    void im::cancel_requests(bool complete_parked)
    {
        uint64_t new_id = 0;
        {
            std::lock_guard lock(stop_objects_->active_session_mutex);
            new_id = ++stop_objects_->active_session_id;
        }
        qInfo("cancel requests, new active_session_id=%llu", static_cast<unsigned long long>(new_id));

        // A send chain of the old session may have lost its request to the emptied queue, whose
        // completion then never comes: every chain starts again from the pending store when the
        // new session resumes what failed.
        for (auto& [contact, state] : contact_send_states_)
        {
            state.in_progress = false;
            stop_timer(state.timer_id);
        }

        if (complete_parked)
        {
            auto parked = std::move(failed_network_requests_);
            failed_network_requests_.clear();
            for (auto& entry : parked)
            {
                if (entry.handlers->on_result_)
                    entry.handlers->on_result_(entry.error);
            }
        }

        if (g_core)
            g_core->execute_core_context([] { curl_handler::instance().cancel_stopped_tasks(); });
    }

    uint64_t im::active_session_id() const
    {
        std::lock_guard lock(stop_objects_->active_session_mutex);
        return stop_objects_->active_session_id;
    }

    void im::repost_requests(std::list<parked_request>& requests)
    {
        auto entries = std::move(requests);
        requests.clear();
        for (auto& entry : entries)
        {
            entry.packet->set_params(make_wim_params());
            post_packet(entry.packet)->on_result_ = std::move(entry.handlers->on_result_);
        }
    }

    void im::resume_failed_network_requests()
    {
        // An empty task on the engine's task executer: whatever it queued before runs first.
        async_tasks_->run_async_function([] { return 0; })->on_result_ = [weak = weak_from_this()](int32_t) {
            const auto self = weak.lock();
            if (!self)
                return;
            self->post_contacts_pending_messages();
            self->resume_failed_dlg_states();
            self->resume_failed_set_attention();
            for (const auto& resume : self->resume_steps_)
                resume();
            if (self->is_messenger_enabled() && self->agreement_pending_)
                self->send_user_agreement(0);
            self->repost_requests(self->failed_network_requests_);
        };
    }

    void im::add_resume_step(std::function<void()> step)
    {
        resume_steps_.push_back(std::move(step));
    }

    void im::check_fetch_gap()
    {
        const int64_t now = current_time_ticks();
        if (!post_batching_ && now - last_fetch_reply_ > fetch_gap_ticks)
        {
            post_batching_ = true;
            batching_start_ = now;
        }
    }

    void im::post_im_created()
    {
        if (im_created_)
            return;
        im_created_ = true;
        post_to_gui("im/created", 0, coll_helper(nullptr, false));
        if (!g_core)
            return;
        if (user_activity_timer_id_ == -1)
        {
            user_activity_timer_id_ = g_core->add_timer(
                [weak = weak_from_this()]() {
                    if (const auto self = weak.lock())
                        self->check_user_activity();
                },
                std::chrono::milliseconds(5000));
        }
        if (store_timer_id_ == -1)
        {
            store_timer_id_ = g_core->add_timer(
                [weak = weak_from_this()]() {
                    if (const auto self = weak.lock())
                        self->save_cached_objects(false);
                },
                std::chrono::milliseconds(10000));
        }
    }

    void im::erase_auth_data()
    {
        auto& auth = *auth_params_;
        auth.clear();
        auth.tasks_aimsid.clear();
        qInfo("im %d erase auth", login_.id);
        const std::wstring path = auth_file_path().toStdWString();
        async_tasks_->run_async_function([path] { return QFile::remove(QString::fromStdWString(path)) ? 0 : 1; });
    }

    void im::download_file(int32_t, const QString&, const QString&, const QString&, bool, download_completion completion)
    {
        log_not_available("download_file");
        if (completion)
            completion(false);
    }

    void im::post_voip_msg_to_server(const voip_manager::VoipProtoMsg&) { log_not_available("post_voip_msg_to_server"); }
    void im::post_voip_alloc_to_server(const QString&) { log_not_available("post_voip_alloc_to_server"); }
    void im::send_callmon_message(const std::string&) { log_not_available("send_callmon_message"); }
    QString im::get_contact_text(const QString&) const { return {}; }
    void im::load_external_config() { log_not_available("load_external_config"); }
    void im::set_parallel_packets_count(int32_t count)
    {
        send_thread_->set_queue_limits(count > 0 ? count : parallel_packets_default);
    }
    void im::misc_support(int64_t seq, coll_helper&)
    {
        log_not_available("misc_support");
        auto coll = make_gui_collection();
        coll.set_value_as_bool("succeeded", false);
        post_to_gui("feedback/sent", seq, coll);
    }
    bool im::is_plexa_login() const { return false; }
    void im::resume_log_upload_tasks() { log_not_available("resume_log_upload_tasks"); }
    void im::on_encryption_enabled_changed() { log_not_available("on_encryption_enabled_changed"); }
    bool im::has_superapp_access_token() const { return false; }
    void im::reset_reactions_context() { log_not_available("reset_reactions_context"); }
    void im::start_reaction_indicators() { log_not_available("start_reaction_indicators"); }
    void im::stop_reaction_indicators() { log_not_available("stop_reaction_indicators"); }

    // The GUI requests below have no failure answer of their own: the GUI hears nothing, as
    // after a request that never reached the server.
    void im::update_message_to_contact(int64_t, coll_helper&) { log_not_available("update_message_to_contact"); }
    void im::send_message_typing(int64_t, const QString&, typing_status, const QString&) { log_not_available("send_message_typing"); }
    void im::delete_archive_messages(int64_t, const QString&, const std::vector<archive::delete_message_info>&)
    {
        log_not_available("delete_archive_messages");
    }
    void im::delete_archive_all_messages(int64_t, const QString&) { log_not_available("delete_archive_all_messages"); }
    void im::delete_archive_messages_from(int64_t, const QString&, int64_t) { log_not_available("delete_archive_messages_from"); }
    void im::make_archive_holes(const QString&) { log_not_available("make_archive_holes"); }
    void im::get_draft(const QString&) { log_not_available("get_draft"); }
    void im::set_draft(coll_helper&) { log_not_available("set_draft"); }
    void im::scheduled_messages_get(int64_t, const QString&, bool) { log_not_available("scheduled_messages_get"); }
    void im::scheduled_messages_flush(int64_t, const QString&, const std::vector<int64_t>&) { log_not_available("scheduled_messages_flush"); }
    void im::scheduled_messages_cancel(int64_t, const QString&, bool, const std::vector<int64_t>&, const std::vector<QString>&)
    {
        log_not_available("scheduled_messages_cancel");
    }
    void im::report_message(int64_t, const QString&, const QString&, const QString&, const QString&) { log_not_available("report_message"); }

    // These answer as their failed request would.
    void im::get_message_context(int64_t seq, const QString& contact, int64_t msgid)
    {
        log_not_available("get_message_context");
        auto coll = make_gui_collection();
        coll.set_value_as_qstring("contact", contact);
        coll.set_value_as_int64("id", msgid);
        coll.set_value_as_bool("is_network_error", false);
        post_to_gui("messages/context/error", seq, coll);
    }
    void im::pin_chat_message(int64_t seq, const QString&, int64_t, bool unpin)
    {
        post_not_available("pin_chat_message", "pin_message/error", seq, [unpin](coll_helper& c) {
            c.set_value_as_int("limit", 0);
            c.set_value_as_bool("unpin", unpin);
        });
    }
    void im::speech_to_text(int64_t seq, const QString&, const QString&)
    {
        post_not_available("speech_to_text", "files/speech_to_text/result", seq, [](coll_helper& c) {
            c.set_value_as_uint("comeback", 0);
            c.set_value_as_string("text", std::string());
        });
    }
    void im::set_avatar(int64_t seq, tools::binary_stream, const QString&, bool)
    {
        post_not_available("set_avatar", "set_avatar/result", seq, [seq](coll_helper& c) { c.set_value_as_int64("seq", seq); });
    }
    void im::save_file_to_cloud(int64_t seq, const tools::filesharing_id& id, const std::string&)
    {
        post_not_available("save_file_to_cloud", "cloud/save/result", seq, [&id](coll_helper& c) { set_cloud_file_keys(c, id); });
    }
    void im::cancel_save_file_to_cloud(int64_t seq, const tools::filesharing_id& id)
    {
        post_not_available("cancel_save_file_to_cloud", "cloud/cancel_save/result", seq, [&id](coll_helper& c) { set_cloud_file_keys(c, id); });
    }
    void im::get_cloud_file_link(int64_t seq, const tools::filesharing_id& id)
    {
        post_not_available("get_cloud_file_link", "cloud/get_link/result", seq, [&id](coll_helper& c) {
            c.set_value_as_string("link", std::string());
            set_cloud_file_keys(c, id);
        });
    }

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
