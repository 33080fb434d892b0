#include "core/stickers/face.h"

#include "core/async_task.h"
#include "core/collection_helper.h"

namespace core::stickers
{
    face::face(const QString& root)
        : cache_(std::make_shared<cache>(root))
        , executer_(std::make_shared<async_executer>("stickers", 1))
    {
    }

    face::~face() = default;

    template <typename T, typename V>
    std::shared_ptr<result_handler<T>> face::run(std::function<V(cache&)> work)
    {
        auto handler = std::make_shared<result_handler<T>>();
        auto value = std::make_shared<V>();
        executer_->run_async_function([cache = cache_, work = std::move(work), value]() -> int32_t {
            *value = work(*cache);
            return 0;
        })->on_result_ = [handler, value](int32_t) {
            if (handler->on_result)
                handler->on_result(*value);
        };
        return handler;
    }

    std::shared_ptr<result_handler<const std::wstring&>> face::get_sticker(int64_t, int32_t set_id, int32_t sticker_id,
                                                                           const tools::filesharing_id& id, sticker_size size)
    {
        return run<const std::wstring&, std::wstring>(
            [set_id, sticker_id, id, size](cache& c) { return c.get_sticker(set_id, sticker_id, id, size); });
    }

    std::shared_ptr<result_handler<const std::wstring&>> face::get_set_icon_big(int64_t, int32_t set_id)
    {
        return run<const std::wstring&, std::wstring>([set_id](cache& c) { return c.get_set_icon_big(set_id).toStdWString(); });
    }

    void face::clean_set_icon_big(int64_t, int32_t set_id)
    {
        executer_->run_async_function([cache = cache_, set_id]() -> int32_t {
            cache->clean_set_icon_big(set_id);
            return 0;
        });
    }

    std::shared_ptr<result_handler<int>> face::cancel_download_tasks(std::vector<tools::filesharing_id> ids, sticker_size size)
    {
        return run<int, int>([ids = std::move(ids), size](cache& c) { return c.cancel_download_tasks(ids, size); });
    }

    std::shared_ptr<result_handler<const std::string&>> face::get_etag()
    {
        return run<const std::string&, std::string>([](cache& c) { return c.get_etag(); });
    }

    std::shared_ptr<result_handler<bool>> face::set_etag(const std::string& etag)
    {
        return run<bool, bool>([etag](cache& c) { return c.set_etag(etag) == 0; });
    }

    std::shared_ptr<result_handler<const load_result&>> face::load_meta_from_local()
    {
        return run<const load_result&, load_result>([](cache& c) {
            const bool loaded = c.load_meta() == 0;
            return load_result{ loaded, c.get_etag() };
        });
    }

    std::shared_ptr<result_handler<bool>> face::parse(std::shared_ptr<tools::binary_stream> data, bool)
    {
        // The reply is parsed from a copy, so the stored meta stays byte for byte as received.
        return run<bool, bool>([data = std::move(data)](cache& c) { return c.parse(*data); });
    }

    std::shared_ptr<result_handler<bool>> face::save(std::shared_ptr<tools::binary_stream> data)
    {
        return run<bool, bool>([data = std::move(data)](cache& c) { return c.save_meta(*data) == 0; });
    }

    std::shared_ptr<result_handler<int>> face::make_set_icons_tasks(const std::string& size)
    {
        return run<int, int>([size](cache& c) { return c.make_set_icons_tasks(size); });
    }

    std::shared_ptr<result_handler<const std::vector<download_task>&>> face::take_download_tasks()
    {
        return run<const std::vector<download_task>&, std::vector<download_task>>([](cache& c) { return c.take_download_tasks(); });
    }

    std::shared_ptr<result_handler<int>> face::on_task_loaded(const download_task& task)
    {
        return run<int, int>([task](cache& c) { return c.on_task_loaded(task); });
    }

    std::shared_ptr<result_handler<coll_helper>> face::serialize_meta(coll_helper coll, const std::string& size)
    {
        auto handler = std::make_shared<result_handler<coll_helper>>();
        executer_->run_async_function([cache = cache_, coll, size]() -> int32_t {
            auto out = coll;
            serialize_sets(out, cache->get_meta_sets(), size);
            return 0;
        })->on_result_ = [handler, coll](int32_t) {
            if (handler->on_result)
                handler->on_result(coll);
        };
        return handler;
    }
}
