// The session engine's operations on contacts and other users: the server's contact and ignore
// lists, reports, chat mutes and counters, user and id information and telephone-exchange
// numbers, the local contact search, and the event subscriptions that the GUI asks for.

#include <QDateTime>

#include "core/archive/archive_handlers.h"
#include "core/archive/dlg_state.h"
#include "core/archive/face.h"
#include "core/archive/history_message.h"
#include "core/async_task.h"
#include "core/configuration/features.h"
#include "core/core_dispatcher.h"
#include "core/tools/internal_id.h"
#include "core/wim/auth_parameters.h"
#include "core/wim/contactlist.h"
#include "core/wim/fortel/set_dlg_state.h"
#include "core/wim/im.h"
#include "core/wim/im_gui.h"
#include "core/wim/local_contacts_search_params.h"
#include "core/wim/packets/add_buddy.h"
#include "core/wim/packets/contacts_mute.h"
#include "core/wim/packets/event_subscribe.h"
#include "core/wim/packets/get_user_info.h"
#include "core/wim/packets/permit_deny.h"
#include "core/wim/packets/report_contact.h"
#include "core/wim/subscriptions/subscription.h"
#include "core/wim/wim_packet.h"

namespace core::wim
{
    namespace
    {
        // The code an operation that this build does not carry answers with, as a refused
        // request would.
        constexpr int32_t not_available = wpie_invalid_request;

        // The first pass waits this long to gather subscriptions made together; later passes
        // follow the periodic timer.
        constexpr std::chrono::milliseconds first_subscriptions_pass{ 100 };
        constexpr std::chrono::milliseconds subscriptions_period{ 10000 };

        void log_not_available(const char* operation) { qWarning("%s: not available in this build", operation); }

        // The failed answer of an operation that this build does not carry: "error", then the
        // keys that the answer always has.
        void post_not_available(const char* operation, std::string_view message, int64_t seq,
                                const std::function<void(coll_helper&)>& more = {})
        {
            log_not_available(operation);
            auto coll = make_gui_collection();
            coll.set_value_as_int("error", not_available);
            if (more)
                more(coll);
            post_to_gui(message, seq, coll);
        }

        // The names a reply carries go to the engine's display-name table, which posts the
        // changed ones as "friendly/update".
        void merge_persons(const std::weak_ptr<im>& weak, const std::shared_ptr<archive::persons_map>& persons, bool authoritative,
                           bool fill_only)
        {
            if (const auto engine = weak.lock(); engine && persons && !persons->empty())
                engine->merge_friendly_names(*persons, authoritative, fill_only);
        }

        void append_collection(coll_helper& parent, iarray& array, const coll_helper& item)
        {
            ibase_ptr<ivalue> value(parent->create_value());
            value->set_as_collection(item.get());
            array.push_back(value.get());
        }
    }

    void im::get_user_info(int64_t seq, const QString& contact)
    {
        const auto packet = std::make_shared<wim::get_user_info>(make_wim_params(), contact);
        post_packet(packet)->on_result_ = [weak = weak_from_this(), packet, seq, contact](int32_t error) {
            if (weak.expired())
                return;
            auto coll = make_gui_collection();
            if (error == 0)
            {
                merge_persons(weak, packet->get_persons(), true, false);
                packet->get_info().serialize(coll);
            }
            coll.set_value_as_qstring("aimid", contact);
            coll.set_value_as_int("error", error);
            post_to_gui("get_user_info/result", seq, coll);
        };
    }

    void im::get_user_pbx_info(int64_t seq, const QString& contact)
    {
        const auto packet = std::make_shared<wim::get_user_pbx_info>(make_wim_params(), contact);
        post_packet(packet)->on_result_ = [weak = weak_from_this(), packet, seq, contact](int32_t error) {
            if (weak.expired())
                return;
            auto coll = make_gui_collection();
            ibase_ptr<iarray> numbers(coll->create_array());
            for (const auto& number : packet->get_numbers())
            {
                ibase_ptr<ivalue> value(coll->create_value());
                value->set_as_string(number);
                numbers->push_back(value.get());
            }
            coll.set_value_as_array("pbx_numbers", numbers.get());
            coll.set_value_as_qstring("aimid", contact);
            coll.set_value_as_int("error", error);
            post_to_gui("get_user_pbx_info/result", seq, coll);
        };
    }

