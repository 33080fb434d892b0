// The session engine's dialog states: a state from the server is compared with the stored one,
// stored, its messages merged into the archive and shown to the GUI; states reach the GUI one
// by one while polls come in and in batches after a gap.

#include <QtGlobal>

#include "common/utils/chat_id.h"
#include "core/archive/coll_util.h"
#include "core/archive/face.h"
#include "core/async_task.h"
#include "core/core_dispatcher.h"
#include "core/wim/auth_parameters.h"
#include "core/wim/events/fetch_event_dlg_state.h"
#include "core/wim/fortel/set_dlg_state.h"
#include "core/wim/packets/hide_chat.h"
#include "core/wim/im.h"
#include "core/wim/im_gui.h"

namespace core::wim
{
    namespace
    {
        constexpr int64_t ticks_per_second = 10'000'000;
        // States go out at once while the last poll reply is at most this old.
        constexpr int64_t immediate_post_window = 180 * ticks_per_second;
        // A batch of states ends at the first tick after this long.
        constexpr int64_t batch_lifetime = 60 * ticks_per_second;
        constexpr std::chrono::milliseconds batch_interval{ 100 };

        using history_block_ptr = std::shared_ptr<archive::history_block>;

        // Failures of a read mark that the resume sends again.
        bool is_network_class_error(int32_t error)
        {
            return error == 2 || error == 17 || error == 19 || error == 39 || error == 44 || error == 500;
        }

        history_block_ptr or_empty(const history_block_ptr& block)
        {
            return block ? block : std::make_shared<archive::history_block>();
        }
    }

    void im::on_event_dlg_state(fetch_event_dlg_state* event, std::shared_ptr<auto_callback> on_complete)
    {
        const std::string contact = event->get_aimid();
        auto tail = or_empty(event->get_tail_messages());
        auto intro = or_empty(event->get_intro_messages());
        archive::dlg_state incoming = event->get_dlg_state();
        get_archive()->get_dlg_state(QString::fromStdString(contact))->on_result_ =
            [weak = weak_from_this(), on_complete, contact, incoming, tail, intro](const archive::dlg_state& stored) {
                if (const auto self = weak.lock())
                    self->on_event_dlg_state_local_state_loaded(on_complete, contact, stored, incoming, tail, intro);
            };
    }

    void im::on_event_dlg_state_local_state_loaded(std::shared_ptr<auto_callback> on_complete, const std::string& contact,
                                                   const archive::dlg_state& stored, archive::dlg_state incoming, history_block_ptr tail,
                                                   history_block_ptr intro)
    {
        const bool stored_empty = stored.is_empty();
        const bool patch_changed = !stored_empty && !incoming.get_dlg_patch_version().empty() &&
                                   incoming.get_dlg_patch_version() != stored.get_history_patch_version();
        const bool del_up_to_changed = incoming.get_del_up_to() > stored.get_del_up_to();
        const bool last_message_newer = incoming.get_last_msgid() > 0 &&
                                        (stored.get_last_msgid() <= 0 || incoming.get_last_msgid() > stored.get_last_msgid());
        qDebug("compared stored and incoming dialog states aimid=<%s> last-msg-id=<%lld> dlg-patch=<%s> history-patch=<%s> "
               "patch-changed=<%s> local-del=<%lld> server-del=<%lld> del-up-to-changed=<%s>",
               contact.c_str(), static_cast<long long>(incoming.get_last_msgid()), incoming.get_dlg_patch_version().c_str(),
               stored.get_history_patch_version().c_str(), patch_changed ? "yes" : "no", static_cast<long long>(stored.get_del_up_to()),
               static_cast<long long>(incoming.get_del_up_to()), del_up_to_changed ? "yes" : "no");

        if (!tail->empty() || !intro->empty())
            on_event_dlg_state_post_senders(tail, intro, contact, incoming);
        incoming.set_pinned_messages(stored.get_pinned_messages());

        const QString qcontact = QString::fromStdString(contact);
        get_archive()->set_dlg_state(qcontact, incoming)->on_result_ = [weak = weak_from_this(), on_complete, contact, tail, intro, patch_changed,
                                                                        del_up_to_changed, last_message_newer,
                                                                        stored_empty](const archive::dlg_state& merged, const archive::dlg_state_changes&) {
            const auto self = weak.lock();
            if (!self)
                return;
            if (merged.get_last_msgid() == -1 || merged.get_last_msgid() == merged.get_last_message().msgid)
            {
                self->on_event_dlg_state_local_state_updated(on_complete, tail, intro, contact, merged, patch_changed, del_up_to_changed,
                                                             last_message_newer, stored_empty, false);
                return;
            }
            self->dlg_state_set_last_message_from_archive(contact, merged, on_complete, tail, intro, patch_changed, del_up_to_changed,
                                                          last_message_newer, stored_empty);
        };
    }

