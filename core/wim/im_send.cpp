// The session engine's sending: every outgoing message is stored as pending first; one chain
// per contact then sends the contact's pending messages one at a time, each only after the
// previous one succeeded; the completions write sent messages into the history, take them out
// of the pending store and tell the GUI; refused ones are kept, marked or given up.

#include <chrono>

#include <QtGlobal>

#include "core/archive/coll_util.h"
#include "core/archive/face.h"
#include "core/archive/not_sent_message.h"
#include "core/async_task.h"
#include "core/core_dispatcher.h"
#include "core/tools/auto_scope.h"
#include "core/wim/auth_parameters.h"
#include "core/wim/contactlist.h"
#include "core/wim/im.h"
#include "core/wim/im_gui.h"
#include "core/configuration/features.h"
#include "core/wim/packets/send_message.h"
#include "core/wim/packets/zendi_send_message.h"
#include "core/wim/send_pending_result.h"

namespace core::wim
{
    namespace
    {
        using ticks = std::chrono::duration<int64_t, std::ratio<1, 10'000'000>>;
        // A message posted less than this long ago waits for the chain's timer.
        constexpr int64_t repost_gap_ticks = 9'999'999;
        constexpr std::chrono::milliseconds chain_restart_interval{ 1000 };

        // Send results after which another attempt is pointless.
        bool is_final_send_error(int32_t code)
        {
            switch (code)
            {
                case 18: case 31: case 50: case 56: case 57: case 60: case 61: case 1004: case 1005:
                case 10026: case 10027: case 10028: case 10029: case 10030: case 10031: case 10100: case 10101: case 10401:
                    return true;
                default:
                    return false;
            }
        }

        std::shared_ptr<archive::history_block> one_message(archive::history_message_sptr message)
        {
            return std::make_shared<archive::history_block>(archive::history_block{ std::move(message) });
        }
    }

    void im::on_send_message(int64_t seq, coll_helper& params)
    {
        QStringList recipients;
        if (params.is_value_exist("contacts"))
            recipients = params.get_value_as_qstring_list("contacts");
        else
            recipients.push_back(params.get_value_as_qstring("contact"));

        const auto request_params = make_wim_params();
        for (const auto& recipient : recipients)
        {
            // A message without a recipient could never be delivered and would wait in the
            // pending store for ever.
            if (recipient.isEmpty())
            {
                qWarning("send_message without a recipient is ignored");
                continue;
            }
            send_message_to_contact(seq, recipient.toStdString(), archive::not_sent_message::make(recipient, params, request_params));
        }
    }

    void im::send_message_to_contact(int64_t seq, const std::string& contact, std::shared_ptr<archive::not_sent_message> message)
    {
        get_archive()->insert_or_update_not_sent_message(contact, message)->on_result_ = [weak = weak_from_this(), seq, contact,
                                                                                            message](int32_t) {
            const auto self = weak.lock();
            if (!self)
                return;
            self->post_contacts_pending_messages();
            // A scheduled message is not shown as pending; its chat's scheduled list is the
            // scheduled messages' own work.
            if (message->get_message()->scheduled_meta_)
                return;
            if (self->is_dialog_opened(contact))
                self->post_pending_messages_to_gui(seq, *message);

            const QString qcontact = QString::fromStdString(contact);
            self->get_archive()->get_dlg_state(qcontact)->on_result_ = [weak, contact, qcontact, message](const archive::dlg_state& stored) {
                const auto self = weak.lock();
                if (!self)
                    return;
                archive::dlg_state state = stored;
                const auto& sent = *message->get_message();
                if (sent.msgid > 0)
                    state.set_last_msgid(sent.msgid);
                state.set_last_message(sent);
                state.set_unread_count(0);
                state.visible_ = true;
                state.last_message_unsent_ = true;
                self->get_archive()->set_dlg_state(qcontact, state)->on_result_ = [weak, contact](const archive::dlg_state&,
                                                                                                    const archive::dlg_state_changes&) {
                    if (const auto self = weak.lock())
                        self->post_dlg_state_to_gui(contact, false, true, false);
                };
            };
        };
    }

    void im::post_contacts_pending_messages()
    {
        get_archive()->get_pending_contacts()->on_result_ = [weak = weak_from_this()](const std::vector<std::string>& contacts) {
            const auto self = weak.lock();
            if (!self)
                return;
            for (const auto& contact : contacts)
            {
                self->contact_send_states_.try_emplace(contact);
                self->post_pending_messages(contact, false);
            }
        };
    }

