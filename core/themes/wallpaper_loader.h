#pragma once

// The local copies of the chat wallpapers: each picture and its preview in the folder "themes"
// of the product data folder, the themes index beside them, the user's own pictures, and the
// queue of pictures still to fetch. All file work runs on the loader's own executer; results
// come back on "core main".

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <vector>

#include <QString>

#include "core/tools/binary_stream.h"

namespace core
{
    class async_executer;
}

namespace core::themes
{
    // A wallpaper the GUI announced: its id and the paths of its picture and preview below the
    // image server's wallpaper address.
    struct known_wallpaper
    {
        QString id;
        QString image_url;
        QString preview_url;
    };

    struct download_task
    {
        QString source_url;
        QString request_name;
        QString destination;
        int64_t last_modified = 0;
        QString wallpaper_id;
        bool requested = false;
        bool is_preview = false;
    };

    // One answer of the loader; the caller sets `on_result` after the call.
    template <typename T>
    struct result_handler
    {
        std::function<void(const T&)> on_result;
    };

    class wallpaper_loader : public std::enable_shared_from_this<wallpaper_loader>
    {
    public:
        // `wallpaper_address`: the image server's wallpaper address, to which a known
        // wallpaper's paths are appended.
        wallpaper_loader(QString folder, QString wallpaper_address, std::vector<known_wallpaper> known);
        ~wallpaper_loader();

        const QString& get_folder() const { return folder_; }

        std::shared_ptr<result_handler<tools::binary_stream>> get_wallpaper_full(const QString& id);
        std::shared_ptr<result_handler<tools::binary_stream>> get_wallpaper_preview(const QString& id);
        std::shared_ptr<result_handler<std::optional<download_task>>> get_next_download_task();
        void on_task_downloaded(const QString& source_url);
        std::shared_ptr<result_handler<bool>> save(std::shared_ptr<tools::binary_stream> index);
        void save_wallpaper(const QString& id, std::shared_ptr<tools::binary_stream> image);
        void remove_wallpaper(const QString& id);
        // The sweep of stale wallpaper folders, made once when the loader is first used.
        void clear_missing_wallpapers();

    private:
        std::shared_ptr<result_handler<tools::binary_stream>> get_wallpaper(const QString& id, bool preview);
        // Runs `work` on the executer with the loader alive; `T{}` reaches the handler otherwise.
        template <typename T>
        std::shared_ptr<result_handler<T>> run(std::function<T(wallpaper_loader&)> work);
        QString picture_path(const QString& id, bool preview) const;

        QString folder_;
        QString wallpaper_address_;
        std::unique_ptr<async_executer> executer_;
        std::vector<known_wallpaper> known_;
        std::list<download_task> queue_;
    };

    // The GUI's answer for a picture: "id" (when not empty), then "data" with the stream's unread
    // bytes, or "error" 1 when there are none; posted under the message name with number 0.
    void send_wallpaper_result(std::string_view message, const QString& id, tools::binary_stream& data);
}