    void im::dlg_state_set_last_message_from_archive(const std::string& contact, const archive::dlg_state& state,
                                                     std::shared_ptr<auto_callback> on_complete, history_block_ptr tail, history_block_ptr intro,
                                                     bool patch_changed, bool del_up_to_changed, bool last_message_newer, bool stored_empty)
    {
        const QString qcontact = QString::fromStdString(contact);
        get_archive()->get_messages(qcontact, state.get_last_msgid(), 1, 0)->on_result_ =
            [weak = weak_from_this(), contact, qcontact, state, on_complete, tail, intro, patch_changed, del_up_to_changed, last_message_newer,
             stored_empty](archive::history_block_sptr messages, archive::first_load, archive::errors_list_sptr errors) {
                const auto self = weak.lock();
                if (!self)
                    return;
                if (errors && !errors->empty())
                {
                    qCritical("%s errors: ", "get_messages");
                    for (const auto& [id, error] : *errors)
                        qCritical("id: %lld error: %d;", static_cast<long long>(id), error);
                }
                archive::dlg_state copy = state;
                if (messages && !messages->empty() && messages->back()->msgid == state.get_last_msgid())
                    copy.set_last_message(*messages->back());
                self->get_archive()->set_dlg_state(qcontact, copy)->on_result_ =
                    [weak, contact, on_complete, tail, intro, patch_changed, del_up_to_changed, last_message_newer,
                     stored_empty](const archive::dlg_state& merged, const archive::dlg_state_changes&) {
                        if (const auto self = weak.lock())
                            self->on_event_dlg_state_local_state_updated(on_complete, tail, intro, contact, merged, patch_changed,
                                                                         del_up_to_changed, last_message_newer, stored_empty, false);
                    };
            };
    }

    void im::on_event_dlg_state_local_state_updated(std::shared_ptr<auto_callback> on_complete, history_block_ptr tail, history_block_ptr intro,
                                                    const std::string& contact, const archive::dlg_state& merged, bool patch_changed,
                                                    bool del_up_to_changed, bool last_message_newer, bool, bool extra)
    {
        const bool changed = !tail->empty() || !intro->empty() || del_up_to_changed || extra;
        post_dlg_state_to_gui(contact, false, changed, false);

        const bool last_in_tail = std::any_of(tail->begin(), tail->end(),
                                              [id = merged.get_last_msgid()](const auto& message) { return message->msgid == id; });
        if (patch_changed || (last_message_newer && !last_in_tail))
        {
            const auto& version = merged.get_history_patch_version();
            on_history_patch_version_changed(contact, version.empty() ? std::string("none") : version);
        }

        const QString qcontact = QString::fromStdString(contact);
        if (del_up_to_changed && tail->empty() && intro->empty())
        {
            // Cutting the stored history up to the mark is the deletions' work; the shown last
            // message goes at once.
            get_archive()->delete_messages_up_to(qcontact, merged.get_del_up_to())->on_result_ = [on_complete](int32_t) {
                on_complete->callback(0);
            };
            clear_last_message_in_dlg_state(contact);
            return;
        }

        get_archive()->remove_messages_from_not_sent(qcontact, false, tail, intro)->on_result_ =
            [weak = weak_from_this(), on_complete, tail, intro, contact, qcontact, merged, patch_changed, del_up_to_changed,
             last_message_newer](int32_t) {
                const auto self = weak.lock();
                if (!self)
                    return;
                if (self->is_dialog_opened(contact))
                {
                    auto coll = make_gui_collection();
                    coll.set_value_as_bool("result", true);
                    coll.set_value_as_string("contact", contact);
                    self->serialize_messages_to_gui("messages", *tail, coll);
                    self->serialize_messages_to_gui("intro_messages", *intro, coll);
                    coll.set_value_as_int64("theirs_last_delivered", merged.theirs_last_delivered_);
                    coll.set_value_as_int64("theirs_last_read", merged.theirs_last_read_);
                    coll.set_value_as_int64("last_msg_in_index", merged.get_last_msgid());
                    coll.set_value_as_qstring("my_aimid", self->get_auth_parameters().aimid);
                    post_to_gui("messages/received/dlg_state", 0, coll);
                }

                // The intro goes in first: it is the older part of the dialog.
                auto messages = std::make_shared<archive::history_block>(*intro);
                messages->insert(messages->end(), tail->begin(), tail->end());
                int32_t count = static_cast<int32_t>(tail->size());
                if (!tail->empty() && !intro->empty())
                    count = intro->back()->msgid == tail->front()->prev_msgid ? count + static_cast<int32_t>(intro->size()) : -1;
                const int64_t last_id = tail->empty() ? merged.get_last_msgid() : tail->back()->msgid;

                self->get_archive()->update_history(qcontact, messages, -1, archive::local_history::has_older_message_id::yes)->on_result_ =
                    [weak, on_complete, contact, merged, patch_changed, del_up_to_changed, last_message_newer, last_id,
                     count](archive::headers_list_sptr headers, const archive::dlg_state& state, const archive::dlg_state_changes&,
                            archive::storage::result_type result) {
                        const auto self = weak.lock();
                        if (!self)
                            return;
                        if (!result.succeeded)
                            qCritical("%s error is %d", "update_history", result.error);
                        if (headers && std::any_of(headers->begin(), headers->end(), [](const auto& h) { return h.is_updated(); }))
                            self->get_messages_for_update(contact);
                        self->on_event_dlg_state_history_updated(on_complete, patch_changed, state, contact, last_id, count,
                                                                 del_up_to_changed, last_message_newer);
                    };
            };
    }

