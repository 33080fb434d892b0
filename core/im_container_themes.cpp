// Chat wallpaper requests of the GUI: a picture or its preview by id, and the user's own
// pictures.

#include "core/im_container.h"

#include "core/tools/binary_stream.h"
#include "core/wim/im.h"

namespace core
{
    void im_container::register_theme_handlers()
    {
        const std::pair<const char*, handler> handlers[] = {
            { "themes/wallpaper/get", &im_container::on_get_theme_wallpaper },
            { "themes/wallpaper/preview/get", &im_container::on_get_theme_wallpaper_preview },
            { "themes/wallpaper/user/set", &im_container::on_set_user_wallpaper },
            { "themes/wallpaper/user/remove", &im_container::on_remove_user_wallpaper },
        };
        for (const auto& [name, h] : handlers)
            messages_map_.emplace(name, h);
    }

    void im_container::on_get_theme_wallpaper(int64_t, coll_helper& params)
    {
        if (const auto engine = get_im())
            engine->get_theme_wallpaper(params.get_value_as_qstring("id"));
    }

    void im_container::on_get_theme_wallpaper_preview(int64_t, coll_helper& params)
    {
        if (const auto engine = get_im())
            engine->get_theme_wallpaper_preview(params.get_value_as_qstring("id"));
    }

    // Without an "image" stream nothing is stored.
    void im_container::on_set_user_wallpaper(int64_t, coll_helper& params)
    {
        const auto engine = get_im();
        auto* stream = params.get_value_as_stream("image");
        if (!engine || !stream)
            return;
        tools::binary_stream image;
        if (const auto size = stream->size(); size > 0)
            image.write_bytes(stream->read(size), size);
        engine->set_user_wallpaper(params.get_value_as_qstring("id"), std::move(image));
    }

    void im_container::on_remove_user_wallpaper(int64_t, coll_helper& params)
    {
        if (const auto engine = get_im())
            engine->remove_user_wallpaper(params.get_value_as_qstring("id"));
    }
}
