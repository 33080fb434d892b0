// The session engine's contact list and own profile: the server events that change them, what
// the GUI hears of them, and their cache files in the account folder.

#include <atomic>

#include <QDir>
#include <QFileInfo>

#include "common/version/version_info.h"
#include "core/archive/coll_util.h"
#include "core/archive/face.h"
#include "core/core_settings.h"
#include "core/archive/storage.h"
#include "core/async_task.h"
#include "core/core_dispatcher.h"
#include "core/tools/binary_stream.h"
#include "core/tools/json_helper.h"
#include "core/wim/auth_parameters.h"
#include "core/wim/contactlist.h"
#include "core/wim/events/fetch_event_contacts.h"
#include "core/wim/im.h"
#include "core/wim/im_gui.h"
#include "core/wim/my_info.h"

namespace core::wim
{
    namespace
    {
        // Minor (presence) changes of the contact list are written at every sixtieth save.
        int32_t presence_save_counter = 0;
        constexpr int32_t presence_save_interval = 60;

        QString contact_list_path(const QString& folder) { return folder + QStringLiteral("/contacts/cache.cl"); }
        QString my_info_path(const QString& folder) { return folder + QStringLiteral("/info/cache"); }

        bool write_json(const QString& path, const std::string& text)
        {
            QDir().mkpath(QFileInfo(path).absolutePath());
            tools::binary_stream data;
            data.write(std::string_view(text));
            return archive::storage::write_file(path.toStdWString(), data, archive::encryption::master_key_when_enabled);
        }

        template <typename Writer>
        std::string to_json(Writer&& write)
        {
            rapidjson::Document doc(rapidjson::kObjectType);
            write(doc, doc.GetAllocator());
            return tools::make_json_text(doc);
        }

        void post_avatar_updated(const std::string& aimid)
        {
            if (aimid.empty())
                return;
            auto coll = make_gui_collection();
            coll.set_value_as_string("aimid", aimid);
            post_to_gui("avatars/presence/updated", 0, coll);
        }
    }

    contactlist& im::get_contact_list()
    {
        if (!contact_list_)
            contact_list_ = std::make_shared<contactlist>();
        return *contact_list_;
    }

    void im::update_outgoing_msg_count(const QString& contact, int32_t count)
    {
        // A count of -1 and a contact outside the list change nothing.
        get_contact_list().set_outgoing_msg_count(contact.toStdString(), count);
    }

    void im::post_contact_list_to_gui()
    {
        auto coll = make_gui_collection();
        get_contact_list().serialize_collection(coll, {});
        post_to_gui("contactlist", 0, coll);
    }

    void im::merge_friendly_names(const archive::persons_map& persons, bool authoritative, bool fill_only)
    {
        post_friendly_update(friendly_container_.merge(persons, authoritative, fill_only));
    }

    void im::merge_friendly_names(const std::string& sn, const QString& friendly, const QString& nick, std::optional<bool> official)
    {
        if (auto changed = friendly_container_.merge(sn, friendly, nick, official, false, false))
            post_friendly_update({ std::move(*changed) });
    }

    void im::post_friendly_update(const std::vector<friendly_entry>& changed)
    {
        if (changed.empty())
            return;
        auto coll = make_gui_collection();
        ibase_ptr<iarray> list(coll->create_array());
        list->reserve(static_cast<int32_t>(changed.size()));
        for (const auto& entry : changed)
        {
            coll_helper item(coll->create_collection(), true);
            if (!entry.sn.empty())
                item.set_value_as_string("sn", entry.sn);
            if (!entry.friendly.isEmpty())
                item.set_value_as_qstring("friendly", entry.friendly);
            if (!entry.nick.isEmpty())
                item.set_value_as_qstring("nick", entry.nick);
            item.set_value_as_bool("official", entry.official.value_or(false));
            archive::coll::push_collection(coll.get(), list.get(), item.get());
        }
        coll.set_value_as_array("friendly_list", list.get());
        post_to_gui("friendly/update", 0, coll);
    }