    void im::on_event_dlg_state_history_updated(std::shared_ptr<auto_callback> on_complete, bool patch_changed, const archive::dlg_state& state,
                                                const std::string& contact, int64_t last_id, int32_t count, bool del_up_to_changed,
                                                bool last_message_newer)
    {
        const QString qcontact = QString::fromStdString(contact);
        get_archive()->has_not_sent_messages(qcontact, archive::PendingMessageType{})->on_result_ =
            [weak = weak_from_this(), on_complete, patch_changed, state, contact, qcontact, last_id, count, del_up_to_changed,
             last_message_newer](bool has_pending) {
                const auto self = weak.lock();
                if (!self)
                    return;
                const bool skip = (count == 0 && !patch_changed && !last_message_newer) || last_id <= 0 ||
                                  (!has_pending && !self->is_dialog_opened(contact));
                if (!skip)
                    self->download_holes(contact);
                if (del_up_to_changed)
                {
                    self->get_archive()->delete_messages_up_to(qcontact, state.get_del_up_to())->on_result_ = [on_complete](int32_t) {
                        on_complete->callback(0);
                    };
                    return;
                }
                if (skip)
                    self->post_outgoing_count_to_gui(contact);
                on_complete->callback(0);
            };
    }

    void im::on_event_dlg_state_post_senders(const history_block_ptr& tail, const history_block_ptr& intro, const std::string& contact,
                                             archive::dlg_state& incoming)
    {
        const int64_t last_id = incoming.get_last_msgid();
        for (const auto* block : { tail.get(), intro.get() })
        {
            const auto found = std::find_if(block->rbegin(), block->rend(), [last_id](const auto& m) { return m->msgid == last_id; });
            if (found != block->rend())
            {
                incoming.set_last_message(**found);
                break;
            }
        }

        std::vector<QString> senders;
        const QString qcontact = QString::fromStdString(contact);
        for (const auto* block : { tail.get(), intro.get() })
        {
            for (const auto& message : *block)
            {
                QString sender;
                if (message->chat)
                    sender = message->chat->sender;
                else if (!message->sender_friendly.isEmpty())
                    sender = qcontact;
                if (!sender.isEmpty() && std::find(senders.begin(), senders.end(), sender) == senders.end())
                    senders.push_back(sender);
            }
        }

        auto coll = make_gui_collection();
        if (!contact.empty())
            coll.set_value_as_string("aimid", contact);
        ibase_ptr<iarray> list(coll->create_array());
        for (const auto& sender : senders)
            archive::coll::push_qstring(coll.get(), list.get(), sender);
        coll.set_value_as_array("senders", list.get());
        post_to_gui("messages/received/senders", 0, coll);
    }