    void im::post_pending_messages(const std::string& contact, bool force)
    {
        const auto it = contact_send_states_.find(contact);
        if (it == contact_send_states_.end())
            return;
        auto& state = it->second;
        if (state.in_progress && !force)
            return;
        state.in_progress = true;
        state.session_id = active_session_id();
        stop_timer(state.timer_id);

        // Each step goes on only while the chain's session is the engine's; a new session
        // restarts the chain.
        const auto chain_of = [contact, session = state.session_id](im& self) -> contact_send_state* {
            const auto entry = self.contact_send_states_.find(contact);
            if (entry == self.contact_send_states_.end() || entry->second.session_id != session || self.active_session_id() != session)
                return nullptr;
            return &entry->second;
        };

        get_archive()->get_pending_message_by_aimid(contact)->on_result_ = [weak = weak_from_this(), contact,
                                                                            chain_of](archive::not_sent_message_sptr message) {
            const auto self = weak.lock();
            if (!self)
                return;
            const auto entry = self->contact_send_states_.find(contact);
            if (entry == self->contact_send_states_.end() || !chain_of(*self))
                return;
            if (!message)
            {
                entry->second.in_progress = false;
                return;
            }

            const auto now = std::chrono::system_clock::now();
            if (std::chrono::duration_cast<ticks>(now - message->get_post_time()).count() > repost_gap_ticks)
            {
                self->get_archive()->update_message_post_time(message->get_internal_id().toStdString(), now)->on_result_ =
                    [weak, contact, message, chain_of](int32_t) {
                        const auto self = weak.lock();
                        if (!self || !chain_of(*self))
                            return;
                        self->send_pending_message_async(0, message)->on_result_ = [weak, contact, message, chain_of](int32_t code) {
                            const auto self = weak.lock();
                            if (!self)
                                return;
                            if (code != 0)
                                qWarning("send message error: %d, reqId: %s", code, qPrintable(message->get_internal_id()));
                            auto* chain = chain_of(*self);
                            if (!chain)
                                return;
                            if (code == 0)
                            {
                                self->post_pending_messages(contact, true);
                                return;
                            }
                            chain->in_progress = false;
                        };
                    };
                return;
            }

            if (g_core)
            {
                entry->second.timer_id = g_core->add_timer(
                    [weak, contact]() {
                        if (const auto self = weak.lock())
                            self->post_pending_messages(contact, true);
                    },
                    chain_restart_interval);
            }
        };
    }

    std::shared_ptr<async_task_handlers> im::send_pending_message_async(int64_t seq, std::shared_ptr<archive::not_sent_message> pending)
    {
        auto handlers = std::make_shared<async_task_handlers>();
        const auto& m = *pending->get_message();
        const bool scheduled = m.scheduled_meta_.has_value();
        qInfo("for contact: %s; reqId: %s; is_scheduled: %d", qPrintable(pending->get_aimid()), qPrintable(m.internal_id), scheduled ? 1 : 0);

        std::optional<smartreply_marker> smartreply;
        if (const auto& marker = pending->get_smartreply())
            smartreply = smartreply_marker{ marker->msg_id, marker->type };
        const int64_t update_msgid = (!scheduled && m.msgid > 0) ? m.msgid : 0;
        const auto format = m.format.value_or(archive::format_data{});
        const auto caption_format = m.description_format.value_or(archive::format_data{});

        const send_pending_result completion(seq, weak_from_this(), handlers, pending);
        const auto post = [this, &completion](auto request) {
            post_packet(request)->on_result_ = [weak = weak_from_this(), completion, request](int32_t code) {
                if (weak.lock())
                    completion(code, sent_message_reply::of(*request));
            };
        };
        // The JSON-API request where the configuration and the protocol version allow it.
        if (is_message_send_api_enabled())
        {
            post(std::make_shared<zendi_send_message>(make_wim_params(), m, update_msgid, pending->get_post_internal_id(), pending->get_aimid(),
                                                      m.get_text(), format, m.quotes, m.mentions, m.description, caption_format, m.url,
                                                      m.shared_contact, m.geo, m.poll, m.task, smartreply, pending->get_draft_delete_time()));
        }
        else
        {
            post(std::make_shared<send_message>(make_wim_params(), m, update_msgid, m.get_type(), pending->get_post_internal_id(),
                                                 pending->get_aimid(), m.get_text(), format, m.quotes, m.mentions, m.description,
                                                 caption_format, m.url, m.shared_contact, m.geo, m.poll, m.task, smartreply,
                                                 pending->get_draft_delete_time()));
        }
        return handlers;
    }

