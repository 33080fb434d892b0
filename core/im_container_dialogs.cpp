// Dialog-state, search and suggestion requests of the GUI: opening, hiding and muting chats,
// attention marks, history search in the archive and on the server with its pattern history,
// tags, mention suggestions and smart replies.

#include "core/im_container.h"

#include "core/smartreply/smartreply_types.h"
#include "core/wim/im.h"
#include "core/wim/local_contacts_search_params.h"

namespace core
{
    namespace
    {
        // Local history search kinds.
        constexpr int32_t chat_history_search = 0;
    }

    void im_container::register_dialog_handlers()
    {
        const std::pair<const char*, handler> handlers[] = {
            { "dialogs/add", &im_container::on_add_opened_dialog },
            { "dialogs/remove", &im_container::on_remove_opened_dialog },
            { "dialogs/hide", &im_container::on_hide_chat },
            { "dlg_states/hide", &im_container::on_hide_dlg_states },
            { "dialogs/mute", &im_container::on_mute_chat },
            { "dialogs/set_attention_attribute", &im_container::on_set_attention_attribute },
            { "dlg_state/close_stranger", &im_container::on_close_stranger },
            { "dialogs/search/add_pattern", &im_container::on_add_search_pattern },
            { "dialogs/search/remove_pattern", &im_container::on_remove_search_pattern },
            { "dialogs/search/local", &im_container::on_search_dialogs_local },
            { "dialogs/search/local/end", &im_container::on_search_dialogs_local_end },
            { "dialogs/search/server", &im_container::on_search_dialogs_server },
            { "tags/search", &im_container::on_search_user_tags },
            { "mentions/suggests/get", &im_container::on_get_mentions_suggests },
            { "mentions/suggests/get/local", &im_container::on_get_mentions_suggests_local },
            { "smartreply/get", &im_container::on_get_smartreplies },
            { "smartreply/suggests/load", &im_container::on_load_smartreply_suggests },
            { "smartreply/suggests/clear", &im_container::on_clear_smartreply_suggests },
            { "smartreply/suggests/clearall", &im_container::on_clear_smartreply_suggests },
        };
        for (const auto& [name, h] : handlers)
            messages_map_.emplace(name, h);
    }

    void im_container::on_add_opened_dialog(int64_t, coll_helper& params)
    {
        if (const auto engine = get_im())
            engine->add_opened_dialog(params.get_value_as_string("contact"));
    }

    void im_container::on_remove_opened_dialog(int64_t, coll_helper& params)
    {
        if (const auto engine = get_im())
            engine->remove_opened_dialog(params.get_value_as_string("contact"));
    }

    void im_container::on_hide_chat(int64_t, coll_helper& params)
    {
        if (const auto engine = get_im())
            engine->hide_chat(params.get_value_as_qstring("contact"));
    }

    void im_container::on_hide_dlg_states(int64_t, coll_helper& params)
    {
        if (const auto engine = get_im())
        {
            for (const auto& contact : params.get_value_as_qstring_list("contacts"))
                engine->hide_dlg_state(contact);
        }
    }

    void im_container::on_mute_chat(int64_t, coll_helper& params)
    {
        if (const auto engine = get_im())
            engine->mute_buddy(params.get_value_as_qstring("contact"), params.get_value_as_bool("mute"));
    }

    void im_container::on_set_attention_attribute(int64_t seq, coll_helper& params)
    {
        if (const auto engine = get_im())
            engine->set_attention_attribute(seq, params.get_value_as_qstring("contact"), params.get_value_as_bool("value"), false);
    }

    void im_container::on_close_stranger(int64_t, coll_helper& params)
    {
        if (const auto engine = get_im())
            engine->close_stranger(params.get_value_as_qstring("contact"));
    }

    void im_container::on_add_search_pattern(int64_t, coll_helper& params)
    {
        const auto engine = get_im();
        const QString contact = params.get_value_as_qstring("contact");
        const QString pattern = params.get_value_as_qstring("pattern");
        if (engine && !contact.isEmpty() && !pattern.isEmpty())
            engine->add_search_pattern(pattern, contact);
    }

