// The GUI's requests about other users' last-seen states, the own profile, status, nickname
// and privacy, the chats shared with a contact, group nick suggestions, the memory report and
// mini-app descriptions. Each forwards to the current session
// engine and does nothing without one.

#include "core/im_container.h"

#include "core/wim/im.h"
#include "core/wim/privacy_settings.h"

namespace core
{
    void im_container::register_profile_handlers()
    {
        const std::pair<const char*, handler> handlers[] = {
            { "get_user_last_seen", &im_container::on_get_user_last_seen },
            { "privacy_settings/get", &im_container::on_get_privacy_settings },
            { "privacy_settings/set", &im_container::on_set_privacy_settings },
            { "update_profile", &im_container::on_update_profile },
            { "status/set", &im_container::on_set_status },
            { "nickname/check", &im_container::on_nickname_check },
            { "group_nickname/check", &im_container::on_group_nickname_check },
            { "common_chats/get", &im_container::on_get_common_chats },
            { "suggest_group_nick", &im_container::on_suggest_group_nick },
            { "get_ram_usage", &im_container::on_get_ram_usage },
            { "miniapp/get", &im_container::on_get_miniapp },
        };
        for (const auto& [name, h] : handlers)
            messages_map_.emplace(name, h);
    }

    void im_container::on_get_user_last_seen(int64_t seq, coll_helper& params)
    {
        if (const auto engine = get_im())
            engine->get_user_last_seen(seq, params.get_value_as_string_list("contacts"));
    }

    void im_container::on_get_privacy_settings(int64_t seq, coll_helper&)
    {
        if (const auto engine = get_im())
            engine->get_privacy_settings(seq);
    }

    void im_container::on_set_privacy_settings(int64_t seq, coll_helper& params)
    {
        if (const auto engine = get_im())
        {
            // A group the record does not have leaves the record at its defaults.
            wim::privacy_settings settings;
            settings.set_value(params.get_value_as_string("group"), params.get_value_as_int("value"));
            engine->set_privacy_settings(seq, std::move(settings));
        }
    }

    void im_container::on_update_profile(int64_t seq, coll_helper& params)
    {
        if (const auto engine = get_im())
        {
            std::vector<std::pair<std::string, std::string>> fields;
            if (const auto array = params.get_value_as_array("fields"))
            {
                for (int32_t i = 0; i < array->size(); ++i)
                {
                    coll_helper field(array->get_at(i)->get_as_collection(), false);
                    fields.emplace_back(field.get_value_as_string("field_name"), field.get_value_as_string("field_value"));
                }
            }
            engine->update_profile(seq, fields);
        }
    }

    void im_container::on_set_status(int64_t, coll_helper& params)
    {
        if (const auto engine = get_im())
            engine->set_status(params.get_value_as_qstring("status"), params.get_value_as_int64("duration"),
                               params.get_value_as_qstring("description"));
    }

    void im_container::on_nickname_check(int64_t seq, coll_helper& params)
    {
        if (const auto engine = get_im())
            engine->on_nickname_check(seq, params.get_value_as_qstring("nick"), params.get_value_as_bool("set_nick"));
    }

    void im_container::on_group_nickname_check(int64_t seq, coll_helper& params)
    {
        if (const auto engine = get_im())
            engine->on_group_nickname_check(seq, params.get_value_as_qstring("nick"));
    }

    void im_container::on_get_common_chats(int64_t seq, coll_helper& params)
    {
        if (const auto engine = get_im())
            engine->on_get_common_chats(seq, params.get_value_as_qstring("contact"));
    }

    void im_container::on_suggest_group_nick(int64_t seq, coll_helper& params)
    {
        if (const auto engine = get_im())
            engine->suggest_group_nick(seq, params.get_value_as_qstring("sn"), params.get_value_as_bool("public"));
    }

    void im_container::on_get_ram_usage(int64_t seq, coll_helper&)
    {
        if (const auto engine = get_im())
            engine->get_ram_usage(seq);
    }

    void im_container::on_get_miniapp(int64_t seq, coll_helper& params)
    {
        if (const auto engine = get_im())
            engine->get_miniapp(seq, params.get_value_as_qstring("id"), params.get_value_as_qstring("fragment"),
                                params.get_value_as_qstring("path"), params.get_value_as_qstring("query"));
    }
}