    std::shared_ptr<async_task_handlers> im::post_dlg_state_to_gui(const std::string& contact, bool, bool serialize_message, bool)
    {
        // Adding the chat to the active dialogs and the display names of the people in it
        // belong to the contact list, which this engine does not hold yet.
        auto handlers = std::make_shared<async_task_handlers>();
        get_archive()->get_dlg_state(QString::fromStdString(contact))->on_result_ = [weak = weak_from_this(), contact, serialize_message,
                                                                                    handlers](const archive::dlg_state& state) {
            const auto self = weak.lock();
            if (!self)
                return;
            auto coll = make_gui_collection();
            coll.set_value_as_string("contact", contact);
            coll.set_value_as_qstring("my_aimid", self->get_auth_parameters().aimid);
            coll.set_value_as_bool("is_chat", Utils::isChat(QString::fromStdString(contact)));
            state.serialize(coll, self->get_auth_parameters().time_offset, self->get_fetch_parameters().last_fetch_time, serialize_message);
            self->post_dlg_state_to_gui(contact, coll);
            if (handlers->on_result_)
                handlers->on_result_(0);
        };
        return handlers;
    }

    void im::post_dlg_state_to_gui(const std::string& contact, coll_helper coll)
    {
        queued_dlg_states_.emplace_back(contact, coll);
        const int64_t now = current_time_ticks();
        if (!post_batching_)
        {
            if (now - last_fetch_reply_ <= immediate_post_window)
            {
                post_queued_messages_to_gui();
                return;
            }
            post_batching_ = true;
            batching_start_ = now;
        }
        set_queued_dlg_states_timer();
    }

    void im::set_queued_dlg_states_timer()
    {
        if (dlg_state_timer_id_ != -1 || !g_core)
            return;
        dlg_state_timer_id_ = g_core->add_timer(
            [weak = weak_from_this()]() {
                const auto self = weak.lock();
                if (!self)
                    return;
                self->post_queued_messages_to_gui();
                if (current_time_ticks() - self->batching_start_ > batch_lifetime)
                {
                    self->post_batching_ = false;
                    self->stop_timer(self->dlg_state_timer_id_);
                }
            },
            batch_interval);
    }

    void im::post_queued_dlg_states_to_gui()
    {
        if (queued_dlg_states_.empty())
            return;
        auto queued = std::exchange(queued_dlg_states_, {});
        if (!auth_params_->is_valid() || end_session_running_)
            return;
        auto coll = make_gui_collection();
        coll.set_value_as_qstring("my_aimid", auth_params_->aimid);
        ibase_ptr<iarray> list(coll->create_array());
        list->reserve(static_cast<int32_t>(queued.size()));
        for (const auto& [contact, state] : queued)
            archive::coll::push_collection(coll.get(), list.get(), state.get());
        coll.set_value_as_array("dlg_states", list.get());
        post_to_gui("dlg_states", 0, coll);
    }

    void im::post_queued_messages_to_gui()
    {
        post_queued_dlg_states_to_gui();
        for (const auto& [name, seq, coll] : std::exchange(queued_messages_, {}))
            post_to_gui(name, seq, coll);
    }

    void im::clear_last_message_in_dlg_state(const std::string& contact)
    {
        const QString qcontact = QString::fromStdString(contact);
        get_archive()->get_dlg_state(qcontact)->on_result_ = [weak = weak_from_this(), contact, qcontact](const archive::dlg_state& stored) {
            const auto self = weak.lock();
            if (!self)
                return;
            archive::dlg_state state = stored;
            archive::history_message cleared = stored.get_last_message();
            cleared.text.clear();
            cleared.reset_parts();
            state.set_last_message(cleared);
            state.set_unread_count(0);
            state.attention_ = false;
            state.visible_ = true;
            state.last_message_unsent_ = true;
            self->get_archive()->set_dlg_state(qcontact, state)->on_result_ = [weak, contact](const archive::dlg_state&,
                                                                                              const archive::dlg_state_changes&) {
                if (const auto self = weak.lock())
                    self->post_dlg_state_to_gui(contact, false, true, true);
            };
        };
    }

