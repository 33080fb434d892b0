#include "core/im_container.h"

#include "core/core_dispatcher.h"
#include "core/wim/im.h"

namespace core
{
    namespace
    {
        std::vector<int64_t> int64_list(const coll_helper& params, std::string_view name)
        {
            std::vector<int64_t> out;
            if (const auto array = params.get_value_as_array(name))
            {
                out.reserve(static_cast<size_t>(array->size()));
                for (int32_t i = 0; i < array->size(); ++i)
                    out.push_back(array->get_at(i)->get_as_int64());
            }
            return out;
        }

        // Elements of an array of collections, each wrapped without a reference of its own.
        template <typename F>
        void for_each_collection(const coll_helper& params, std::string_view name, F&& f)
        {
            if (const auto array = params.get_value_as_array(name))
            {
                for (int32_t i = 0; i < array->size(); ++i)
                    f(coll_helper(array->get_at(i)->get_as_collection(), false));
            }
        }
    }

    im_container::im_container(const QString& settings_folder, im_factory make_im)
        : logins_(std::make_unique<im_login_list>(settings_folder + QStringLiteral("/ims.stg")))
        , make_im_(std::move(make_im))
    {
        if (!make_im_)
            make_im_ = [](const im_login_id& login) { return std::make_shared<wim::im>(login); };
        register_handlers();
    }

    im_container::~im_container() = default;

    void im_container::register_handlers()
    {
        messages_map_ = {
            { "send_message", &im_container::on_send_message },
            { "update_message", &im_container::on_update_message },
            { "message/typing", &im_container::on_message_typing },
            { "archive/messages/get", &im_container::on_get_archive_messages },
            { "archive/buddies/get", &im_container::on_get_archive_messages_buddies },
            { "archive/mentions/get", &im_container::on_get_archive_mentions },
            { "archive/messages/delete", &im_container::on_delete_archive_messages },
            { "archive/messages/delete_all", &im_container::on_delete_archive_all_messages },
            { "archive/messages/delete_from", &im_container::on_delete_archive_messages_from },
            { "archive/make/holes", &im_container::on_make_archive_holes },
            { "agreement/gdpr", &im_container::on_accept_gdpr_agreement },
            { "localpin/disable", &im_container::on_disable_local_pin },
            { "download/raise_priority", &im_container::on_raise_download_priority },
            { "dlg_state/set_last_read", &im_container::on_set_last_read },
            { "ui_activity_state", &im_container::on_ui_activity },
            { "dlg_state/set_last_read_mention", &im_container::on_set_last_read_mention },
            { "dlg_state/set_last_read_partial", &im_container::on_set_last_read_partial },
            { "archive/log/model", &im_container::on_archive_log_model },
            { "messages/context/get", &im_container::on_get_message_context },
            { "unreads/get", &im_container::on_get_unreads },
            { "draft/get", &im_container::on_get_draft },
            { "draft/set", &im_container::on_set_draft },
            { "scheduled_messages/get", &im_container::on_scheduled_messages_get },
            { "scheduled_messages/flush", &im_container::on_scheduled_messages_flush },
            { "scheduled_messages/cancel", &im_container::on_scheduled_messages_cancel },
            { "message/status", &im_container::on_message_status },
            { "message/readers", &im_container::on_message_readers },
            { "message/csvReadReport", &im_container::on_message_csv_read_report },
            { "chats/message/pin", &im_container::on_pin_chat_message },
            { "report/message", &im_container::on_report_message },
            { "files/speech_to_text", &im_container::on_speech_to_text },
        };
        register_signin_handlers();
        register_dialog_handlers();
        register_theme_handlers();
        register_avatar_handlers();
        register_contact_handlers();
        register_profile_handlers();
        register_sticker_handlers();
        register_settings_handlers();
    }

    void im_container::dispatch(std::string_view message, int64_t seq, coll_helper& params)
    {
        const auto it = messages_map_.find(std::string(message));
        if (it != messages_map_.end())
            (this->*(it->second))(seq, params);
    }

    bool im_container::create_ims()
    {
        im_login_id login{ 1, QString() };
        if (logins_->load())
            logins_->get_first_login(login);
        ims_.push_back(make_im_(login));
        return !ims_.empty();
    }

    void im_container::connect_ims()
    {
        if (!create_ims())
            return;
        for (const auto& engine : ims_)
            engine->connect();
    }

    std::shared_ptr<wim::im> im_container::get_im() const { return ims_.empty() ? nullptr : ims_.front(); }

    bool im_container::has_valid_login() const
    {
        const auto engine = get_im();
        return engine && engine->has_valid_login();
    }

    QString im_container::get_login() const
    {
        const auto engine = get_im();
        return engine ? engine->get_login() : QString();
    }

    QString im_container::get_first_login() const
    {
        im_login_id login;
        return logins_->get_first_login(login) ? login.login : QString();
    }

    bool im_container::update_login(im_login_id& login) { return logins_->update(login); }

    void im_container::save_ims() { logins_->save(); }