    void im_container::on_remove_search_pattern(int64_t, coll_helper& params)
    {
        const auto engine = get_im();
        const QString contact = params.get_value_as_qstring("contact");
        const QString pattern = params.get_value_as_qstring("pattern");
        if (engine && !contact.isEmpty() && !pattern.isEmpty())
            engine->remove_search_pattern(pattern, contact);
    }

    void im_container::on_search_dialogs_local(int64_t seq, coll_helper& params)
    {
        const auto engine = get_im();
        const QString keyword = params.get_value_as_qstring("keyword");
        if (!engine || keyword.isEmpty())
            return;
        // An empty list searches every chat of the contact list.
        std::vector<QString> chats;
        if (params.is_value_exist("contact"))
            chats.push_back(params.get_value_as_qstring("contact"));
        engine->setup_local_search(seq, chat_history_search);
        engine->search_dialogs_local(keyword, chats);
    }

    void im_container::on_search_dialogs_local_end(int64_t, coll_helper&)
    {
        if (const auto engine = get_im())
            engine->clear_local_search(chat_history_search);
    }

    void im_container::on_search_dialogs_server(int64_t seq, coll_helper& params)
    {
        const auto engine = get_im();
        if (!engine)
            return;
        const QString contact = params.get_value_as_qstring("contact");
        if (params.is_value_exist("cursor"))
        {
            engine->search_dialogs_continue(seq, params.get_value_as_qstring("cursor"), contact);
            return;
        }
        const QString keyword = params.get_value_as_qstring("keyword");
        if (keyword.isEmpty())
            return;
        if (contact.isEmpty())
            engine->search_dialogs_all(seq, keyword);
        else
            engine->search_dialogs_one(seq, keyword, contact);
    }

    void im_container::on_search_user_tags(int64_t seq, coll_helper& params)
    {
        if (const auto engine = get_im())
            engine->search_user_tags(seq, params.get_value_as_qstring("keyword"));
    }

    void im_container::on_get_mentions_suggests(int64_t seq, coll_helper& params)
    {
        if (const auto engine = get_im())
            engine->get_mentions_suggests(seq, params.get_value_as_qstring("aimid"), params.get_value_as_qstring("pattern"));
    }

    void im_container::on_get_mentions_suggests_local(int64_t seq, coll_helper& params)
    {
        if (const auto engine = get_im())
        {
            const QString role = params.is_value_exist("role") ? params.get_value_as_qstring("role") : QStringLiteral("members");
            engine->search_chat_members_local(seq, params.get_value_as_qstring("aimid"), role,
                                              wim::local_contacts_search_params::from_collection(params));
        }
    }

    void im_container::on_get_smartreplies(int64_t, coll_helper& params)
    {
        if (const auto engine = get_im())
        {
            std::vector<smartreply::type> types;
            if (const auto array = params.get_value_as_array("types"))
            {
                types.reserve(static_cast<size_t>(array->size()));
                for (int32_t i = 0; i < array->size(); ++i)
                    types.push_back(static_cast<smartreply::type>(array->get_at(i)->get_as_int()));
            }
            engine->get_smartreplies(params.get_value_as_qstring("contact"), params.get_value_as_int64("msgid"), types);
        }
    }

    void im_container::on_load_smartreply_suggests(int64_t, coll_helper& params)
    {
        if (const auto engine = get_im())
            engine->load_cached_smartreply_suggests(params.get_value_as_qstring("contact"));
    }

    // Serves "smartreply/suggests/clear" and "smartreply/suggests/clearall": the key decides.
    void im_container::on_clear_smartreply_suggests(int64_t, coll_helper& params)
    {
        if (const auto engine = get_im())
        {
            const QString contact = params.get_value_as_qstring("contact");
            if (params.is_value_exist("msgId"))
                engine->clear_smartreply_suggests_for_message(contact, params.get_value_as_int64("msgId"));
            else
                engine->clear_smartreply_suggests(contact);
        }
    }
}
