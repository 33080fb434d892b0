#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/archive/not_sent_message.h"
#include "core/wim/scheduled_send_state.h"

namespace core
{
    struct async_task_handlers;
}

namespace core::wim
{
    class im;
    class send_message;
    class zendi_send_message;

    // What a send request read from the service's answer to one message.
    struct sent_message_reply
    {
        int64_t msg_id = -1;
        int64_t prev_msg_id = -1;
        std::string poll_id;
        std::string task_id;
        // The service's answer about the dialog's scheduled messages; it also tells whether a
        // scheduled message was delivered at once as an ordinary one.
        scheduled_send_state scheduled;

        static sent_message_reply of(const send_message& request);
        static sent_message_reply of(const zendi_send_message& request);
    };

    // The completion of sending one pending message: a rejected message goes to the engine's
    // rejection processing; an accepted one takes the ids that the service gave it and enters
    // the recipient's history, or, when the service queued it for later, is followed up through
    // the chat's scheduled state. The caller's result function runs on core main once the
    // history step is done (at once on the other paths); never when the engine is gone.
    class send_pending_result
    {
    public:
        send_pending_result(int64_t seq, std::weak_ptr<im> engine, std::shared_ptr<async_task_handlers> handlers,
                            archive::not_sent_message_sptr pending);

        void operator()(int32_t code, const sent_message_reply& reply) const;

    private:
        int64_t seq_;
        std::weak_ptr<im> engine_;
        std::shared_ptr<async_task_handlers> handlers_;
        archive::not_sent_message_sptr pending_;
    };
}
