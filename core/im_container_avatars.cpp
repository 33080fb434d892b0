// Avatar requests of the GUI: a contact's picture at a size, bringing a queued request forward,
// and removing one contact's or all cached pictures.

#include "core/im_container.h"

#include "core/wim/im.h"

namespace core
{
    void im_container::register_avatar_handlers()
    {
        const std::pair<const char*, handler> handlers[] = {
            { "avatars/get", &im_container::on_get_avatar },
            { "avatars/show", &im_container::on_show_avatar },
            { "avatars/remove", &im_container::on_remove_avatars },
            { "clear_avatars", &im_container::on_clear_avatars },
        };
        for (const auto& [name, h] : handlers)
            messages_map_.emplace(name, h);
    }

    void im_container::on_get_avatar(int64_t seq, coll_helper& params)
    {
        const auto engine = get_im();
        if (!engine)
            return;
        bool force = false;
        if (params.is_value_exist("force"))
            force = params.get_value_as_bool("force");
        engine->get_contact_avatar(seq, params.get_value_as_string("contact"), params.get_value_as_int("size"), force);
    }

    void im_container::on_show_avatar(int64_t, coll_helper& params)
    {
        if (const auto engine = get_im())
            engine->show_contact_avatar(params.get_value_as_string("contact"), params.get_value_as_int("size"));
    }

    void im_container::on_remove_avatars(int64_t, coll_helper& params)
    {
        if (const auto engine = get_im())
            engine->remove_contact_avatars(params.get_value_as_string("contact"));
    }

    void im_container::on_clear_avatars(int64_t seq, coll_helper&)
    {
        if (const auto engine = get_im())
            engine->clear_avatars(seq);
    }
}
