#pragma once

// The session engine's door to the sticker cache: every operation runs as a task on the face's
// one "stickers" worker thread and its result comes back on "core main" through the returned
// handler. The four flags steer the download of the sticker meta; only the engine reads them.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/stickers/stickers.h"

namespace core
{
    class async_executer;
    class coll_helper;
}

namespace core::stickers
{
    template <typename T>
    struct result_handler
    {
        std::function<void(T)> on_result;
    };

    class face
    {
    public:
        explicit face(const QString& root);
        ~face();

        std::shared_ptr<result_handler<const std::wstring&>> get_sticker(int64_t seq, int32_t set_id, int32_t sticker_id,
                                                                         const tools::filesharing_id& id, sticker_size size);
        std::shared_ptr<result_handler<const std::wstring&>> get_set_icon_big(int64_t seq, int32_t set_id);
        void clean_set_icon_big(int64_t seq, int32_t set_id);
        std::shared_ptr<result_handler<int>> cancel_download_tasks(std::vector<tools::filesharing_id> ids, sticker_size size);
        std::shared_ptr<result_handler<const std::string&>> get_etag();
        std::shared_ptr<result_handler<bool>> set_etag(const std::string& etag);
        std::shared_ptr<result_handler<const load_result&>> load_meta_from_local();
        std::shared_ptr<result_handler<bool>> parse(std::shared_ptr<tools::binary_stream> data, bool in_place);
        std::shared_ptr<result_handler<bool>> save(std::shared_ptr<tools::binary_stream> data);
        std::shared_ptr<result_handler<int>> make_set_icons_tasks(const std::string& size);
        std::shared_ptr<result_handler<const std::vector<download_task>&>> take_download_tasks();
        std::shared_ptr<result_handler<int>> on_task_loaded(const download_task& task);
        std::shared_ptr<result_handler<coll_helper>> serialize_meta(coll_helper coll, const std::string& size);

        bool is_meta_requested() const { return meta_requested_; }
        void set_meta_requested(bool value) { meta_requested_ = value; }
        bool is_meta_failed() const { return meta_failed_; }
        void set_meta_failed(bool value) { meta_failed_ = value; }
        bool is_download_failed() const { return download_failed_; }
        void set_download_failed(bool value) { download_failed_ = value; }
        bool is_meta_reload_pending() const { return meta_reload_pending_; }
        void set_meta_reload_pending(bool value) { meta_reload_pending_ = value; }

    private:
        // Runs `work` on the worker with the cache and hands its value to the handler on
        // "core main".
        template <typename T, typename V>
        std::shared_ptr<result_handler<T>> run(std::function<V(cache&)> work);

        std::shared_ptr<cache> cache_;
        std::shared_ptr<async_executer> executer_;
        bool meta_requested_ = false;
        bool meta_failed_ = false;
        bool download_failed_ = false;
        bool meta_reload_pending_ = false;
    };
}