    void im::get_id_info(int64_t seq, const QString& id)
    {
        const auto packet = std::make_shared<wim::get_id_info>(make_wim_params(), id);
        post_packet(packet)->on_result_ = [weak = weak_from_this(), packet, seq](int32_t error) {
            if (weak.expired())
                return;
            auto coll = make_gui_collection();
            if (error != 0)
            {
                coll.set_value_as_int("error", error);
            }
            else
            {
                merge_persons(weak, packet->get_persons(), true, false);
                packet->get_info().serialize(coll);
            }
            post_to_gui("idinfo/get/result", seq, coll);
        };
    }

    void im::get_id_info_batch(int64_t seq, const std::vector<QString>& ids)
    {
        const auto packet = std::make_shared<wim::get_id_info_batch>(make_wim_params(), std::make_shared<const std::vector<QString>>(ids));
        post_packet(packet)->on_result_ = [weak = weak_from_this(), packet, seq](int32_t error) {
            if (weak.expired())
                return;
            auto coll = make_gui_collection();
            if (error == 0)
            {
                merge_persons(weak, packet->get_persons(), true, false);
                ibase_ptr<iarray> responses(coll->create_array());
                for (const auto& id : packet->get_reply_order())
                {
                    coll_helper item(coll->create_collection(), true);
                    item.set_value_as_string("id", id);
                    packet->get_infos().at(id).serialize(item);
                    append_collection(coll, *responses.get(), item);
                }
                coll.set_value_as_array("responses", responses.get());
            }
            coll.set_value_as_int("error", error);
            post_to_gui("idinfo/getbatch/result", seq, coll);
        };
    }

    void im::search_contacts_local(int64_t seq, const local_contacts_search_params& params)
    {
        const auto matches = get_contact_list().search(params);
        // The search that the message handler counted in is done; only the newest of several
        // queued ones leaves its pattern behind.
        if (g_core && g_core->end_local_search() == 0)
            get_contact_list().set_last_search_pattern(params.init_pattern);

        auto coll = make_gui_collection();
        ibase_ptr<iarray> results(coll->create_array());
        for (const auto& match : matches)
        {
            coll_helper item(coll->create_collection(), true);
            item.set_value_as_string("contact", match.aimid);
            item.set_value_as_bool("is_chat", match.is_chat);
            item.set_value_as_int("priority", match.priority);
            if (!match.highlights.empty())
            {
                ibase_ptr<iarray> highlights(coll->create_array());
                for (const auto& text : match.highlights)
                {
                    ibase_ptr<ivalue> value(coll->create_value());
                    value->set_as_string(text);
                    highlights->push_back(value.get());
                }
                item.set_value_as_array("highlights", highlights.get());
            }
            append_collection(coll, *results.get(), item);
        }
        coll.set_value_as_array("results", results.get());
        post_to_gui("contacts/search/local/result", seq, coll);
    }

    void im::subscribe_event(std::shared_ptr<subscriptions::subscription_base> subscription)
    {
        if (!subscription)
            return;
        if (!subscriptions_)
            subscriptions_ = std::make_shared<subscriptions::manager>();
        subscriptions_->add(subscription);
        // Subscriptions made within the first pass's short wait go out together.
        if (subscriptions_batch_timer_id_ != -1 || !g_core)
            return;
        subscriptions_batch_timer_id_ = g_core->add_single_shot_timer(
            [weak = weak_from_this()] {
                if (const auto self = weak.lock())
                {
                    self->subscriptions_batch_timer_id_ = -1;
                    self->update_subscriptions();
                    self->start_subscriptions_timer();
                }
            },
            first_subscriptions_pass);
    }

