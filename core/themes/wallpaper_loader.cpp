#include "core/themes/wallpaper_loader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "core/async_task.h"
#include "core/collection_helper.h"
#include "core/core_dispatcher.h"
#include "core/wim/im_gui.h"

namespace core::themes
{
    namespace
    {
        int64_t modified_seconds(const QString& path)
        {
            const QFileInfo info(path);
            return info.exists() ? info.lastModified().toSecsSinceEpoch() : 0;
        }

        bool write_bytes(const QString& path, tools::binary_stream& data)
        {
            if (!QDir().mkpath(QFileInfo(path).absolutePath()))
                return false;
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                return false;
            const int64_t size = data.available();
            return size == 0 || file.write(data.read_available(), size) == size;
        }

        // A wallpaper id names a folder: it must be one plain path segment.
        bool is_plain_id(const QString& id)
        {
            return !id.isEmpty() && id != u"." && id != u".." && !id.contains(u'/') && !id.contains(u'\\') && !id.contains(QChar(0));
        }
    }

    wallpaper_loader::wallpaper_loader(QString folder, QString wallpaper_address, std::vector<known_wallpaper> known)
        : folder_(std::move(folder))
        , wallpaper_address_(std::move(wallpaper_address))
        , executer_(std::make_unique<async_executer>("themes", 1))
        , known_(std::move(known))
    {
    }

    wallpaper_loader::~wallpaper_loader() = default;

    template <typename T>
    std::shared_ptr<result_handler<T>> wallpaper_loader::run(std::function<T(wallpaper_loader&)> work)
    {
        auto handler = std::make_shared<result_handler<T>>();
        auto result = std::make_shared<T>();
        executer_->run_async_function([weak = weak_from_this(), work = std::move(work), result]() -> int32_t {
            if (const auto self = weak.lock())
                *result = work(*self);
            return 0;
        })->on_result_ = [handler, result](int32_t) {
            if (handler->on_result)
                handler->on_result(*result);
        };
        return handler;
    }

    QString wallpaper_loader::picture_path(const QString& id, bool preview) const
    {
        return folder_ + QLatin1Char('/') + id + (preview ? QStringLiteral("/thumb.jpg") : QStringLiteral("/image.jpg"));
    }

    std::shared_ptr<result_handler<tools::binary_stream>> wallpaper_loader::get_wallpaper_full(const QString& id)
    {
        return get_wallpaper(id, false);
    }

    std::shared_ptr<result_handler<tools::binary_stream>> wallpaper_loader::get_wallpaper_preview(const QString& id)
    {
        return get_wallpaper(id, true);
    }

    std::shared_ptr<result_handler<tools::binary_stream>> wallpaper_loader::get_wallpaper(const QString& id, bool preview)
    {
        return run<tools::binary_stream>([id, preview](wallpaper_loader& self) {
            tools::binary_stream data;
            if (!is_plain_id(id))
                return data;
            auto& queue = self.queue_;
            const auto queued = std::find_if(queue.begin(), queue.end(),
                                             [&](const download_task& t) { return t.is_preview == preview && t.wallpaper_id == id; });
            if (queued != queue.end())
            {
                download_task task = *queued;
                task.requested = true;
                queue.erase(queued);
                queue.push_front(std::move(task));
                return data;
            }

            const QString path = self.picture_path(id, preview);
            tools::binary_stream read;
            if (QFileInfo::exists(path) && read.load_from_file(path))
                return read;

            const auto known = std::find_if(self.known_.begin(), self.known_.end(), [&id](const known_wallpaper& w) { return w.id == id; });
            if (known != self.known_.end())
            {
                download_task task;
                task.source_url = self.wallpaper_address_ + (preview ? known->preview_url : known->image_url);
                task.request_name = preview ? QStringLiteral("wallpapersThumb") : QStringLiteral("wallpapersImage");
                task.destination = path;
                task.last_modified = modified_seconds(path);
                task.wallpaper_id = id;
                task.requested = true;
                task.is_preview = preview;
                queue.push_back(std::move(task));
            }
            return data;
        });
    }

    std::shared_ptr<result_handler<std::optional<download_task>>> wallpaper_loader::get_next_download_task()
    {
        return run<std::optional<download_task>>([](wallpaper_loader& self) -> std::optional<download_task> {
            if (self.queue_.empty())
                return std::nullopt;
            download_task task = std::move(self.queue_.front());
            self.queue_.pop_front();
            return task;
        });
    }

    void wallpaper_loader::on_task_downloaded(const QString& source_url)
    {
        run<bool>([source_url](wallpaper_loader& self) {
            auto& queue = self.queue_;
            const auto it = std::find_if(queue.begin(), queue.end(), [&](const download_task& t) { return t.source_url == source_url; });
            if (it == queue.end())
                return false;
            queue.erase(it);
            return true;
        });
    }

    std::shared_ptr<result_handler<bool>> wallpaper_loader::save(std::shared_ptr<tools::binary_stream> index)
    {
        return run<bool>([index](wallpaper_loader& self) {
            return index && write_bytes(self.folder_ + QStringLiteral("/themes.json"), *index);
        });
    }

    void wallpaper_loader::save_wallpaper(const QString& id, std::shared_ptr<tools::binary_stream> image)
    {
        run<bool>([id, image](wallpaper_loader& self) {
            return is_plain_id(id) && image && write_bytes(self.picture_path(id, false), *image);
        });
    }

    void wallpaper_loader::remove_wallpaper(const QString& id)
    {
        run<bool>([id](wallpaper_loader& self) {
            if (!is_plain_id(id))
                return false;
            QDir folder(self.folder_ + QLatin1Char('/') + id);
            return folder.exists() && folder.removeRecursively();
        });
    }

    void wallpaper_loader::clear_missing_wallpapers()
    {
        // Nothing proves a folder stale: the known list holds only what the GUI announced so
        // far, and the user's own pictures live under ids of the GUI's choosing. Removing either
        // would lose a picture, so every folder stays.
    }

    void send_wallpaper_result(std::string_view message, const QString& id, tools::binary_stream& data)
    {
        auto coll = wim::make_gui_collection();
        if (!id.isEmpty())
            coll.set_value_as_qstring("id", id);
        if (data.available() == 0)
        {
            coll.set_value_as_int("error", 1);
        }
        else
        {
            ibase_ptr<istream> stream(coll->create_stream());
            const auto size = data.available();
            stream->write(reinterpret_cast<const uint8_t*>(data.read(size)), size);
            coll.set_value_as_stream("data", stream.get());
        }
        wim::post_to_gui(message, 0, coll);
    }
}