    void im_container::download_file(int32_t priority, const QString& file_url, const QString& destination, const QString& download_id,
                                     bool force, std::function<void(bool)> completion)
    {
        if (const auto engine = get_im())
            engine->download_file(priority, file_url, destination, download_id, force, std::move(completion));
    }

    void im_container::forceLogout(bool is_auth_error, bool end_session)
    {
        const auto engine = get_im();
        if (!engine)
            return;

        std::weak_ptr<wim::im> weak_im = engine;
        std::weak_ptr<im_container> weak_this = weak_from_this();
        auto continuation = [weak_im, weak_this, is_auth_error, end_session]() {
            auto local_logout = [weak_this, is_auth_error]() {
                if (const auto self = weak_this.lock())
                    self->logout_locally(is_auth_error);
            };
            if (!end_session)
            {
                local_logout();
                return;
            }
            if (const auto engine = weak_im.lock())
                engine->end_session(std::move(local_logout));
        };
        // Running calls end first once the voice/video manager exists; without it, at once.
        continuation();
    }

    void im_container::logout_locally(bool is_auth_error)
    {
        if (ims_.empty())
            return;
        ims_.front()->erase_auth_data();
        if (g_core)
            g_core->set_local_pin_enabled(false);

        if (g_core)
        {
            ibase_ptr<icollection> collection(g_core->create_collection());
            if (collection)
            {
                coll_helper coll(collection.get(), false);
                coll.set_value_as_bool("is_auth_error", is_auth_error);
            }
            g_core->post_message_to_gui("need_login", 0, collection.get());
        }

        ims_.clear();

        if (g_core)
        {
            g_core->on_logout_complete();
            g_core->post_message_to_gui("session_finished", 0, nullptr);
        }
    }

    // Messages and history. Every handler takes the current session engine once and does
    // nothing at all when there is none.

    void im_container::on_send_message(int64_t seq, coll_helper& params)
    {
        if (const auto engine = get_im())
            engine->on_send_message(seq, params);
    }

    void im_container::on_update_message(int64_t seq, coll_helper& params)
    {
        if (const auto engine = get_im())
            engine->update_message_to_contact(seq, params);
    }

    void im_container::on_message_typing(int64_t seq, coll_helper& params)
    {
        if (const auto engine = get_im())
        {
            engine->send_message_typing(seq, params.get_value_as_qstring("contact"),
                                        static_cast<typing_status>(params.get_value_as_int("status")), params.get_value_as_qstring("id"));
        }
    }

    void im_container::on_get_archive_messages(int64_t seq, coll_helper& params)
    {
        if (const auto engine = get_im())
        {
            engine->get_archive_messages(seq, params.get_value_as_qstring("contact"), params.get_value_as_int64("from"),
                                         params.get_value_as_int64("count_early"), params.get_value_as_int64("count_later"),
                                         params.get_value_as_bool("need_prefetch"), params.get_value_as_bool("is_first_request"),
                                         params.get_value_as_bool("after_search"));
        }
    }

    void im_container::on_get_archive_messages_buddies(int64_t seq, coll_helper& params)
    {
        if (const auto engine = get_im())
        {
            auto ids = std::make_shared<std::vector<int64_t>>(int64_list(params, "ids"));
            const bool updated = params.is_value_exist("updated") && params.get_value_as_bool("updated");
            engine->get_archive_messages_buddies(seq, params.get_value_as_qstring("contact"), std::move(ids),
                                                 updated ? is_updated_messages::yes : is_updated_messages::no);
        }
    }

    void im_container::on_get_archive_mentions(int64_t seq, coll_helper& params)
    {
        if (const auto engine = get_im())
            engine->get_mentions(seq, params.get_value_as_qstring("contact"));
    }

    void im_container::on_delete_archive_messages(int64_t seq, coll_helper& params)
    {
        if (const auto engine = get_im())
        {
            std::vector<archive::delete_message_info> messages;
            for_each_collection(params, "messages", [&messages](const coll_helper& item) {
                messages.push_back({ item.get_value_as_int64("id"), item.get_value_as_qstring("internal_id"), item.get_value_as_bool("for_all") });
            });
            engine->delete_archive_messages(seq, params.get_value_as_qstring("contact"), messages);
        }
    }

    void im_container::on_delete_archive_all_messages(int64_t seq, coll_helper& params)
    {
        if (const auto engine = get_im())
            engine->delete_archive_all_messages(seq, params.get_value_as_qstring("contact"));
    }

    void im_container::on_delete_archive_messages_from(int64_t seq, coll_helper& params)
    {
        if (const auto engine = get_im())
            engine->delete_archive_messages_from(seq, params.get_value_as_qstring("contact"), params.get_value_as_int64("from_id"));
    }

    void im_container::on_make_archive_holes(int64_t, coll_helper& params)
    {
        if (const auto engine = get_im())
            engine->make_archive_holes(params.get_value_as_qstring("archive"));
    }

    // The GUI's model trace has no effect: its keys are only written to the log on arrival.
    void im_container::on_archive_log_model(int64_t, coll_helper&) {}

    void im_container::on_accept_gdpr_agreement(int64_t seq, coll_helper&)
    {
        if (const auto engine = get_im())
            engine->accept_gdpr_agreement(seq);
    }

