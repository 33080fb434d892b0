// Contact and user requests of the GUI: contact-list changes, local and server contact search,
// user and id information, and the event subscriptions of presence, user states, call rooms,
// the mail counter, mini-app settings and chat-creation rights.

#include "core/im_container.h"

#include "core/core_dispatcher.h"
#include "core/wim/im.h"
#include "core/wim/local_contacts_search_params.h"

namespace core
{
    namespace
    {
        std::vector<QString> text_list(const coll_helper& params, std::string_view name)
        {
            const auto list = params.get_value_as_qstring_list(name);
            return std::vector<QString>(list.begin(), list.end());
        }
    }

    void im_container::register_contact_handlers()
    {
        const std::pair<const char*, handler> handlers[] = {
            { "contacts/add", &im_container::on_add_contact },
            { "contacts/remove", &im_container::on_remove_contact },
            { "contacts/rename", &im_container::on_rename_contact },
            { "contacts/ignore", &im_container::on_ignore_contact },
            { "contacts/get_ignore", &im_container::on_get_ignore_list },
            { "contacts/mute", &im_container::on_mute_contacts },
            { "contacts/counter", &im_container::on_contacts_counter },
            { "contacts/search/local", &im_container::on_search_contacts_local },
            { "contacts/search/server", &im_container::on_search_contacts_server },
            { "report/contact", &im_container::on_report_contact },
            { "idinfo/get", &im_container::on_get_id_info },
            { "idinfo/getbatch", &im_container::on_get_id_info_batch },
            { "get_user_info", &im_container::on_get_user_info },
            { "get_user_pbx_info", &im_container::on_get_user_pbx_info },
            { "subscribe/status", &im_container::on_subscribe_status },
            { "unsubscribe/status", &im_container::on_unsubscribe_status },
            { "subscribe/userState", &im_container::on_subscribe_user_state },
            { "unsubscribe/userState", &im_container::on_unsubscribe_user_state },
            { "subscribe/call_room_info", &im_container::on_subscribe_call_room_info },
            { "unsubscribe/call_room_info", &im_container::on_unsubscribe_call_room_info },
            { "subscribe/mails_counter", &im_container::on_subscribe_mails_counter },
            { "unsubscribe/mails_counter", &im_container::on_unsubscribe_mails_counter },
            { "subscribe/mini_apps_settings", &im_container::on_subscribe_mini_apps_settings },
            { "unsubscribe/mini_apps_settings", &im_container::on_unsubscribe_mini_apps_settings },
            { "subscribe/gp_chat_creation", &im_container::on_subscribe_gp_chat_creation },
            { "unsubscribe/gp_chat_creation", &im_container::on_unsubscribe_gp_chat_creation },
            { "tasks/get/aimsid", &im_container::on_get_tasks_miniapp_aimsid },
        };
        for (const auto& [name, h] : handlers)
            messages_map_.emplace(name, h);
    }

    void im_container::on_add_contact(int64_t seq, coll_helper& params)
    {
        if (const auto engine = get_im())
            engine->add_contact(seq, params.get_value_as_qstring("contact"), params.get_value_as_qstring("group"),
                                params.get_value_as_qstring("message"));
    }

    void im_container::on_remove_contact(int64_t seq, coll_helper& params)
    {
        if (const auto engine = get_im())
            engine->remove_contact(seq, params.get_value_as_qstring("contact"));
    }

    void im_container::on_rename_contact(int64_t seq, coll_helper& params)
    {
        if (const auto engine = get_im())
            engine->rename_contact(seq, params.get_value_as_qstring("contact"), params.get_value_as_qstring("friendly"));
    }

    void im_container::on_ignore_contact(int64_t seq, coll_helper& params)
    {
        if (const auto engine = get_im())
            engine->ignore_contact(seq, params.get_value_as_qstring("contact"), params.get_value_as_bool("ignore"));
    }

    void im_container::on_get_ignore_list(int64_t seq, coll_helper&)
    {
        if (const auto engine = get_im())
            engine->get_ignore_list(seq);
    }

    void im_container::on_mute_contacts(int64_t seq, coll_helper& params)
    {
        if (const auto engine = get_im())
            engine->mute_contacts(seq, params.get_value_as_qstring("sn"), params.get_value_as_int64("duration"),
                                  params.get_value_as_bool("tieCounter"), params.get_value_as_bool("mute"));
    }

    void im_container::on_contacts_counter(int64_t seq, coll_helper& params)
    {
        if (const auto engine = get_im())
            engine->enable_contacts_counter(seq, params.get_value_as_qstring("sn"), params.get_value_as_bool("enable"));
    }