    void im::post_ignorelist_to_gui(int64_t seq)
    {
        auto coll = make_gui_collection();
        get_contact_list().serialize_ignorelist(coll);
        post_to_gui("contacts/get_ignore/result", seq, coll);
    }

    std::shared_ptr<async_task_handlers> im::load_contact_list()
    {
        auto handlers = std::make_shared<async_task_handlers>();
        auto loaded = std::make_shared<contactlist>();
        const QString path = contact_list_path(get_account_folder());
        get_async_tasks().run_async_function([loaded, path]() -> int32_t {
            tools::binary_stream data;
            if (!archive::storage::read_file(path.toStdWString(), data, archive::encryption::master_key_when_enabled) || data.available() == 0)
                return -1;
            rapidjson::Document doc;
            doc.Parse<rapidjson::kParseStopWhenDoneFlag>(data.read_available(), static_cast<size_t>(data.available()));
            if (doc.HasParseError() || !doc.IsObject())
                return -1;
            return loaded->unserialize_json(doc);
        })->on_result_ = [weak = weak_from_this(), loaded, handlers](int32_t error) {
            const auto self = weak.lock();
            if (!self)
                return;
            if (error == 0)
            {
                self->contact_list_ = loaded;
                self->contact_list_->set_changed_status(contactlist::changed_status::none);
                if (const auto persons = loaded->get_persons())
                    self->merge_friendly_names(*persons, true, false);
                self->post_contact_list_to_gui();
            }
            if (handlers->on_result_)
                handlers->on_result_(error);
        };
        return handlers;
    }

    std::shared_ptr<async_task_handlers> im::load_my_info()
    {
        auto handlers = std::make_shared<async_task_handlers>();
        auto cache = my_info_cache_;
        const QString path = my_info_path(get_account_folder());
        get_async_tasks().run_async_function([cache, path] { return cache->load(path); })->on_result_ =
            [weak = weak_from_this(), handlers](int32_t error) {
                const auto self = weak.lock();
                if (!self)
                    return;
                if (error == 0)
                    self->post_my_info();
                if (handlers->on_result_)
                    handlers->on_result_(error);
            };
        return handlers;
    }

    void im::save_contact_list(bool force)
    {
        auto& list = get_contact_list();
        const auto status = list.get_changed_status();
        if (status == contactlist::changed_status::none)
            return;
        if (status == contactlist::changed_status::presence && !force && ++presence_save_counter < presence_save_interval)
            return;
        presence_save_counter = 0;

        const auto text = to_json([&list](rapidjson::Value& node, auto& a) { list.serialize_json(node, a); });
        if (text.empty())
        {
            qCritical("contact-list-debug save_contact_list() saved nothing due to empty json string");
            return;
        }
        list.set_changed_status(contactlist::changed_status::none);
        qInfo("contact-list-debug save_contact_list async save_json_to_disk");
        const QString path = contact_list_path(get_account_folder());
        get_async_tasks().run_async_function([path, text] { return write_json(path, text) ? 0 : -1; });
    }

    void im::save_cached_objects(bool force)
    {
        qInfo("contact-list-debug save_cached_objects force=%s", force ? "yes" : "no");
        if (my_info_cache_->is_changed() && my_info_cache_->is_valid())
        {
            my_info_cache_->set_changed(false);
            const auto cache = my_info_cache_;
            const auto text = to_json([&cache](rapidjson::Value& node, auto& a) { cache->save(node, a); });
            const QString path = my_info_path(get_account_folder());
            get_async_tasks().run_async_function([path, text] { return write_json(path, text) ? 0 : -1; });
        }
        save_contact_list(force);
    }

    bool im::is_cache_of_this_client() const
    {
        const auto& auth = get_auth_parameters();
        if (auth.session_version.isEmpty() || common::version_info(auth.session_version) != common::version_info())
            return false;
        const QString locale = g_core && g_core->get_core_settings() ? g_core->get_core_settings()->get_locale() : QString();
        return auth.session_language == locale;
    }

