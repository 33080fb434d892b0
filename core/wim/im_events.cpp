// The session engine's handlers of the server events.

#include <chrono>

#include <QtGlobal>

#include "core/archive/coll_util.h"
#include "core/archive/face.h"
#include "core/wim/auth_parameters.h"
#include "core/collection.h"
#include "core/core_dispatcher.h"
#include "core/wim/chat_heads.h"
#include "core/wim/events/fetch_event_chat_heads.h"
#include "core/wim/events/fetch_event_dlg_state.h"
#include "core/wim/events/fetch_event_gallery_notify.h"
#include "core/wim/events/fetch_event_mention_me.h"
#include "core/wim/events/fetch_event_small.h"
#include "core/wim/im.h"
#include "core/wim/im_gui.h"

namespace core::wim
{
    coll_helper make_gui_collection()
    {
        icollection* collection = g_core ? g_core->create_collection() : nullptr;
        return coll_helper(collection ? collection : new core::collection(), true);
    }

    void post_to_gui(std::string_view message, int64_t seq, const coll_helper& collection)
    {
        if (g_core)
            g_core->post_message_to_gui(message, seq, collection.get());
    }

    void im::on_event_mention_me(fetch_event_mention_me* event, std::shared_ptr<auto_callback> on_complete)
    {
        // The persons' names would go to the engine's name cache first; it keeps none yet.
        const auto& contact = event->get_contact();
        const auto message = event->get_message();
        if (contact.isEmpty() || !message)
        {
            on_complete->callback(0);
            return;
        }

        get_archive()->add_mention(contact, message)->on_result_ = [weak_self = weak_from_this(), contact, message,
                                                                    has_parent_topic = event->has_parent_topic(), on_complete](int32_t) {
            const auto self = weak_self.lock();
            if (!self)
                return;
            auto coll = make_gui_collection();
            coll.set_value_as_qstring("contact", contact);
            coll.set_value_as_qstring("my_aimid", self->get_login());
            coll_helper message_coll(coll->create_collection(), true);
            message->serialize(message_coll, self->get_auth_parameters().time_offset, true);
            coll.set_value_as_collection("message", message_coll.get());
            coll.set_value_as_bool("has_parent_topic", has_parent_topic);
            post_to_gui("mentions/me/received", 0, coll);
            on_complete->callback(0);
        };
    }

    void im::on_event_gallery_notify(fetch_event_gallery_notify*, std::shared_ptr<auto_callback> on_complete)
    {
        // The gallery reply is merged into the chat's gallery through the archive, which this
        // engine does not hold yet.
        on_complete->callback(0);
    }

    void im::on_event_chat_heads(fetch_event_chat_heads* event, std::shared_ptr<auto_callback> on_complete)
    {
        const auto& heads = event->get_heads();
        if (heads->reset_state)
        {
            pending_chat_heads_.erase(heads->chat);
            post_chat_heads(*heads);
        }
        else
        {
            auto& held = pending_chat_heads_[heads->chat];
            if (held)
                held->merge(*heads);
            else
                held = heads;

            if (chat_heads_timer_ == -1 && g_core)
            {
                std::weak_ptr<im> weak_self = shared_from_this();
                chat_heads_timer_ = g_core->add_timer(
                    [weak_self]() {
                        const auto self = weak_self.lock();
                        if (!self)
                            return;
                        for (const auto& [chat, record] : self->pending_chat_heads_)
                            self->post_chat_heads(*record);
                        if (g_core)
                            g_core->stop_timer(self->chat_heads_timer_);
                        self->chat_heads_timer_ = -1;
                    },
                    std::chrono::milliseconds(1000));
            }
        }
        on_complete->callback(0);
    }

    void im::post_chat_heads(const chat_heads& heads)
    {
        auto coll = make_gui_collection();
        coll.set_value_as_qstring("sn", heads.chat);
        coll.set_value_as_bool("reset_state", heads.reset_state);
        ibase_ptr<iarray> list(coll->create_array());
        for (const auto& [msg_id, people] : heads.heads)
        {
            if (people.isEmpty())
                continue;
            coll_helper head(coll->create_collection(), true);
            head.set_value_as_int64("msgId", msg_id);
            ibase_ptr<iarray> ids(coll->create_array());
            for (const auto& aimid : people)
                archive::coll::push_qstring(coll.get(), ids.get(), aimid);
            head.set_value_as_array("people", ids.get());
            archive::coll::push_collection(coll.get(), list.get(), head.get());
        }
        coll.set_value_as_array("heads", list.get());
        post_to_gui("chat/heads", 0, coll);
    }

    void im::on_event_poll_update(fetch_event_poll_update* event, std::shared_ptr<auto_callback> on_complete)
    {
        auto coll = make_gui_collection();
        event->get_poll().serialize(coll);
        post_to_gui("poll/update", 0, coll);
        on_complete->callback(0);
    }

    void im::on_event_async_response(fetch_event_async_response* event, std::shared_ptr<auto_callback> on_complete)
    {
        auto coll = make_gui_collection();
        coll.set_value_as_qstring("req_id", event->get_req_id());
        event->get_answer().serialize(coll);
        post_to_gui("async_responce", 0, coll);
        on_complete->callback(0);
    }

    void im::on_event_appsdata(fetch_event_appsdata* event, std::shared_ptr<auto_callback> on_complete)
    {
        if (const auto size = get_stickers_size(); event->is_store_changed() && !size.empty())
            reload_stickers_meta(0, size);
        on_complete->callback(0);
    }
}