    void im::set_last_read(const std::string& contact, int64_t id, message_read_mode mode)
    {
        const QString qcontact = QString::fromStdString(contact);
        get_archive()->get_dlg_state(qcontact)->on_result_ = [weak = weak_from_this(), contact, id, mode](const archive::dlg_state& stored) {
            const auto self = weak.lock();
            if (!self || stored.last_message_unsent_)
                return;
            const bool all = mode == message_read_mode::read_all;
            const bool unread = stored.unread_count_ && *stored.unread_count_ != 0;
            if (!(stored.yours_last_read_ < id || unread || (all && stored.last_read_mention_ < id)))
                return;
            archive::dlg_state state = stored;
            state.yours_last_read_ = id;
            state.unread_count_ = 0;
            if (all)
                state.last_read_mention_ = id;
            self->store_read_mark(contact, state, [all](const archive::dlg_state& result) {
                return set_dlg_state_params{ QString(), -1, result.yours_last_read_, all ? int64_t(0) : int64_t(set_dlg_state_params::exclude_mention), {} };
            });
        };
    }

    void im::set_last_read_mention(const std::string& contact, int64_t id)
    {
        const QString qcontact = QString::fromStdString(contact);
        get_archive()->get_dlg_state(qcontact)->on_result_ = [weak = weak_from_this(), contact, id](const archive::dlg_state& stored) {
            const auto self = weak.lock();
            if (!self || stored.last_message_unsent_ || stored.last_read_mention_ >= id)
                return;
            archive::dlg_state state = stored;
            state.last_read_mention_ = id;
            state.unread_mentions_count_.reset();
            state.unread_count_.reset();
            self->store_read_mark(contact, state, [](const archive::dlg_state& result) {
                return set_dlg_state_params{ QString(), -1, result.last_read_mention_, set_dlg_state_params::exclude_text, {} };
            });
        };
    }

    void im::set_last_read_partial(const std::string& contact, int64_t id)
    {
        const QString qcontact = QString::fromStdString(contact);
        get_archive()->get_dlg_state(qcontact)->on_result_ = [weak = weak_from_this(), contact, id](const archive::dlg_state& stored) {
            const auto self = weak.lock();
            if (!self || stored.last_message_unsent_)
                return;
            const bool unread = stored.unread_count_ && *stored.unread_count_ != 0;
            if (!(stored.last_read_mention_ < id || stored.yours_last_read_ < id || (unread && stored.yours_last_read_ == id)))
                return;
            archive::dlg_state state = stored;
            state.last_read_mention_ = id;
            state.yours_last_read_ = id;
            state.unread_count_.reset();
            state.unread_mentions_count_.reset();
            const bool post_now = !unread;
            self->store_read_mark(contact, state, [weak, contact, post_now](const archive::dlg_state& result) {
                if (const auto self = weak.lock(); self && post_now)
                    self->post_dlg_state_to_gui(contact, false, true, false);
                qInfo("send to server dlgState. Chat %s, last read %lld", contact.c_str(), static_cast<long long>(result.yours_last_read_));
                return set_dlg_state_params{ QString(), -1, result.yours_last_read_, 0, {} };
            });
        };
    }

    void im::store_read_mark(const std::string& contact, const archive::dlg_state& state,
                             std::function<set_dlg_state_params(const archive::dlg_state&)> make_params)
    {
        const QString qcontact = QString::fromStdString(contact);
        get_archive()->set_dlg_state(qcontact, state)->on_result_ = [weak = weak_from_this(), contact, qcontact,
                                                                     make_params = std::move(make_params)](const archive::dlg_state& result,
                                                                                                           const archive::dlg_state_changes&) {
            const auto self = weak.lock();
            if (!self)
                return;
            auto params = make_params(result);
            params.aimid = qcontact;
            self->set_dlg_state(std::move(params))->on_result_ = [weak, contact](int32_t) {
                if (const auto self = weak.lock())
                    self->post_dlg_state_to_gui(contact, false, true, false);
            };
        };
    }

