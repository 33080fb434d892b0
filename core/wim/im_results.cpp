// The session engine's operations that tell the GUI of results and refreshed states.

#include <QtGlobal>

#include "core/archive/coll_util.h"
#include "core/archive/face.h"
#include "core/tasks/task_data.h"
#include "core/tools/auto_scope.h"
#include "core/wim/send_pending_result.h"
#include "core/archive/gallery_item.h"
#include "core/archive/thread_update.h"
#include "core/async_task.h"
#include "core/configuration/features.h"
#include "core/wim/im.h"
#include "core/wim/im_gui.h"

namespace core::wim
{
    void im::download_holes(const std::string&)
    {
        // Requesting the missing pages of a chat is not part of this build.
        qWarning("download_holes: not available in this build");
    }

    void im::post_gallery_state_to_gui(const std::string& contact, const archive::gallery_state& state)
    {
        auto coll = make_gui_collection();
        state.serialize(coll, contact);
        post_to_gui("dialog/gallery/state", 0, coll);
    }

    void im::post_thread_updates_to_gui(int64_t seq, const std::vector<archive::thread_update>& updates)
    {
        if (updates.empty() || !is_threads_enabled())
            return;
        auto coll = make_gui_collection();
        serialize_thread_updates("updates", updates, coll);
        post_to_gui("threads/update", seq, coll);
    }

    void im::serialize_thread_updates(std::string_view name, const std::vector<archive::thread_update>& updates, coll_helper& coll) const
    {
        if (updates.empty())
            return;
        ibase_ptr<iarray> list(coll->create_array());
        list->reserve(static_cast<int32_t>(updates.size()));
        for (const auto& update : updates)
        {
            if (update.thread_id.empty() || !update.parent_topic.is_valid())
                continue;
            coll_helper item(coll->create_collection(), true);
            update.serialize(item);
            archive::coll::push_collection(coll.get(), list.get(), item.get());
        }
        coll.set_value_as_array(name, list.get());
    }

    void im::get_poll(int64_t, const std::string&)
    {
        // The poll request is not part of this build. Like a read that the server refused, it
        // posts nothing and is not kept for a retry.
        qWarning("get_poll: not available in this build");
    }

    void im::refetch_polls()
    {
        const auto polls = std::exchange(polls_to_refetch_, {});
        for (const auto& poll_id : polls)
            get_poll(0, poll_id);
    }

    void im::remove_from_chat_members_list(const std::string&, const std::string&, std::string_view)
    {
        // This build keeps no cache of chat members.
        qWarning("remove_from_chat_members_list: not available in this build");
    }

    void im::store_task_and_notify(const tasks::task_data& task)
    {
        // The session's task cache is not kept yet; a task new to it is a change to tell.
        auto coll = make_gui_collection();
        task.serialize(coll);
        post_to_gui("task/update", 0, coll);
    }
}