    void im::start_subscriptions_timer()
    {
        if (subscriptions_timer_id_ != -1 || !g_core)
            return;
        subscriptions_timer_id_ = g_core->add_timer(
            [weak = weak_from_this()] {
                const auto self = weak.lock();
                if (!self)
                    return;
                if (self->subscriptions_ && self->subscriptions_->has_any())
                    self->update_subscriptions();
                else
                    self->stop_timer(self->subscriptions_timer_id_);
            },
            subscriptions_period);
    }

    void im::update_subscriptions()
    {
        if (!subscriptions_ || !(is_messenger_enabled() || is_group_policy_enabled()))
            return;
        const auto due = subscriptions_->take_due();
        if (due.empty())
            return;
        const auto packet = std::make_shared<event_subscribe>(make_wim_params(), due);
        post_packet(packet)->on_result_ = [packet](int32_t error) {
            if (error == 0)
            {
                packet->mark_all_active();
                return;
            }
            qWarning("subscriptions failed with error = %d, subscriptions list: %s", error, qUtf8Printable(packet->types_text()));
            packet->reset_requested();
        };
    }

    void im::unsubscribe_event(const std::shared_ptr<subscriptions::subscription_base>& subscription)
    {
        if (subscriptions_)
            subscriptions_->remove(subscription);
    }

    void im::subscribe_status(const std::vector<QString>& contacts)
    {
        for (const auto& contact : contacts)
            subscribe_event(std::make_shared<subscriptions::status_subscription>(std::vector<QString>{ contact }));
    }

    void im::unsubscribe_status(const std::vector<QString>& contacts)
    {
        for (const auto& contact : contacts)
            unsubscribe_event(std::make_shared<subscriptions::status_subscription>(std::vector<QString>{ contact }));
    }

    void im::subscribe_user_state(const std::vector<QString>& contacts)
    {
        for (const auto& contact : contacts)
            subscribe_event(std::make_shared<subscriptions::user_state_subscription>(std::vector<QString>{ contact }));
    }

    void im::unsubscribe_user_state(const std::vector<QString>& contacts)
    {
        for (const auto& contact : contacts)
            unsubscribe_event(std::make_shared<subscriptions::user_state_subscription>(std::vector<QString>{ contact }));
    }

    void im::subscribe_call_room_info(const QString& room_id)
    {
        subscribe_event(std::make_shared<subscriptions::call_room_info_subscription>(std::vector<QString>{ room_id }));
    }

    void im::unsubscribe_call_room_info(const QString& room_id)
    {
        unsubscribe_event(std::make_shared<subscriptions::call_room_info_subscription>(std::vector<QString>{ room_id }));
    }

    void im::subscribe_mails_counter() { subscribe_event(std::make_shared<subscriptions::mails_counter_subscription>()); }

    void im::unsubscribe_mails_counter() { unsubscribe_event(std::make_shared<subscriptions::mails_counter_subscription>()); }

    void im::subscribe_mini_apps_settings()
    {
        qInfo("[GROUP POLICY]: Subscribe to miniAppsSettingsEvent");
        subscribe_event(std::make_shared<subscriptions::mini_apps_settings_subscription>());
    }

    void im::unsubscribe_mini_apps_settings()
    {
        // The engine keeps no mini-app settings of its own yet, so there is nothing to clear.
        unsubscribe_event(std::make_shared<subscriptions::mini_apps_settings_subscription>());
    }

    void im::subscribe_gp_chat_creation()
    {
        qInfo("[GROUP POLICY]: Subscribe to gpChatCreation");
        subscribe_event(std::make_shared<subscriptions::gp_chat_creation_subscription>());
    }

    void im::unsubscribe_gp_chat_creation() { unsubscribe_event(std::make_shared<subscriptions::gp_chat_creation_subscription>()); }

