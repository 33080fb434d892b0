// The session engine's side of the chat wallpapers: pictures and previews the GUI asks for are
// answered from the wallpaper folder, or fetched one at a time and answered when they arrive;
// the user's own pictures are stored and removed.

#include "common/files/product_folders.h"
#include "core/core_dispatcher.h"
#include "core/gui_settings.h"
#include "core/themes/wallpaper_loader.h"
#include "core/urls/service_urls.h"
#include "core/wim/im.h"
#include "core/wim/loader/async_loader.h"
#include "core/wim/wim_packet.h"

namespace core::wim
{
    namespace
    {
        // The image server's wallpaper address in the service table.
        constexpr int32_t wallpapers_service_id = 19;

        const char* result_message(bool preview)
        {
            return preview ? "themes/wallpaper/preview/get/result" : "themes/wallpaper/get/result";
        }
    }

    std::shared_ptr<async_loader> im::get_async_loader()
    {
        if (!async_loader_)
            async_loader_ = std::make_shared<async_loader>(get_content_cache_path());
        return async_loader_;
    }

    std::shared_ptr<themes::wallpaper_loader> im::get_wallpaper_loader()
    {
        if (!wallpaper_loader_)
        {
            std::vector<themes::known_wallpaper> known;
            if (g_core)
            {
                for (const auto& w : g_core->get_theme_wallpaper_urls())
                    known.push_back({ w.id, w.image_url, w.preview_url });
            }
            wallpaper_loader_ = std::make_shared<themes::wallpaper_loader>(Utils::getProductDataPath() + QStringLiteral("/themes"),
                                                                           QString::fromStdString(tools::make_url(wallpapers_service_id, true)),
                                                                           std::move(known));
            wallpaper_loader_->clear_missing_wallpapers();
        }
        return wallpaper_loader_;
    }

    void im::get_theme_wallpaper(const QString& id)
    {
        get_wallpaper(id, false);
    }

    void im::get_theme_wallpaper_preview(const QString& id)
    {
        get_wallpaper(id, true);
    }

    void im::get_wallpaper(const QString& id, bool preview)
    {
        const auto loader = get_wallpaper_loader();
        auto handler = preview ? loader->get_wallpaper_preview(id) : loader->get_wallpaper_full(id);
        handler->on_result = [weak = weak_from_this(), id, preview](const tools::binary_stream& data) {
            if (data.available() > 0)
            {
                auto copy = data;
                themes::send_wallpaper_result(result_message(preview), id, copy);
                return;
            }
            if (const auto self = weak.lock())
                self->download_wallpapers_recursively();
        };
    }

    void im::download_wallpapers_recursively()
    {
        get_wallpaper_loader()->get_next_download_task()->on_result = [weak = weak_from_this()](const std::optional<themes::download_task>& task) {
            const auto self = weak.lock();
            if (!self || !task)
                return;

            download_params<file_info_handler> params(self->make_wim_params());
            params.url = task->source_url;
            params.file_name = task->destination;
            params.statistics_name = task->request_name;
            params.modified_time = task->last_modified;
            params.move_into_place = true;
            params.handler = file_info_handler([weak, task = *task](loader_errors error, const transferred_data<downloaded_file_info>& data) {
                const auto self = weak.lock();
                if (!self)
                    return;
                const auto loader = self->get_wallpaper_loader();
                loader->on_task_downloaded(task.source_url);
                const bool good = error == loader_errors::success || (error == loader_errors::unexpected_http_status && data.response_code == 304);
                if (task.requested && good)
                {
                    auto again = task.is_preview ? loader->get_wallpaper_preview(task.wallpaper_id) : loader->get_wallpaper_full(task.wallpaper_id);
                    again->on_result = [id = task.wallpaper_id, preview = task.is_preview](const tools::binary_stream& bytes) {
                        if (bytes.available() > 0)
                        {
                            auto copy = bytes;
                            themes::send_wallpaper_result(result_message(preview), id, copy);
                        }
                    };
                }
                self->download_wallpapers_recursively();
            });
            self->get_async_loader()->download_file(std::move(params));
        };
    }

    void im::set_user_wallpaper(const QString& id, tools::binary_stream image)
    {
        get_wallpaper_loader()->save_wallpaper(id, std::make_shared<tools::binary_stream>(std::move(image)));
    }

    void im::remove_user_wallpaper(const QString& id)
    {
        get_wallpaper_loader()->remove_wallpaper(id);
    }
}
