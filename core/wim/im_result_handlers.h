#pragma once

// Completion steps of the session engine's operations that answer or inform the GUI. Each
// holds only a weak reference to the engine and does nothing at all once the engine is gone
// (an event's callback that it holds is then only released).

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <QString>

#include "core/archive/gallery_item.h"
#include "core/archive/poll.h"
#include "core/archive/thread_update.h"
#include "core/auto_callback.h"
#include "core/collection_helper.h"
#include "core/wim/callback_answer.h"

namespace core::wim
{
    class im;

    // Runs `step` with the engine while it exists.
    template <typename Step>
    auto engine_guarded(std::weak_ptr<im> engine, Step step)
    {
        return [engine = std::move(engine), step = std::move(step)](auto&&... args) mutable {
            if (const auto strong = engine.lock())
                step(*strong, std::forward<decltype(args)>(args)...);
        };
    }

    // How a dialog state is re-posted after an operation changed it.
    struct dlg_state_post
    {
        bool add_to_active_dialogs = false;
        bool serialize_message = true;
        bool post_friendly_names = false;
    };
    // After a sent, outgoing or updated message, a closed stranger dialog or a new read mark.
    inline constexpr dlg_state_post after_message_change{ false, true, false };
    // After the last message of a dialog state was cleared.
    inline constexpr dlg_state_post after_last_message_cleared{ false, true, true };

    // Re-posts the chat's dialog state; the completion value is not looked at.
    std::function<void(int32_t)> refresh_dlg_state(std::weak_ptr<im> engine, std::string contact, dlg_state_post how);
    // After the history that the GUI dropped was requested again: on success the dialog state is
    // re-posted and the chat joins the open dialogs; either way the history's gaps are filled.
    std::function<void(int32_t)> after_history_dropped(std::weak_ptr<im> engine, std::string contact);

    // What the bot callback request read from its reply.
    struct bot_callback_reply
    {
        QString req_id;
        callback_answer answer;
    };
    // Posts "get_bot_callback_answer/result" whatever the result.
    std::function<void(int32_t)> bot_callback_answer_result(std::weak_ptr<im> engine, int64_t seq,
                                                            std::shared_ptr<const bot_callback_reply> reply);
    // Posts "poll/get/result" on success; a poll that failed for a reason worth repeating is
    // fetched again when the engine resumes its failed requests.
    std::function<void(int32_t)> poll_result(std::weak_ptr<im> engine, int64_t seq, std::string poll_id,
                                             std::shared_ptr<const archive::poll_data> poll);
    // Takes the resolved contacts off the chat's pending list on success; posts the result.
    std::function<void(int32_t)> resolve_pending_result(std::weak_ptr<im> engine, int64_t seq, std::string chat,
                                                        std::vector<std::string> contacts);

    // The end of both branches of a gallery notification: posts the gallery state reached, then
    // lets the next event go.
    std::function<void(const archive::gallery_state&)> gallery_notify_done(std::weak_ptr<im> engine, std::string contact,
                                                                           std::shared_ptr<auto_callback> on_complete);
    // After a completed gallery download stored its state.
    std::function<void(int32_t)> gallery_download_done(std::weak_ptr<im> engine, std::string contact, archive::gallery_state state);
    // After a thread update event was stored.
    std::function<void(int32_t)> thread_update_stored(std::weak_ptr<im> engine, archive::thread_update update,
                                                      std::shared_ptr<auto_callback> on_complete);
    // Adds the chat's thread updates to the shared result of "archive/messages/get".
    std::function<void(const std::vector<archive::thread_update>&)> archive_messages_thread_updates(std::weak_ptr<im> engine,
                                                                                                    coll_helper result,
                                                                                                    std::shared_ptr<std::mutex> lock);
}