    void im_container::on_disable_local_pin(int64_t, coll_helper&)
    {
        if (const auto engine = get_im())
            engine->disable_local_pin();
    }

    void im_container::on_ui_activity(int64_t, coll_helper& params)
    {
        if (!params.get_value_as_bool("active"))
            return;
        if (const auto engine = get_im())
            engine->on_ui_activity(params.get_value_as_int64("time"));
    }

    void im_container::on_set_last_read(int64_t, coll_helper& params)
    {
        if (const auto engine = get_im())
            engine->set_last_read(params.get_value_as_string("contact"), params.get_value_as_int64("message"),
                                  params.get_value_as_bool("read_all") ? message_read_mode::read_all : message_read_mode::read_text);
    }

    void im_container::on_set_last_read_mention(int64_t, coll_helper& params)
    {
        if (const auto engine = get_im())
            engine->set_last_read_mention(params.get_value_as_string("contact"), params.get_value_as_int64("message"));
    }

    void im_container::on_set_last_read_partial(int64_t, coll_helper& params)
    {
        if (const auto engine = get_im())
            engine->set_last_read_partial(params.get_value_as_string("contact"), params.get_value_as_int64("message"));
    }

    void im_container::on_raise_download_priority(int64_t, coll_helper& params)
    {
        if (const auto engine = get_im())
            engine->raise_download_priority(params.get_value_as_int64("proc_id"));
    }

    void im_container::on_get_message_context(int64_t seq, coll_helper& params)
    {
        if (const auto engine = get_im())
            engine->get_message_context(seq, params.get_value_as_qstring("contact"), params.get_value_as_int64("msgid"));
    }

    void im_container::on_get_unreads(int64_t, coll_helper& params)
    {
        if (const auto engine = get_im())
            engine->get_unreads(params.get_value_as_qstring("contact"));
    }

    void im_container::on_get_draft(int64_t, coll_helper& params)
    {
        if (const auto engine = get_im())
            engine->get_draft(params.get_value_as_qstring("contact"));
    }

    void im_container::on_set_draft(int64_t, coll_helper& params)
    {
        if (const auto engine = get_im())
            engine->set_draft(params);
    }

    void im_container::on_scheduled_messages_get(int64_t seq, coll_helper& params)
    {
        if (const auto engine = get_im())
            engine->scheduled_messages_get(seq, params.get_value_as_qstring("contact"), params.get_value_as_bool("only_count"));
    }

    void im_container::on_scheduled_messages_flush(int64_t seq, coll_helper& params)
    {
        if (const auto engine = get_im())
            engine->scheduled_messages_flush(seq, params.get_value_as_qstring("contact"), int64_list(params, "msg_ids"));
    }

    void im_container::on_scheduled_messages_cancel(int64_t seq, coll_helper& params)
    {
        if (const auto engine = get_im())
        {
            const bool cancel_all = params.get_value_as_bool("cancel_all");
            std::vector<int64_t> ids;
            std::vector<QString> internal_ids;
            if (!cancel_all)
            {
                for_each_collection(params, "messages", [&](const coll_helper& item) {
                    if (const auto id = item.get_value_as_int64("id"); id >= 0)
                        ids.push_back(id);
                    internal_ids.push_back(item.get_value_as_qstring("internal_id"));
                });
            }
            engine->scheduled_messages_cancel(seq, params.get_value_as_qstring("contact"), cancel_all, ids, internal_ids);
        }
    }

    void im_container::on_message_status(int64_t seq, coll_helper& params)
    {
        if (const auto engine = get_im())
            engine->message_status(seq, params.get_value_as_qstring("messageId"), params.get_value_as_qstring("chatSn"));
    }

    void im_container::on_message_readers(int64_t seq, coll_helper& params)
    {
        if (const auto engine = get_im())
            engine->message_readers(seq, params.get_value_as_qstring("messageId"), params.get_value_as_qstring("chatSn"));
    }

    void im_container::on_message_csv_read_report(int64_t seq, coll_helper& params)
    {
        if (const auto engine = get_im())
            engine->message_csv_read_report(seq, params.get_value_as_qstring("messageId"), params.get_value_as_qstring("chatSn"));
    }

    void im_container::on_pin_chat_message(int64_t seq, coll_helper& params)
    {
        if (const auto engine = get_im())
            engine->pin_chat_message(seq, params.get_value_as_qstring("aimid"), params.get_value_as_int64("msgId"), params.get_value_as_bool("unpin"));
    }

    void im_container::on_report_message(int64_t, coll_helper& params)
    {
        if (const auto engine = get_im())
        {
            engine->report_message(params.get_value_as_int64("id"), params.get_value_as_qstring("text"), params.get_value_as_qstring("reason"),
                                   params.get_value_as_qstring("contact"), params.get_value_as_qstring("chatId"));
        }
    }

    void im_container::on_speech_to_text(int64_t seq, coll_helper& params)
    {
        if (const auto engine = get_im())
            engine->speech_to_text(seq, params.get_value_as_qstring("url"), params.get_value_as_qstring("locale"));
    }
}