    void im::load_cached_objects(std::function<void(bool)> done)
    {
        set_connection_state(connection_state::connecting);
        if (!is_cache_of_this_client())
        {
            done(false);
            return;
        }
        // The mailboxes, smart replies, active dialogs, call log and tasks have no cache in this
        // build; their steps never decide the outcome, so the chain goes on without them.
        load_contact_list()->on_result_ = [weak = weak_from_this(), done](int32_t code) {
            const auto self = weak.lock();
            if (!self)
                return;
            if (code != 0)
            {
                done(false);
                return;
            }
            self->load_my_info()->on_result_ = [weak, done](int32_t info_code) {
                const auto self = weak.lock();
                if (!self)
                    return;
                if (info_code == 0)
                    self->post_ignorelist_to_gui(0);
                done(info_code == 0);
            };
        };
    }

    void im::save_cached_objects_now()
    {
        if (my_info_cache_->is_changed() && my_info_cache_->is_valid())
        {
            my_info_cache_->set_changed(false);
            const auto text = to_json([this](rapidjson::Value& node, auto& a) { my_info_cache_->save(node, a); });
            write_json(my_info_path(get_account_folder()), text);
        }
        if (contact_list_ && contact_list_->get_changed_status() != contactlist::changed_status::none)
        {
            const auto text = to_json([this](rapidjson::Value& node, auto& a) { contact_list_->serialize_json(node, a); });
            contact_list_->set_changed_status(contactlist::changed_status::none);
            write_json(contact_list_path(get_account_folder()), text);
        }
    }

    void im::on_event_my_info(fetch_event_my_info* event, std::shared_ptr<auto_callback> on_complete)
    {
        const auto& info = event->get_info();
        const auto cached = my_info_cache_->get_info();
        if (info && info->is_valid() && (!cached || !(*cached == *info)))
        {
            my_info_cache_->set_info(info);
            post_my_info();
        }
        on_complete->callback(0);
    }

    void im::on_event_trust_status(fetch_event_trust_status* event, std::shared_ptr<auto_callback> on_complete)
    {
        const auto cached = my_info_cache_->get_info();
        if (cached && cached->is_trusted() != event->is_trusted())
        {
            cached->set_trusted(event->is_trusted());
            my_info_cache_->set_changed(true);
            post_my_info();
        }
        on_complete->callback(0);
    }

    void im::on_event_presence(fetch_event_presence* event, std::shared_ptr<auto_callback> on_complete)
    {
        const auto& aimid = event->get_aimid();
        const auto presence = event->get_presence();
        auto& list = get_contact_list();
        if (!aimid.empty() && list.exist(aimid))
        {
            if (const auto& time = presence->lastseen.get_time(); time && *time > 0)
            {
                const int64_t shifted = *time - get_auth_parameters().time_offset;
                presence->lastseen.set_time(shifted < 1 ? 0 : shifted);
            }
            list.update_presence(aimid, presence);

            auto coll = make_gui_collection();
            coll.set_value_as_string("aimid", aimid);
            if (const auto stored = list.get_presence(aimid))
                stored->serialize_collection(coll);
            post_to_gui("contact/presence", 0, coll);

            if (list.is_icons_changed())
            {
                list.set_icons_changed(false);
                post_avatar_updated(aimid);
            }
        }
        on_complete->callback(0);
    }

    void im::on_event_status(fetch_event_status* event, std::shared_ptr<auto_callback> on_complete)
    {
        const auto& aimid = event->get_aimid();
        if (!aimid.isEmpty())
        {
            auto coll = make_gui_collection();
            coll.set_value_as_qstring("aimId", aimid);
            event->get_status().serialize(coll);
            post_to_gui("status", 0, coll);

            if (aimid == get_login())
            {
                const auto& cached = my_info_cache_->get_status();
                if (!(cached.is_sending() && event->get_status().get_start_time() < cached.get_start_time()))
                {
                    auto status = event->get_status();
                    my_info_cache_->set_status(std::move(status));
                }
            }
            else if (const auto presence = get_contact_list().get_presence(aimid.toStdString()))
            {
                presence->status = event->get_status();
                get_contact_list().set_changed_status(contactlist::changed_status::presence);
            }
        }
        on_complete->callback(0);
    }