    std::shared_ptr<async_task_handlers> im::set_dlg_state(set_dlg_state_params params)
    {
        auto handlers = std::make_shared<async_task_handlers>();
        const std::string contact = params.aimid.toStdString();
        post_packet(std::make_shared<wim::set_dlg_state>(make_wim_params(), std::move(params)))->on_result_ = [weak = weak_from_this(), contact,
                                                                                                              handlers](int32_t error) {
            const auto self = weak.lock();
            if (!self)
                return;
            if (is_network_class_error(error))
                self->failed_dlg_states_.insert(contact);
            if (handlers->on_result_)
                handlers->on_result_(error);
        };
        return handlers;
    }

    void im::resume_failed_dlg_states()
    {
        for (const auto& contact : std::exchange(failed_dlg_states_, {}))
        {
            const QString qcontact = QString::fromStdString(contact);
            get_archive()->get_dlg_state(qcontact)->on_result_ = [weak = weak_from_this(), qcontact](const archive::dlg_state& state) {
                const auto self = weak.lock();
                if (!self)
                    return;
                const int64_t read = state.yours_last_read_;
                const int64_t mention = state.last_read_mention_;
                if (read > 0 && read == mention)
                {
                    self->set_dlg_state({ qcontact, -1, read, 0, {} });
                    return;
                }
                if (mention > 0)
                    self->set_dlg_state({ qcontact, -1, mention, set_dlg_state_params::exclude_text, {} });
                if (read > 0)
                    self->set_dlg_state({ qcontact, -1, read, set_dlg_state_params::exclude_mention, {} });
            };
        }
    }

    void im::hide_dlg_state(const QString& contact)
    {
        get_archive()->get_dlg_state(contact)->on_result_ = [weak = weak_from_this(), contact](const archive::dlg_state& stored) {
            const auto self = weak.lock();
            if (!self)
                return;
            archive::dlg_state state = stored;
            state.visible_ = false;
            state.unread_count_.reset();
            self->get_archive()->set_dlg_state(contact, state);
        };
    }

    void im::hide_chat(const QString& contact)
    {
        get_archive()->get_dlg_state(contact)->on_result_ = [weak = weak_from_this(), contact](const archive::dlg_state& state) {
            if (const auto self = weak.lock())
                self->hide_chat_async(contact, state.get_last_msgid(), nullptr);
        };
    }

    void im::hide_chat_async(const QString& contact, int64_t last_msg_id, std::function<void(int32_t)> done)
    {
        // The active dialogs are kept with the contact list, which this engine does not hold
        // yet; the GUI still hears that the chat left them.
        post_packet(std::make_shared<wim::hide_chat>(make_wim_params(), contact, last_msg_id))->on_result_ = [weak = weak_from_this(), contact,
                                                                                                        done](int32_t error) {
            if (!weak.lock())
                return;
            if (error == 0)
            {
                auto coll = make_gui_collection();
                coll.set_value_as_qstring("contact", contact);
                post_to_gui("active_dialogs_hide", 0, coll);
            }
            if (done)
                done(error);
        };
    }

    void im::set_attention_attribute(int64_t, const QString& contact, bool value, bool resume)
    {
        if (!resume)
            get_archive()->update_attention_attribute(contact, value);
        post_packet(std::make_shared<wim::set_attention_attribute>(make_wim_params(), contact, value))->on_result_ =
            [weak = weak_from_this(), contact](int32_t error) {
                const auto self = weak.lock();
                if (self && is_network_class_error(error))
                    self->failed_attention_.insert(contact);
            };
    }

    void im::resume_failed_set_attention()
    {
        for (const auto& contact : std::exchange(failed_attention_, {}))
        {
            get_archive()->get_dlg_state(contact)->on_result_ = [weak = weak_from_this(), contact](const archive::dlg_state& state) {
                if (const auto self = weak.lock())
                    self->set_attention_attribute(0, contact, state.attention_, true);
            };
        }
    }

    void im::get_unreads(const QString& contact)
    {
        get_archive()->get_unreads(contact)->on_result_ = [weak = weak_from_this(), contact](archive::unreads counts) {
            if (!weak.lock())
                return;
            auto coll = make_gui_collection();
            if (!contact.isEmpty())
                coll.set_value_as_qstring("contact", contact);
            coll.set_value_as_int("unreads", counts.unreads);
            coll.set_value_as_int("unreads_mentions", counts.unreads_mentions);
            coll.set_value_as_int("attention", counts.attention ? 1 : 0);
            post_to_gui("unreads", 0, coll);
        };
    }
}
