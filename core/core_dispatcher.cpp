#include "core/core_dispatcher.h"

#include <sstream>
#include <unordered_set>

#include <QDebug>
#include <QFileInfo>
#include <QStringList>

#include "common/files/product_folders.h"
#include "common/version/system_info.h"
#include "core/async_task.h"
#include "core/collection_helper.h"
#include "core/core_settings.h"
#include "core/im_container.h"
#include "core/main_thread.h"
#include "core/scheduler.h"
#include "core/utils.h"
#include "core/zstd/zstd_helper.h"
#include "core/configuration/features.h"
#include "core/http/curl_handler.h"

namespace core
{
    std::unique_ptr<core_dispatcher> g_core;

    namespace
    {
        std::string yes_no(bool value) { return value ? "yes" : "no"; }

        // Runs of white space become one blank; the ends are trimmed.
        QString simplified_line(const std::string& line)
        {
            return QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())).simplified();
        }

        void append_int64_array(std::ostream& line, const coll_helper& coll, std::string_view name, std::string_view item_key = {})
        {
            const auto array = coll.get_value_as_array(name);
            if (!array)
                return;
            for (int32_t i = 0; i < array->size(); ++i)
            {
                const auto value = array->get_at(i);
                if (item_key.empty())
                {
                    line << value->get_as_int64() << "; ";
                    continue;
                }
                if (const auto item = value->get_as_collection())
                {
                    const coll_helper element(item, false);
                    if (element.is_value_exist(item_key))
                        line << element.get_value_as_int64(item_key);
                    line << "; ";
                }
            }
        }

        void describe_gui_request(std::ostream& line, std::string_view message, const coll_helper& coll)
        {
            if (!coll.get())
                return;
            if (message == "archive/messages/get")
            {
                line << " from: " << coll.get_value_as_int64("from") << " count_early: " << coll.get_value_as_int64("count_early")
                     << " count_later: " << coll.get_value_as_int64("count_later")
                     << " after_search: " << (coll.get_value_as_bool("after_search") ? 1 : 0);
            }
            else if (message == "archive/buddies/get" || message == "archive/log/model")
            {
                line << " ids: ";
                append_int64_array(line, coll, "ids");
                for (const std::string_view key : { "first_id", "last_id" })
                {
                    if (coll.is_value_exist(key))
                        line << ' ' << key << ": " << coll.get_value_as_int64(key) << "; ";
                }
                for (const std::string_view key : { "view_bottom", "view_top", "view_bottom_pending", "view_top_pending" })
                {
                    if (coll.is_value_exist(key))
                        line << key << ": " << coll.get_value_as_int64(key) << "; ";
                }
                line << "hint: " << coll.get_value_as_string("hint");
            }
            else if (message == "voip_call")
            {
                line << " type: " << coll.get_value_as_string("type");
            }
            else if (message == "draft/set")
            {
                line << " time " << coll.get_value_as_int64("timestamp") << " sync " << yes_no(coll.get_value_as_bool("sync"));
            }
        }

        void describe_transfer(std::ostream& line, const coll_helper& coll)
        {
            static constexpr std::pair<std::string_view, std::string_view> pairs[] = {
                { "bytes_transferred", "bytes_total" },
                { "bytes_transfer", "file_size" },
            };
            for (const auto& [transferred_key, total_key] : pairs)
            {
                if (!coll.is_value_exist(transferred_key) || !coll.is_value_exist(total_key))
                    continue;
                const auto transferred = coll.get_value_as_int64(transferred_key);
                const auto total = coll.get_value_as_int64(total_key);
                if (total < 1)
                    line << " Incorrect file size " << total << '\n';
                else
                    line << ' ' << transferred * 100 / total << " %% (" << transferred << '/' << total << ')';
            }
            for (const std::string_view key : { "local", "local_path", "file_name" })
            {
                if (coll.is_value_exist(key))
                    line << "Path: " << key << ": " << coll.get_value_as_string(key);
            }
        }

        void describe_messages(std::ostream& line, std::string_view message, const coll_helper& coll)
        {
            const bool pending = message == "archive/messages/pending";
            if (const auto messages = coll.get_value_as_array("messages"); messages && !messages->empty())
            {
                line << "messages' size: " << messages->size() << " ids: ";
                for (int32_t i = 0; i < messages->size(); ++i)
                {
                    const auto item = messages->get_at(i)->get_as_collection();
                    if (!item)
                        continue;
                    const coll_helper element(item, false);
                    if (element.is_value_exist("id"))
                        line << element.get_value_as_int64("id");
                    if (pending)
                        line << " -> " << element.get_value_as_string("internal_id");
                    line << "; ";
                }
            }
            if (const auto intro = coll.get_value_as_array("intro_messages"); intro && !intro->empty())
            {
                line << "intro messages' size: " << intro->size() << " ids: ";
                append_int64_array(line, coll, "intro_messages", "id");
            }
        }

        void describe_core_message(std::ostream& line, std::string_view message, const coll_helper& coll)
        {
            static const std::unordered_set<std::string_view> transfer_names = {
                "image/download/progress", "files/download/progress", "image/download/result", "files/download/result",
                "files/preview_size/result",
            };
            static const std::unordered_set<std::string_view> message_lists = {
                "archive/messages/pending", "archive/messages/get/result", "archive/buddies/get/result",
                "messages/received/dlg_state", "messages/received/init", "messages/received/message_status",
            };

            if (transfer_names.count(message))
            {
                describe_transfer(line, coll);
            }
            else if (message_lists.count(message))
            {
                describe_messages(line, message, coll);
            }
            else if (message == "voip_signal")
            {
                if (coll.is_value_exist("sig_type"))
                {
                    line << "type: " << coll.get_value_as_string("sig_type");
                    if (coll.is_value_exist("contact"))
                        line << "; contact: " << coll.get_value_as_string("contact");
                    if (coll.is_value_exist("param"))
                        line << "; param: " << (coll.get_value_as_bool("param") ? 1 : 0);
                    if (coll.is_value_exist("string"))
                        line << "; param: " << coll.get_value_as_string("string");
                }
            }
            else if (message == "messages/received/server")
            {
                if (const auto ids = coll.get_value_as_array("ids"); ids && !ids->empty())
                {
                    line << "ids size: " << ids->size() << ";first id: " << ids->get_at(0)->get_as_int64()
                         << "; last id: " << ids->get_at(ids->size() - 1)->get_as_int64() << ';';
                }
            }
            else if (message == "dlg_states")
            {
                const auto states = coll.get_value_as_array("dlg_states");
                line << " contacts count: " << (states ? states->size() : 0) << "; ";
                for (int32_t i = 0; states && i < states->size(); ++i)
                {
                    if (const auto item = states->get_at(i)->get_as_collection())
                    {
                        const coll_helper state(item, false);
                        line << state.get_value_as_string("contact") << ": unreads " << state.get_value_as_int64("unreads")
                             << ", last_read_id " << state.get_value_as_int64("yours_last_read") << "; ";
                    }
                }
            }
            else if (message == "connection/state")
            {
                line << coll.get_value_as_string("state") << ';';
            }
            else if (message == "contacts/search/local/result")
            {
                const auto results = coll.get_value_as_array("results");
                line << " count: " << (results ? results->size() : 0) << "; ";
                for (int32_t i = 0; results && i < results->size(); ++i)
                {
                    if (const auto item = results->get_at(i)->get_as_collection())
                        line << coll_helper(item, false).get_value_as_string("contact") << "; ";
                }
            }
            else if (message == "core/logins")
            {
                line << " login: " << coll.get_value_as_string("login") << "; has_valid_login: " << yes_no(coll.get_value_as_bool("has_valid_login"))
                     << "; locked: " << yes_no(coll.get_value_as_bool("locked")) << ';';
            }
            else if (message == "need_login")
            {
                if (coll.is_value_exist("is_auth_error"))
                    line << "is_auth_error: " << yes_no(coll.get_value_as_bool("is_auth_error")) << ';';
            }
        }

        QString describe_values(const QVariantMap& values)
        {
            QString out;
            if (const auto error = values.value(QStringLiteral("error")).toInt(); error != 0)
                out += QStringLiteral("[%1]").arg(error);
            for (const char* key : { "contact", "aimid", "aimId", "sn", "id", "stamp", "chat_id" })
            {
                const auto it = values.find(QString::fromLatin1(key));
                if (it != values.end())
                {
                    out += QStringLiteral(" <%1>").arg(it->toString());
                    break;
                }
            }
            if (const auto msgid = values.value(QStringLiteral("msgid")).toLongLong(); msgid != 0)
                out += QStringLiteral(" %1").arg(msgid);
            if (const auto it = values.find(QStringLiteral("contacts")); it != values.end())
                out += QLatin1Char(' ') + it->toStringList().join(QStringLiteral("; "));
            return out;
        }
    }

    core_dispatcher::core_dispatcher() = default;

    core_dispatcher::~core_dispatcher()
    {
        // A dispatcher destroyed while still linked stops its threads first.
        if (core_thread_)
            unlink_gui();
    }

    void core_dispatcher::link_gui(icore_interface* core_face, const common::core_gui_settings& settings)
    {
        if (gui_connector_)
            gui_connector_->release();
        if (core_factory_)
            core_factory_->release();
        gui_connector_ = core_face->get_gui_connector();
        core_factory_ = core_face->get_factory();

        bool started_thread = false;
        {
            std::lock_guard lock(mutex_);
            if (!core_thread_)
            {
                core_thread_ = std::make_unique<main_thread>();
                started_thread = true;
            }
        }
        // A second link only swaps the GUI connector; the core is started once per main thread.
        if (started_thread)
            execute_core_context([this, settings]() { start(settings); });
    }

    void core_dispatcher::unlink_gui()
    {
        execute_core_context([this]() { shutdown(); });

        std::unique_ptr<main_thread> thread;
        {
            std::lock_guard lock(mutex_);
            thread = std::move(core_thread_);
        }
        thread.reset();

        if (gui_connector_)
        {
            gui_connector_->release();
            gui_connector_ = nullptr;
        }
        if (core_factory_)
        {
            core_factory_->release();
            core_factory_ = nullptr;
        }
    }

    void core_dispatcher::start(const common::core_gui_settings& settings)
    {
        core_gui_settings_ = settings;

        {
            auto dictionaries = zstd_helper::create((Utils::getProductDataPath() + QStringLiteral("/zdicts")).toStdWString());
            std::lock_guard lock(mutex_);
            zstd_helper_ = std::move(dictionaries);
        }

        core_settings_ = std::make_shared<core_settings>(QFileInfo(Utils::getSettingsPath() + QStringLiteral("/core.stg")));
        core_settings_->load();
        const auto locale_id = core_settings::id(core_settings_values::locale);
        if (!core_settings_->value_exists(locale_id) && !settings.locale.isEmpty())
            core_settings_->set_value(locale_id, std::string_view(settings.locale.toStdString()));

        encryption_enabled_ = core_settings_->get_value(core_settings::id(core_settings_values::encryption_enabled), false);
        qInfo("encryption_enabled = %d", encryption_enabled_ ? 1 : 0);
        reactions_enabled_ = core_settings_->get_value(core_settings::id(core_settings_values::reactions_enabled), false);
        if (core_settings_->init_default())
            core_settings_->save();
        {
            auto manager = std::make_unique<proxy_settings_manager>(*core_settings_, Utils::getProxyIniPath(false));
            std::lock_guard lock(mutex_);
            proxy_settings_manager_ = std::move(manager);
        }

        async_executer_ = std::make_unique<async_executer>("core_async_executer", 1);
        scheduler_ = std::make_unique<scheduler>();

        im_container_ = std::make_shared<im_container>(Utils::getSettingsPath(), im_factory_);
        im_container_->connect_ims();
        get_zstd_helper()->start_auto_updater(im_container_);

        curl_handler::instance().init();
        curl_handler::instance().set_parallel_transfer_limit(2 * get_wim_parallel_packets_count());

        post_gui_settings();
        post_core_logins();
    }

    void core_dispatcher::shutdown()
    {
        if (const auto dictionaries = get_zstd_helper())
            dictionaries->stop_auto_updater();
        curl_handler::instance().cleanup();
        im_container_.reset();
        {
            std::lock_guard lock(mutex_);
            proxy_settings_manager_.reset();
        }
        scheduler_.reset();
        async_executer_.reset();
        core_settings_.reset();
    }

    std::shared_ptr<zstd_helper> core_dispatcher::get_zstd_helper() const
    {
        std::lock_guard lock(mutex_);
        return zstd_helper_;
    }

    proxy_settings core_dispatcher::get_proxy_settings() const
    {
        std::lock_guard lock(mutex_);
        return proxy_settings_manager_ ? proxy_settings_manager_->get_current_settings() : proxy_settings();
    }

    gost_proxy_status core_dispatcher::get_gost_proxy_state() const
    {
        std::lock_guard lock(mutex_);
        return gost_proxy_status_;
    }

    void core_dispatcher::set_gost_proxy_state(const gost_proxy_status& status)
    {
        std::lock_guard lock(mutex_);
        gost_proxy_status_ = status;
    }

    void core_dispatcher::set_im_factory(std::function<std::shared_ptr<wim::im>(const im_login_id&)> factory)
    {
        im_factory_ = std::move(factory);
    }

    void core_dispatcher::receive_message_from_gui(std::string_view message, int64_t seq, icollection* collection)
    {
        if (message.empty())
            return;
        // The task holds one reference; it goes with the task, also when the task is dropped unrun.
        if (collection)
            collection->add_ref();
        std::shared_ptr<icollection> held(collection, [](icollection* c) {
            if (c)
                c->release();
        });

        execute_core_context([this, name = std::string(message), seq, held = std::move(held)]() {
            icollection* collection = held.get();
            coll_helper params(collection, false);
            if (name.empty() || name.front() != '_')
            {
                std::ostringstream line;
                line << "GUI->CORE: Req=" << seq << " message=" << name;
                describe_collection_for_log(line, collection);
                describe_gui_request(line, name, params);
                qInfo().noquote() << QString::fromStdString(line.str());
            }
            dispatch_gui_message(name, seq, params);
        });
    }

    void core_dispatcher::dispatch_gui_message(std::string_view message, int64_t seq, coll_helper& params)
    {
        if (im_container_)
            im_container_->dispatch(message, seq, params);
    }

    void core_dispatcher::execute_core_context(std::function<void()> function)
    {
        std::lock_guard lock(mutex_);
        if (!core_thread_)
        {
            qCritical("cannot execute function, core thread is nullptr");
            return;
        }
        core_thread_->execute_core_context(std::move(function));
    }

    void core_dispatcher::post_message_to_gui(std::string_view message, int64_t seq, icollection* collection)
    {
        std::ostringstream line;
        line << "CORE->GUI: Req=" << seq << " message=" << message;
        if (collection)
        {
            describe_collection_for_log(line, collection);
            // A blank keeps details that start without one apart from the name; runs of blanks
            // are simplified away.
            line << ' ';
            describe_core_message(line, message, coll_helper(collection, false));
        }
        qInfo().noquote() << simplified_line(line.str());

        if (gui_connector_)
            gui_connector_->receive_message(message, seq, collection);
    }

    void core_dispatcher::post_qt_message_to_gui(std::string_view message, int64_t seq, const QVariantMap& values)
    {
        const QString line = QStringLiteral("CORE->GUI: Req=%1 message=%2 %3")
                                 .arg(seq)
                                 .arg(QString::fromUtf8(message.data(), static_cast<qsizetype>(message.size())), describe_values(values));
        qInfo().noquote() << line.simplified();

        if (gui_connector_)
            gui_connector_->receive_qt_message(message, seq, values);
        else
            qCritical("gui unlinked");
    }

    icollection* core_dispatcher::create_collection()
    {
        return core_factory_ ? core_factory_->create_collection() : nullptr;
    }

    int32_t core_dispatcher::add_timer(std::function<void()> function, std::chrono::milliseconds interval)
    {
        return scheduler_ ? scheduler_->add_timer(std::move(function), interval) : 0;
    }

    int32_t core_dispatcher::add_single_shot_timer(std::function<void()> function, std::chrono::milliseconds interval)
    {
        return scheduler_ ? scheduler_->add_single_shot_timer(std::move(function), interval) : 0;
    }

    void core_dispatcher::stop_timer(int32_t id)
    {
        if (scheduler_)
            scheduler_->stop_timer(id);
    }

    std::shared_ptr<async_task_handlers> core_dispatcher::run_async(std::function<int32_t()> function)
    {
        if (!async_executer_)
            return std::make_shared<async_task_handlers>();
        return async_executer_->run_async_function(std::move(function), QString(), default_cancel_predicate());
    }

    bool core_dispatcher::is_core_thread() const
    {
        std::lock_guard lock(mutex_);
        return core_thread_ && core_thread_->get_core_thread_id() == std::this_thread::get_id();
    }

    ibase_ptr<icollection> core_dispatcher::create_settings_message()
    {
        ibase_ptr<icollection> collection(create_collection());
        if (collection)
        {
            // The GUI settings store's values; the store itself comes with the settings messages.
            ibase_ptr<iarray> values(collection->create_array());
            coll_helper(collection.get(), false).set_value_as_array("values", values.get());
        }
        return collection;
    }

    void core_dispatcher::post_gui_settings()
    {
        auto collection = create_settings_message();
        if (!collection)
            return;
        coll_helper coll(collection.get(), false);
        coll.set_value_as_qstring("data_path", Utils::getProductDataPath());
        coll.set_value_as_qstring("os_version", Utils::getOsName());
        coll.set_value_as_qstring("user_agent", Utils::getClientDescription(QStringLiteral("%1")));
        post_message_to_gui("gui_settings", 0, collection.get());
    }

    void core_dispatcher::post_core_logins()
    {
        auto collection = create_settings_message();
        if (!collection)
            return;
        coll_helper coll(collection.get(), false);

        const bool valid = im_container_ && im_container_->has_valid_login();
        QString login;
        if (im_container_)
            login = valid ? im_container_->get_login() : im_container_->get_first_login();
        coll.set_value_as_qstring("login", login);
        coll.set_value_as_bool("has_valid_login", valid && !login.isEmpty());
        coll.set_value_as_bool("locked",
                               core_settings_ && core_settings_->get_value(core_settings::id(core_settings_values::local_pin_enabled), false));
        post_message_to_gui("core/logins", 0, collection.get());
    }

    QString core_dispatcher::get_login() const { return im_container_ ? im_container_->get_login() : QString(); }

    void core_dispatcher::set_local_pin_enabled(bool enabled)
    {
        if (!core_settings_)
            return;
        core_settings_->set_value(core_settings::id(core_settings_values::local_pin_enabled), enabled);
        core_settings_->save();
    }
}