    void im_container::on_search_contacts_local(int64_t seq, coll_helper& params)
    {
        const auto engine = get_im();
        if (!engine)
            return;
        const auto search = wim::local_contacts_search_params::from_collection(params);
        // Counted in here and out where the contact list runs the search.
        if (g_core)
            g_core->begin_local_search();
        engine->search_contacts_local(seq, search);
    }

    void im_container::on_search_contacts_server(int64_t seq, coll_helper& params)
    {
        const auto engine = get_im();
        if (!engine)
            return;
        const auto keyword = params.get_value_as_qstring("keyword");
        const auto phone = params.get_value_as_qstring("phoneNumber");
        if (keyword.isEmpty() && phone.isEmpty())
            return;
        engine->search_contacts_server(seq, keyword, phone);
    }

    void im_container::on_report_contact(int64_t seq, coll_helper& params)
    {
        if (const auto engine = get_im())
        {
            const bool ignore_and_close = !params.is_value_exist("ignoreAndClose") || params.get_value_as_bool("ignoreAndClose");
            engine->report_contact(seq, params.get_value_as_qstring("contact"), params.get_value_as_qstring("reason"), ignore_and_close);
        }
    }

    void im_container::on_get_id_info(int64_t seq, coll_helper& params)
    {
        if (const auto engine = get_im())
            engine->get_id_info(seq, params.get_value_as_qstring("id"));
    }

    void im_container::on_get_id_info_batch(int64_t seq, coll_helper& params)
    {
        if (const auto engine = get_im())
            engine->get_id_info_batch(seq, text_list(params, "ids"));
    }

    void im_container::on_get_user_info(int64_t seq, coll_helper& params)
    {
        if (const auto engine = get_im())
            engine->get_user_info(seq, params.get_value_as_qstring("contact"));
    }

    void im_container::on_get_user_pbx_info(int64_t seq, coll_helper& params)
    {
        if (const auto engine = get_im())
            engine->get_user_pbx_info(seq, params.get_value_as_qstring("contact"));
    }

    void im_container::on_subscribe_status(int64_t, coll_helper& params)
    {
        if (const auto engine = get_im())
            engine->subscribe_status(text_list(params, "contacts"));
    }

    void im_container::on_unsubscribe_status(int64_t, coll_helper& params)
    {
        if (const auto engine = get_im())
            engine->unsubscribe_status(text_list(params, "contacts"));
    }

    void im_container::on_subscribe_user_state(int64_t, coll_helper& params)
    {
        if (const auto engine = get_im())
            engine->subscribe_user_state(text_list(params, "contacts"));
    }

    void im_container::on_unsubscribe_user_state(int64_t, coll_helper& params)
    {
        if (const auto engine = get_im())
            engine->unsubscribe_user_state(text_list(params, "contacts"));
    }

    void im_container::on_subscribe_call_room_info(int64_t, coll_helper& params)
    {
        if (const auto engine = get_im())
            engine->subscribe_call_room_info(params.get_value_as_qstring("room_id"));
    }

    void im_container::on_unsubscribe_call_room_info(int64_t, coll_helper& params)
    {
        if (const auto engine = get_im())
            engine->unsubscribe_call_room_info(params.get_value_as_qstring("room_id"));
    }

    void im_container::on_subscribe_mails_counter(int64_t, coll_helper&)
    {
        if (const auto engine = get_im())
            engine->subscribe_mails_counter();
    }

    void im_container::on_unsubscribe_mails_counter(int64_t, coll_helper&)
    {
        if (const auto engine = get_im())
            engine->unsubscribe_mails_counter();
    }

    void im_container::on_subscribe_mini_apps_settings(int64_t, coll_helper&)
    {
        if (const auto engine = get_im())
            engine->subscribe_mini_apps_settings();
    }

    void im_container::on_unsubscribe_mini_apps_settings(int64_t, coll_helper&)
    {
        if (const auto engine = get_im())
            engine->unsubscribe_mini_apps_settings();
    }

    void im_container::on_subscribe_gp_chat_creation(int64_t, coll_helper&)
    {
        if (const auto engine = get_im())
            engine->subscribe_gp_chat_creation();
    }

    void im_container::on_unsubscribe_gp_chat_creation(int64_t, coll_helper&)
    {
        if (const auto engine = get_im())
            engine->unsubscribe_gp_chat_creation();
    }

    void im_container::on_get_tasks_miniapp_aimsid(int64_t, coll_helper& params)
    {
        const auto engine = get_im();
        if (!engine)
        {
            qCritical("on_tasks_get_aimsid: Failed to get im");
            return;
        }
        engine->get_tasks_miniapp_aimsid(params.get_value_as_qstring("id"), params.get_value_as_bool("force"));
    }
}
