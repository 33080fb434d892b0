// The GUI's local settings the core must know (locale, user proxy, messenger state, avatar size
// in the chat list) and the usage statistics the GUI records. These go to the core dispatcher or
// its statistics service; only the locale waits for a session engine. The content cache and avatar
// rows ask the engine.

#include "core/im_container.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "core/core_dispatcher.h"
#include "core/proxy/proxy_settings.h"
#include "core/stats/stats_manager.h"
#include "core/tools/binary_stream.h"
#include "core/wim/im.h"

namespace core
{
    namespace
    {
        // A text holding a JSON object; anything else reads as an empty map.
        QVariantMap json_map(const coll_helper& params, std::string_view name)
        {
            return QJsonDocument::fromJson(params.get_value_as_string(name).c_str()).object().toVariantMap();
        }

        // A text holding a JSON array of arrays of texts, in array order.
        QList<QStringList> json_text_lists(const coll_helper& params, std::string_view name)
        {
            QList<QStringList> lists;
            const auto outer = QJsonDocument::fromJson(params.get_value_as_string(name).c_str()).array();
            for (const auto& element : outer)
            {
                QStringList texts;
                for (const auto& text : element.toArray())
                    texts.push_back(text.toString());
                lists.push_back(std::move(texts));
            }
            return lists;
        }
    }

    void im_container::register_settings_handlers()
    {
        const std::pair<const char*, handler> handlers[] = {
            { "set_locale", &im_container::on_set_locale },
            { "set_user_proxy_settings", &im_container::on_set_user_proxy_settings },
            { "messenger_state", &im_container::on_messenger_state },
            { "recent_avatars_size/update", &im_container::on_update_recents_avatars_size },
            { "stats_event", &im_container::on_stats_event },
            { "stats_alert", &im_container::on_stats_alert },
            { "get_content_cache_path", &im_container::on_get_content_cache_path },
            { "remove_content_cache", &im_container::on_remove_content_cache },
            { "set_avatar", &im_container::on_set_avatar },
        };
        for (const auto& [name, h] : handlers)
            messages_map_.emplace(name, h);
    }

    void im_container::on_set_locale(int64_t, coll_helper& params)
    {
        if (get_im() && g_core)
            g_core->set_locale(params.get_value_as_qstring("locale"));
    }

    void im_container::on_set_user_proxy_settings(int64_t, coll_helper& params)
    {
        proxy_settings settings;
        settings.proxy_type = params.get_value_as_int("settings_proxy_type");
        settings.server = params.get_value_as_qstring("settings_proxy_server");
        settings.port = params.get_value_as_int("settings_proxy_port");
        settings.username = params.get_value_as_qstring("settings_proxy_username");
        settings.password = params.get_value_as_qstring("settings_proxy_password");
        settings.need_auth = params.get_value_as_bool("settings_proxy_need_auth");
        settings.auth_type = params.get_value_as_int("settings_proxy_auth_type");
        settings.use_sys_proxy = params.get_value_as_bool("settings_proxy_use_sys_proxy");
        settings.use_proxy = settings.proxy_type != -1;
        if (g_core)
            g_core->set_user_proxy_settings(settings);
    }

    void im_container::on_messenger_state(int64_t, coll_helper& params)
    {
        if (g_core)
            g_core->set_messenger_enabled(params.get_value_as_bool("enabled"));
    }

    void im_container::on_update_recents_avatars_size(int64_t, coll_helper& params)
    {
        if (g_core && params.is_value_exist("size"))
            g_core->set_recents_avatar_size(params.get_value_as_int("size"));
    }

    void im_container::on_stats_event(int64_t seq, coll_helper& params)
    {
        const auto statistics = g_core ? g_core->get_statistics() : nullptr;
        if (!statistics)
            return;
        if (params.is_value_exist("event"))
            statistics->add_kelvo_event(params.get_value_as_int("event"), json_map(params, "params"));
        else if (params.is_value_exist("event_name"))
            statistics->add_kelvo_event(params.get_value_as_string("event_name"), json_map(params, "params"));
        else
            qWarning("incorrect event parameters for sequence [%lld]", static_cast<long long>(seq));
    }

    void im_container::on_stats_alert(int64_t seq, coll_helper& params)
    {
        const auto statistics = g_core ? g_core->get_statistics() : nullptr;
        if (!statistics)
            return;
        const auto texts = params.get_value_as_qstring_list("params");
        const auto dwh = json_map(params, "dwh");
        const auto enabled_fields = json_text_lists(params, "dwh_enabled_fields");
        if (params.is_value_exist("event"))
            statistics->add_vireo_event(params.get_value_as_int("event"), texts, json_map(params, "subevents"), dwh, enabled_fields);
        else if (params.is_value_exist("event_name"))
            statistics->add_vireo_event(params.get_value_as_string("event_name"), texts, json_map(params, "subevents"), dwh, enabled_fields);
        else
            qWarning("incorrect event parameters for sequence [%lld]", static_cast<long long>(seq));
    }

    // Answered here rather than by the engine; an empty path is left out.
    void im_container::on_get_content_cache_path(int64_t seq, coll_helper&)
    {
        const auto engine = get_im();
        if (!engine || !g_core)
            return;
        const QString path = engine->get_content_cache_path();
        coll_helper coll(g_core->create_collection(), true);
        if (!path.isEmpty())
            coll.set_value_as_qstring("contentCachePath", path);
        g_core->post_message_to_gui("get_content_cache_path/result", seq, coll.get());
    }

    void im_container::on_remove_content_cache(int64_t seq, coll_helper&)
    {
        if (const auto engine = get_im())
            engine->remove_content_cache(seq);
    }

    // Without an "avatar" stream nothing is sent.
    void im_container::on_set_avatar(int64_t seq, coll_helper& params)
    {
        const auto engine = get_im();
        auto* stream = params.get_value_as_stream("avatar");
        if (!engine || !stream)
            return;
        tools::binary_stream image;
        if (const auto size = stream->size(); size > 0)
            image.write_bytes(stream->read(size), size);
        engine->set_avatar(seq, std::move(image), params.get_value_as_qstring("aimid"), params.get_value_as_bool("chat"));
    }
}