    void im::add_contact(int64_t seq, const QString& contact, const QString& group, const QString& message)
    {
        // The chat is there at once, before the server has the contact, with the message sent
        // along as its last message.
        archive::history_message last;
        last.text = message;
        last.internal_id = tools::generate_internal_id();
        last.time = QDateTime::currentSecsSinceEpoch() - get_auth_parameters().time_offset;
        archive::dlg_state state;
        state.set_last_message(last);
        get_archive()->set_dlg_state(contact, state)->on_result_ =
            [weak = weak_from_this(), seq, contact, group, message](const archive::dlg_state&, const archive::dlg_state_changes&) {
                const auto self = weak.lock();
                if (!self)
                    return;
                self->post_dlg_state_to_gui(contact.toStdString(), false, true, false);
                self->post_packet(std::make_shared<add_buddy>(self->make_wim_params(), contact, group, message))->on_result_ =
                    [seq, contact](int32_t error) {
                        auto coll = make_gui_collection();
                        coll.set_value_as_int("error", error);
                        coll.set_value_as_qstring("contact", contact);
                        post_to_gui("contacts/add/result", seq, coll);
                    };
            };
    }

    void im::remove_contact(int64_t seq, const QString& contact)
    {
        const auto post_result = [seq, contact](int32_t error) {
            auto coll = make_gui_collection();
            coll.set_value_as_int("error", error);
            coll.set_value_as_qstring("contact", contact);
            post_to_gui("contacts/remove/result", seq, coll);
        };
        // The chat leaves the GUI and the archive first, then the server's list.
        get_archive()->get_dlg_state(contact)->on_result_ = [weak = weak_from_this(), contact, post_result](const archive::dlg_state& state) {
            const auto self = weak.lock();
            if (!self)
                return;
            const int64_t last_msg_id = state.get_last_msgid();
            auto hidden = make_gui_collection();
            hidden.set_value_as_qstring("contact", contact);
            post_to_gui("active_dialogs_hide", 0, hidden);
            self->get_archive()->clear_dlg_state(contact)->on_result_ = [weak, contact, last_msg_id, post_result](int32_t) {
                const auto self = weak.lock();
                if (!self)
                    return;
                self->hide_chat_async(contact, last_msg_id, [weak, contact, post_result](int32_t) {
                    const auto self = weak.lock();
                    if (!self)
                        return;
                    // A contact the list does not hold is not on the server's list either.
                    if (!self->get_contact_list().exist(contact))
                    {
                        post_result(0);
                        return;
                    }
                    self->post_packet(std::make_shared<remove_buddy>(self->make_wim_params(), contact))->on_result_ = post_result;
                });
            };
        };
    }

    void im::rename_contact(int64_t seq, const QString& contact, const QString& friendly)
    {
        post_packet(std::make_shared<set_buddy_attribute>(make_wim_params(), contact, friendly))->on_result_ = [seq, contact,
                                                                                                               friendly](int32_t error) {
            auto coll = make_gui_collection();
            coll.set_value_as_int("error", error);
            coll.set_value_as_qstring("contact", contact);
            coll.set_value_as_qstring("friendly", friendly);
            post_to_gui("contacts/rename/result", seq, coll);
        };
    }

    void im::ignore_contact(int64_t seq, const QString& contact, bool ignore)
    {
        const auto op = ignore ? set_permit_deny::ignore : set_permit_deny::ignore_remove;
        post_packet(std::make_shared<set_permit_deny>(make_wim_params(), contact, op))->on_result_ = [weak = weak_from_this(), seq, contact,
                                                                                                     ignore](int32_t error) {
            const auto self = weak.lock();
            // A refused change changes nothing here either.
            if (!self || error != 0)
                return;
            const auto aimid = contact.toStdString();
            auto& list = self->get_contact_list();
            if (ignore)
            {
                list.ignore_contact(aimid);
                self->get_ignore_list(0);
                self->hide_chat(contact);
                return;
            }
            list.unignore_contact(aimid);
            self->get_ignore_list(seq);
            // The contact is back in the GUI's list.
            if (list.exist(aimid))
            {
                auto coll = make_gui_collection();
                coll.set_value_as_string("type", std::string_view("created"));
                list.serialize_contact(aimid, coll);
                post_to_gui("contacts/ignore/remove", 0, coll);
            }
        };
    }

