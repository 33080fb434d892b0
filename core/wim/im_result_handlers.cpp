#include "core/wim/im_result_handlers.h"

#include "core/wim/im.h"
#include "core/wim/im_gui.h"

namespace core::wim
{
    namespace
    {
        // Result codes after which a request is repeated later.
        bool is_worth_repeating(int32_t code)
        {
            switch (code)
            {
                case 2:
                case 17:
                case 19:
                case 39:
                case 44:
                case 500:
                    return true;
                default:
                    return false;
            }
        }
    }

    std::function<void(int32_t)> refresh_dlg_state(std::weak_ptr<im> engine, std::string contact, dlg_state_post how)
    {
        return engine_guarded(std::move(engine), [contact = std::move(contact), how](im& e, int32_t) {
            e.post_dlg_state_to_gui(contact, how.add_to_active_dialogs, how.serialize_message, how.post_friendly_names);
        });
    }

    std::function<void(int32_t)> after_history_dropped(std::weak_ptr<im> engine, std::string contact)
    {
        return engine_guarded(std::move(engine), [contact = std::move(contact)](im& e, int32_t code) {
            if (code == 0)
                e.post_dlg_state_to_gui(contact, true, true, false);
            e.download_holes(contact);
        });
    }

    std::function<void(int32_t)> bot_callback_answer_result(std::weak_ptr<im> engine, int64_t seq,
                                                            std::shared_ptr<const bot_callback_reply> reply)
    {
        return engine_guarded(std::move(engine), [seq, reply = std::move(reply)](im&, int32_t) {
            auto coll = make_gui_collection();
            if (reply)
            {
                coll.set_value_as_qstring("req_id", reply->req_id);
                reply->answer.serialize(coll);
            }
            post_to_gui("get_bot_callback_answer/result", seq, coll);
        });
    }

    std::function<void(int32_t)> poll_result(std::weak_ptr<im> engine, int64_t seq, std::string poll_id,
                                             std::shared_ptr<const archive::poll_data> poll)
    {
        return engine_guarded(std::move(engine), [seq, poll_id = std::move(poll_id), poll = std::move(poll)](im& e, int32_t code) {
            if (code == 0)
            {
                auto coll = make_gui_collection();
                if (poll)
                    poll->serialize(coll);
                post_to_gui("poll/get/result", seq, coll);
            }
            else if (is_worth_repeating(code))
            {
                e.add_poll_to_refetch(poll_id);
            }
        });
    }

    std::function<void(int32_t)> resolve_pending_result(std::weak_ptr<im> engine, int64_t seq, std::string chat,
                                                        std::vector<std::string> contacts)
    {
        return engine_guarded(std::move(engine), [seq, chat = std::move(chat), contacts = std::move(contacts)](im& e, int32_t code) {
            if (code == 0)
            {
                for (const auto& contact : contacts)
                    e.remove_from_chat_members_list(contact, chat, "pending");
            }
            auto coll = make_gui_collection();
            coll.set_value_as_int("error", code);
            post_to_gui("chats/pending/resolve/result", seq, coll);
        });
    }

    std::function<void(const archive::gallery_state&)> gallery_notify_done(std::weak_ptr<im> engine, std::string contact,
                                                                           std::shared_ptr<auto_callback> on_complete)
    {
        return engine_guarded(std::move(engine), [contact = std::move(contact), on_complete = std::move(on_complete)](
                                                     im& e, const archive::gallery_state& state) {
            e.post_gallery_state_to_gui(contact, state);
            on_complete->callback(0);
        });
    }

    std::function<void(int32_t)> gallery_download_done(std::weak_ptr<im> engine, std::string contact, archive::gallery_state state)
    {
        return engine_guarded(std::move(engine), [contact = std::move(contact), state = std::move(state)](im& e, int32_t) {
            e.post_gallery_state_to_gui(contact, state);
            auto coll = make_gui_collection();
            coll.set_value_as_string("aimid", contact);
            post_to_gui("dialog/gallery/init", 0, coll);
        });
    }

    std::function<void(int32_t)> thread_update_stored(std::weak_ptr<im> engine, archive::thread_update update,
                                                      std::shared_ptr<auto_callback> on_complete)
    {
        return engine_guarded(std::move(engine), [update = std::move(update), on_complete = std::move(on_complete)](im& e, int32_t) {
            e.post_thread_updates_to_gui(0, { update });
            on_complete->callback(0);
        });
    }

    std::function<void(const std::vector<archive::thread_update>&)> archive_messages_thread_updates(std::weak_ptr<im> engine,
                                                                                                    coll_helper result,
                                                                                                    std::shared_ptr<std::mutex> lock)
    {
        return engine_guarded(std::move(engine), [result = std::move(result), lock = std::move(lock)](
                                                     im& e, const std::vector<archive::thread_update>& updates) mutable {
            const std::lock_guard guard(*lock);
            e.serialize_thread_updates("thread_updates", updates, result);
        });
    }
}