    void im::on_event_user_state(fetch_event_user_state* event, std::shared_ptr<auto_callback> on_complete)
    {
        const auto& aimid = event->get_aimid();
        if (!aimid.isEmpty() && aimid != get_login())
        {
            auto coll = make_gui_collection();
            coll.set_value_as_qstring("aimId", aimid);
            event->get_state().serialize(coll);
            post_to_gui("userState", 0, coll);

            if (const auto presence = get_contact_list().get_presence(aimid.toStdString()))
            {
                presence->lastseen = event->get_state();
                get_contact_list().set_changed_status(contactlist::changed_status::presence);
            }
        }
        on_complete->callback(0);
    }

    void im::on_event_buddies_list(fetch_event_buddy_list* event, std::shared_ptr<auto_callback> on_complete)
    {
        const auto received = event->get_contactlist();
        if (!received)
        {
            on_complete->callback(0);
            return;
        }
        auto merge = [weak = weak_from_this(), received, on_complete](int32_t code) {
            const auto self = weak.lock();
            if (!self)
                return;
            for (const auto& aimid : self->get_contact_list().update_cl(*received))
                post_avatar_updated(aimid);
            if (const auto persons = received->get_persons())
                self->merge_friendly_names(*persons, true, false);
            self->post_contact_list_to_gui();
            on_complete->callback(code);
        };
        get_archive()->sync_with_history()->on_result_ = [weak = weak_from_this(), merge](int32_t code) {
            const auto self = weak.lock();
            if (!self)
                return;
            if (!self->get_contact_list().is_empty())
            {
                merge(code);
                return;
            }
            // A fresh engine first takes the list it cached, so that local counts survive.
            self->load_contact_list()->on_result_ = [merge, code](int32_t) { merge(code); };
        };
    }

    void im::on_event_diff(fetch_event_diff* event, std::shared_ptr<auto_callback> on_complete)
    {
        const auto diff = event->get_diff();
        get_archive()->sync_with_history()->on_result_ = [weak = weak_from_this(), diff, on_complete](int32_t code) {
            const auto self = weak.lock();
            if (!self)
                return;
            auto& list = self->get_contact_list();
            for (const auto& [type, fragment] : *diff)
            {
                std::vector<std::string> removed;
                list.merge_from_diff(type, fragment, removed);
                if (type == "deleted" && removed.empty())
                    continue;
                for (const auto& aimid : removed)
                {
                    self->remove_opened_dialog(aimid);
                    const QString contact = QString::fromStdString(aimid);
                    self->get_archive()->clear_dlg_state(contact)->on_result_ = [contact](int32_t) {
                        auto coll = make_gui_collection();
                        if (!contact.isEmpty())
                            coll.set_value_as_qstring("contact", contact);
                        post_to_gui("active_dialogs_hide", 0, coll);
                    };
                }
                if (const auto persons = fragment->get_persons(); persons && type != "deleted")
                    self->merge_friendly_names(*persons, true, false);
                auto coll = make_gui_collection();
                fragment->serialize_collection(coll, type);
                post_to_gui("contactlist/diff", 0, coll);
            }
            if (list.get_changed_status() == contactlist::changed_status::full)
                self->save_contact_list(true);
            on_complete->callback(code);
        };
    }

    void im::on_event_user_added_to_buddy_list(fetch_event_user_added_to_buddy_list*, std::shared_ptr<auto_callback> on_complete)
    {
        on_complete->callback(0);
    }

    void im::on_event_archived_chats(fetch_event_archived_chats* event, std::shared_ptr<auto_callback> on_complete)
    {
        auto coll = make_gui_collection();
        coll.set_value_as_int("contentVersion", event->get_content_version());
        post_to_gui("archived_chats/fetch_event/result", 0, coll);
        on_complete->callback(0);
    }
}