    void im::close_stranger(const QString& contact)
    {
        get_archive()->get_dlg_state(contact)->on_result_ = [weak = weak_from_this(), contact](const archive::dlg_state& state) {
            const auto self = weak.lock();
            // Only a chat that exists has a banner to close.
            if (!self || state.is_empty())
                return;
            archive::dlg_state closed = state;
            closed.stranger_ = false;
            self->get_archive()->set_dlg_state(contact, closed)->on_result_ = [weak, contact](const archive::dlg_state& stored,
                                                                                              const archive::dlg_state_changes&) {
                const auto self = weak.lock();
                if (!self)
                    return;
                set_dlg_state_params params;
                params.aimid = contact;
                params.stranger = stored.stranger_;
                self->set_dlg_state(std::move(params))->on_result_ = [weak, contact](int32_t) {
                    if (const auto self = weak.lock())
                        self->post_dlg_state_to_gui(contact.toStdString(), false, true, false);
                };
            };
        };
    }

    void im::get_ignore_list(int64_t seq)
    {
        const auto packet = std::make_shared<get_permit_deny>(make_wim_params());
        post_packet(packet)->on_result_ = [weak = weak_from_this(), packet, seq](int32_t) {
            if (weak.expired())
                return;
            const auto& info = packet->get_permit_info();
            merge_persons(weak, info.get_persons(), false, true);
            auto coll = make_gui_collection();
            ibase_ptr<iarray> aimids(coll->create_array());
            for (const auto& aimid : info.get_ignore_list())
            {
                ibase_ptr<ivalue> value(coll->create_value());
                value->set_as_string(aimid);
                aimids->push_back(value.get());
            }
            coll.set_value_as_array("aimids", aimids.get());
            post_to_gui("contacts/get_ignore/result", seq, coll);
        };
    }

    void im::mute_contacts(int64_t seq, const QString& contact, int64_t duration, bool tie_counter, bool mute)
    {
        const auto packet = std::make_shared<contacts_mute>(make_wim_params(), contact, duration, tie_counter);
        post_packet(packet)->on_result_ = [weak = weak_from_this(), seq, contact, duration, tie_counter, mute](int32_t error) {
            if (weak.expired())
                return;
            // A span of time: the GUI adds it to its own clock, so the offset between the local
            // and the server clock does not enter it.
            auto coll = make_gui_collection();
            coll.set_value_as_int("error", error);
            coll.set_value_as_qstring("sn", contact);
            coll.set_value_as_int64("duration", duration);
            coll.set_value_as_bool("tieCounter", tie_counter);
            coll.set_value_as_bool("mute", mute);
            post_to_gui("contacts/mute/result", seq, coll);
        };
    }

    void im::enable_contacts_counter(int64_t seq, const QString& contact, bool enable)
    {
        const auto packet = std::make_shared<contacts_counter>(make_wim_params(), contact, enable);
        post_packet(packet)->on_result_ = [weak = weak_from_this(), seq, contact](int32_t error) {
            if (weak.expired())
                return;
            auto coll = make_gui_collection();
            coll.set_value_as_int("error", error);
            coll.set_value_as_qstring("sn", contact);
            post_to_gui("contacts/counter/result", seq, coll);
        };
    }

    void im::search_contacts_server(int64_t seq, const QString&, const QString&)
    {
        post_not_available("search_contacts_server", "contacts/search/server/result", seq);
    }

    void im::report_contact(int64_t seq, const QString& contact, const QString& reason, bool ignore_and_close)
    {
        const auto posted = post_packet(std::make_shared<wim::report_contact>(make_wim_params(), contact, report_reason_from_text(reason)));
        if (!ignore_and_close)
            return;
        // Reported and closed, whatever the report's result: the contact is ignored, then removed.
        posted->on_result_ = [weak = weak_from_this(), seq, contact](int32_t) {
            const auto self = weak.lock();
            if (!self)
                return;
            self->post_packet(std::make_shared<set_permit_deny>(self->make_wim_params(), contact, set_permit_deny::ignore))->on_result_ =
                [weak, seq, contact](int32_t) {
                    if (const auto self = weak.lock())
                        self->remove_contact(seq, contact);
                };
        };
    }

    void im::get_tasks_miniapp_aimsid(const QString&, bool) { log_not_available("get_tasks_miniapp_aimsid"); }
}