    void im::on_sent_message_in_history(const std::shared_ptr<archive::not_sent_message>& pending, const history_block_ptr& messages,
                                        std::shared_ptr<std::vector<archive::message_header>>, const archive::dlg_state&,
                                        const archive::dlg_state_changes&, const archive::storage::result_type& result,
                                        std::shared_ptr<tools::auto_scope_impl> scope)
    {
        const QString contact = pending->get_aimid();
        const std::string contact_id = contact.toStdString();
        post_message_status_to_gui("messages", messages, contact_id, 0);
        if (!result.succeeded)
            qCritical("%s error is %d", "update_history", result.error);

        const int64_t edited_id = pending->get_message_id();
        if (edited_id > 0)
            get_archive()->clear_edit_backup(contact, edited_id);

        get_archive()->remove_messages_from_not_sent(contact, false, messages)->on_result_ = [weak = weak_from_this(), contact, contact_id,
                                                                                              messages, scope](int32_t) {
            const auto self = weak.lock();
            if (!self)
                return;
            self->post_outgoing_count_to_gui(contact_id);
            self->get_archive()->get_dlg_state(contact)->on_result_ = [weak, contact, contact_id, messages, scope](const archive::dlg_state& stored) {
                const auto self = weak.lock();
                if (!self || messages->empty())
                    return;
                const auto& sent = *messages->front();
                // Only while the dialog still shows this message as its last one.
                if (!stored.has_last_msgid() || stored.get_last_message().internal_id != sent.internal_id)
                    return;
                archive::dlg_state state = stored;
                state.set_last_message(sent);
                state.set_last_msgid(sent.msgid);
                state.last_message_unsent_ = false;
                self->get_archive()->set_dlg_state(contact, state)->on_result_ = [weak, contact_id, scope](const archive::dlg_state&,
                                                                                                           const archive::dlg_state_changes&) {
                    if (const auto self = weak.lock())
                        self->post_dlg_state_to_gui(contact_id, false, true, false);
                };
            };
        };
    }

    void im::on_sent_message_scheduled(const std::shared_ptr<archive::not_sent_message>& pending,
                                       const std::shared_ptr<archive::history_message>& message, const sent_message_reply& reply,
                                       const archive::scheduled_state& local)
    {
        const QString contact = pending->get_aimid();
        const auto number = [](const QString& text) {
            bool ok = false;
            const qlonglong value = text.toLongLong(&ok);
            return ok ? value : 0;
        };
        const QString reply_version = reply.scheduled.get_history_version();
        // Only the next version follows on from what is stored; anything else waits for the
        // next refresh of the chat's scheduled list.
        if (number(reply_version) - number(QString::fromStdString(local.history_version)) != 1)
        {
            get_archive()->remove_messages_from_not_sent(contact, true, message);
            return;
        }

        archive::scheduled_state state = local;
        state.history_version = reply_version.toStdString();
        state.queued_count = static_cast<uint32_t>(std::max(0, reply.scheduled.get_queued_messages_count()));
        auto scheduled = std::make_shared<archive::history_message>(*message);
        if (scheduled->scheduled_meta_ && scheduled->scheduled_meta_->has_id())
        {
            const int64_t id = scheduled->scheduled_meta_->id;
            const auto it = std::find_if(state.messages.begin(), state.messages.end(), [id](const auto& m) {
                return m->scheduled_meta_ && m->scheduled_meta_->id == id;
            });
            if (it != state.messages.end())
            {
                scheduled->scheduled_meta_->is_edited = true;
                *it = scheduled;
            }
        }
        else
        {
            if (!scheduled->scheduled_meta_)
                scheduled->scheduled_meta_.emplace();
            scheduled->scheduled_meta_->id = reply.scheduled.get_scheduled_msg_id();
            state.messages.push_back(scheduled);
        }
        get_archive()->set_scheduled_state(contact, state)->on_result_ = [weak = weak_from_this(), contact, message](int32_t) {
            if (const auto self = weak.lock())
                self->get_archive()->remove_messages_from_not_sent(contact, true, message);
        };
    }

