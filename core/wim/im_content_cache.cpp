// The account's content cache folder: where the content loader keeps downloaded previews and
// files, told to the GUI and removed on its request.

#include <QDir>

#include "core/async_task.h"
#include "core/collection.h"
#include "core/wim/im.h"
#include "core/wim/im_gui.h"

namespace core::wim
{
    QString im::get_content_cache_path() const
    {
        return get_account_folder() + QStringLiteral("/content.cache");
    }

    void im::remove_content_cache(int64_t seq)
    {
        // The folder may be large: it is removed off "core main".
        get_async_tasks().run_async_function([folder = get_content_cache_path()]() -> int32_t {
            return QDir(folder).removeRecursively() ? 1 : 0;
        })->on_result_ = [seq](int32_t removed) {
            auto coll = make_gui_collection();
            coll.set_value_as_int("last_error", removed);
            post_to_gui("content_cache_removed", seq, coll);
        };
    }
}
