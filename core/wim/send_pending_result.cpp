#include "core/wim/send_pending_result.h"

#include "core/wim/packets/zendi_send_message.h"

#include "common/log/log_categories.h"
#include "core/archive/face.h"
#include "core/async_task.h"
#include "core/tools/auto_scope.h"
#include "core/wim/im.h"
#include "core/wim/packets/send_message.h"

namespace core::wim
{
    sent_message_reply sent_message_reply::of(const send_message& request)
    {
        return { request.get_hist_msg_id(), request.get_before_hist_msg_id(), request.get_poll_id(), request.get_task_id(),
                 request.get_scheduled_state() };
    }

    sent_message_reply sent_message_reply::of(const zendi_send_message& request)
    {
        return { request.get_msg_id(), request.get_prev_msg_id(), request.get_poll_id(), request.get_task_id(),
                 request.get_scheduled_state() };
    }

    send_pending_result::send_pending_result(int64_t seq, std::weak_ptr<im> engine, std::shared_ptr<async_task_handlers> handlers,
                                             archive::not_sent_message_sptr pending)
        : seq_(seq)
        , engine_(std::move(engine))
        , handlers_(std::move(handlers))
        , pending_(std::move(pending))
    {
    }

    void send_pending_result::operator()(int32_t code, const sent_message_reply& reply) const
    {
        const auto engine = engine_.lock();
        if (!engine)
            return;

        // Whoever holds this last tells the caller.
        auto scope = std::make_shared<tools::auto_scope_impl>([handlers = handlers_, code]() {
            if (handlers && handlers->on_result_)
                handlers->on_result_(code);
        });

        if (code != 0)
        {
            engine->process_rejected_by_server_message(seq_, pending_, code, reply.poll_id, reply.task_id);
            return;
        }

        const auto& pending_message = pending_->get_message();
        auto message = std::make_shared<archive::history_message>(*pending_message);
        if (!reply.poll_id.empty())
            message->set_poll_id(reply.poll_id);
        if (!reply.task_id.empty())
            message->set_task_id(reply.task_id);

        if (pending_message->task)
        {
            auto task = *pending_message->task;
            if (task.id_.empty())
            {
                task.id_ = reply.task_id;
                task.params_.status_ = tasks::status::new_task;
                engine->store_task_and_notify(task);
            }
        }

        const auto internal_id = message->internal_id.toStdString();
        if (!message->scheduled_meta_ || reply.scheduled.is_sent_as_regular())
        {
            if (reply.scheduled.is_sent_as_regular())
            {
                qCWarning(lcScheduledMessages, "msg with reqId=%s sent as regular", internal_id.c_str());
                if (message->scheduled_meta_)
                    message->time = message->scheduled_meta_->time;
                message->scheduled_meta_.reset();
            }
            message->msgid = reply.msg_id;
            message->prev_msgid = reply.prev_msg_id;

            auto messages = std::make_shared<archive::history_block>(archive::history_block{ message });
            engine->get_archive()->update_history(pending_->get_aimid(), messages, -1, archive::local_history::has_older_message_id::yes)->on_result_ =
                [weak = engine_, pending = pending_, messages, scope](archive::headers_list_sptr headers, const archive::dlg_state& state,
                                                                     const archive::dlg_state_changes& changes, archive::storage::result_type result) {
                    if (const auto e = weak.lock())
                        e->on_sent_message_in_history(pending, messages, std::move(headers), state, changes, result, scope);
                };
        }
        else
        {
            qCInfo(lcScheduledMessages, "msg with reqId=%s enqueued succesfully", internal_id.c_str());
            engine->get_archive()->get_scheduled_state(pending_->get_aimid())->on_result_ =
                [weak = engine_, pending = pending_, message, reply](archive::scheduled_state state) {
                    if (const auto e = weak.lock())
                        e->on_sent_message_scheduled(pending, message, reply, state);
                };
        }
    }
}