    void im::process_rejected_by_server_message(int64_t seq, const std::shared_ptr<archive::not_sent_message>& pending, int32_t code,
                                                const std::string& poll_id, const std::string& task_id)
    {
        const QString contact = pending->get_aimid();
        const std::string contact_id = contact.toStdString();
        const QString internal_id = pending->get_internal_id();
        const int64_t edited_id = pending->get_message_id();

        // The message stays stored, marked with the code as its send error, out of the send
        // chain until the user sends it again; the chat shows it as failed.
        const auto keep_as_failed = [&]() {
            get_archive()->mark_message_as_rejected_by_server(contact_id, internal_id.toStdString(), code)->on_result_ =
                [weak = weak_from_this(), pending, contact, contact_id, code, poll_id, task_id](int32_t) {
                    const auto self = weak.lock();
                    if (!self)
                        return;
                    auto message = std::make_shared<archive::history_message>(*pending->get_message());
                    message->send_error = static_cast<uint32_t>(code);
                    if (!poll_id.empty())
                        message->set_poll_id(poll_id);
                    if (!task_id.empty())
                        message->set_task_id(task_id);
                    if (message->scheduled_meta_)
                        return;
                    self->get_archive()->get_dlg_state(contact)->on_result_ = [weak, contact, contact_id, message](const archive::dlg_state& stored) {
                        const auto self = weak.lock();
                        if (!self)
                            return;
                        archive::dlg_state state = stored;
                        state.set_last_message(*message);
                        state.visible_ = true;
                        self->get_archive()->set_dlg_state(contact, state)->on_result_ = [weak, contact_id, message](const archive::dlg_state&,
                                                                                                                     const archive::dlg_state_changes&) {
                            const auto self = weak.lock();
                            if (!self)
                                return;
                            self->post_message_status_to_gui("pending_messages", one_message(message), contact_id, 0);
                            self->post_dlg_state_to_gui(contact_id, false, true, false);
                        };
                    };
                };
        };

        if (code == wpie_send_error_603)
        {
            keep_as_failed();
            return;
        }

        if (code == wpie_send_forbidden)
        {
            auto coll = make_gui_collection();
            coll.set_value_as_int("error", code);
            post_to_gui("edit_messages/error", seq, coll);
            if (edited_id > 0)
            {
                get_archive()->revert_editing_message(contact, edited_id)->on_result_ = [weak = weak_from_this(), contact_id, edited_id](int32_t) {
                    const auto self = weak.lock();
                    if (!self)
                        return;
                    auto updated = make_gui_collection();
                    updated.set_value_as_bool("result", true);
                    updated.set_value_as_string("contact", contact_id);
                    updated.set_value_as_qstring("my_aimid", self->get_auth_parameters().aimid);
                    ibase_ptr<iarray> ids(updated->create_array());
                    archive::coll::push_int64(updated.get(), ids.get(), edited_id);
                    updated.set_value_as_array("ids", ids.get());
                    post_to_gui("messages/received/updated", 0, updated);
                    self->post_dlg_state_to_gui(contact_id, false, true, false);
                };
            }
        }
        else if (!is_final_send_error(code))
        {
            if (pending->get_post_attempts() < archive::not_sent_message::max_post_attempts)
            {
                pending->increment_post_attempts();
                get_archive()->update_if_exist_not_sent_message(contact_id, pending);
                return;
            }
            qInfo("post attempts count exhausted. reqId %s, msgId %lld", qPrintable(internal_id), static_cast<long long>(edited_id));
            // Given up on, but not thrown away: what the user wrote stays until sent again.
            keep_as_failed();
            return;
        }

        get_archive()->remove_messages_from_not_sent(contact, true, pending->get_message());
        if (edited_id > 0)
            get_archive()->clear_edit_backup(contact, edited_id);
    }

    void im::post_pending_messages_to_gui(int64_t seq, const archive::not_sent_message& message)
    {
        auto coll = make_gui_collection();
        if (!message.get_aimid().isEmpty())
            coll.set_value_as_qstring("contact", message.get_aimid());
        ibase_ptr<iarray> list(coll->create_array());
        coll_helper item(coll->create_collection(), true);
        message.serialize_for_gui(item, get_auth_parameters().time_offset);
        archive::coll::push_collection(coll.get(), list.get(), item.get());
        coll.set_value_as_array("pending_messages", list.get());
        if (!get_auth_parameters().aimid.isEmpty())
            coll.set_value_as_qstring("my_aimid", get_auth_parameters().aimid);
        coll.set_value_as_bool("result", true);
        post_to_gui("archive/messages/pending", seq, coll);
    }

    void im::post_message_status_to_gui(std::string_view key, const history_block_ptr& messages, const std::string& contact, int64_t seq)
    {
        auto coll = make_gui_collection();
        coll.set_value_as_bool("result", true);
        if (!contact.empty())
            coll.set_value_as_string("contact", contact);
        if (!get_auth_parameters().aimid.isEmpty())
            coll.set_value_as_qstring("my_aimid", get_auth_parameters().aimid);
        if (messages)
            serialize_messages_to_gui(key, *messages, coll);
        post_to_gui("messages/received/message_status", seq, coll);
    }

    void im::post_outgoing_count_to_gui(const std::string& contact)
    {
        // A contact missing from the contact list gets no message.
        const auto presence = get_contact_list().get_presence(contact);
        if (!presence)
            return;
        auto coll = make_gui_collection();
        coll.set_value_as_string("aimid", contact);
        coll.set_value_as_int("outgoing_count", presence->outgoing_msg_count);
        post_to_gui("contact/outgoing_count", 0, coll);
    }
}
