#include "core/core_dispatcher.h"
#include "core/hosts/external_url_config.h"

#include "common/ulogostproxy/ulo_gost_proxy_controller.h"
#include "core/proxy/gost_proxy_holder.h"

#include <cstring>
#include <future>
#include <sstream>
#include <unordered_set>

#include <QDebug>
#include <QFileInfo>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSslConfiguration>
#include <QStringList>

#include "common/app_config/app_config.h"
#include "common/certificates/root_certificates.h"
#include "common/config/configuration.h"
#include "common/files/product_folders.h"
#include "common/log/log_categories.h"
#include "common/utils/federated_id.h"
#include "common/version/system_info.h"
#include "core/async_task.h"
#include "core/collection_helper.h"
#include "core/configuration/features.h"
#include "core/core_settings.h"
#include "core/gui_settings.h"
#include "core/im_container.h"
#include "core/main_thread.h"
#include "core/profiler.h"
#include "core/send_feedback_form.h"
#include "core/tools/id_checks.h"
#include "core/scheduler.h"
#include "core/stats/app_metrics.h"
#include "core/stats/stats_events.h"
#include "core/stats/stats_manager.h"
#include "core/utils.h"
#include "core/wim/im.h"
#include "core/zstd/zstd_helper.h"
#include "core/http/curl_handler.h"
#include "core/http/network_change_observer.h"
#include "libkappel/src/kappel.h"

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

    core_dispatcher::core_dispatcher() { profiler::set_enabled(false); }

    core_dispatcher::~core_dispatcher()
    {
        // A dispatcher destroyed while still linked stops its threads first.
        if (core_thread_)
            unlink_gui();
        profiler::flush_process_stats();
    }

    void core_dispatcher::link_gui(icore_interface* core_face, const common::core_gui_settings& settings)
    {
        const auto take_gui = [this, core_face]() {
            if (gui_connector_)
                gui_connector_->release();
            if (core_factory_)
                core_factory_->release();
            gui_connector_ = core_face->get_gui_connector();
            core_factory_ = core_face->get_factory();
        };

        bool running = false;
        {
            std::lock_guard lock(mutex_);
            running = core_thread_ != nullptr;
        }
        // A second link only swaps the GUI connector; the core is started once per main thread.
        // Core main reads the connector and the factory whenever it talks to the GUI, so while it
        // runs they are swapped there, and the link returns once that is done.
        if (running)
        {
            if (is_core_thread())
            {
                take_gui();
            }
            else
            {
                std::promise<void> swapped;
                execute_core_context([&take_gui, &swapped]() {
                    take_gui();
                    swapped.set_value();
                });
                swapped.get_future().wait();
            }
            return;
        }

        take_gui();
        bool started_thread = false;
        {
            std::lock_guard lock(mutex_);
            if (!core_thread_)
            {
                core_thread_ = std::make_unique<main_thread>();
                started_thread = true;
            }
        }
        if (started_thread)
        {
            add_root_certificates(common::builtin_root_certificates());
            execute_core_context([this, settings]() { start(settings); });
        }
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
        {
            auto dictionaries = zstd_helper::create((Utils::getProductDataPath() + QStringLiteral("/zdicts")).toStdWString());
            std::lock_guard lock(mutex_);
            zstd_helper_ = std::move(dictionaries);
        }

        curl_handler::instance().init();

        core_gui_settings_ = settings;

        core_settings_ = std::make_shared<core_settings>(QFileInfo(Utils::getSettingsPath() + QStringLiteral("/core.stg")));
        core_settings_->load();
        if (!core_settings_->value_exists(core_settings::id(core_settings_values::locale)) && !settings.locale.isEmpty())
            set_locale(settings.locale);

        encryption_enabled_ = core_settings_->get_value(core_settings::id(core_settings_values::encryption_enabled), false);
        qInfo("encryption_enabled = %d", encryption_enabled_ ? 1 : 0);
        reactions_enabled_ = core_settings_->get_value(core_settings::id(core_settings_values::reactions_enabled), false);
        if (core_settings_->init_default())
            core_settings_->save();

        migrate_app_ini(*core_settings_);

        {
            auto manager = std::make_unique<proxy_settings_manager>(*core_settings_, Utils::getProxyIniPath(false));
            std::lock_guard lock(mutex_);
            proxy_settings_manager_ = std::move(manager);
        }

        // The organisation's hosts saved by the last sign-in are in force before any request.
        config::hosts::load_saved_config();

        if (GetAppConfig().isGostProxyEnabled())
        {
            const QString program = gost_proxy_program_.isEmpty() ? gost_proxy_holder::default_program_path() : gost_proxy_program_;
            gost_proxy_ = std::make_unique<gost_proxy_holder>(program, [this]() {
                // Arrives on the controller's thread: only queue the restart.
                qCritical("ulogostproxy connection lost");
                execute_core_context([this]() { set_encryption_mode(encryption_mode_, true); });
            });
        }
        else
        {
            qInfo("ulogostproxy disabled in app settings");
        }
        set_encryption_mode(encryption_mode_, false);

        async_executer_ = std::make_unique<async_executer>("core_async_executer", 1);
        scheduler_ = std::make_unique<scheduler>();

        // The built-in voice/video library is not part of this build.
        qCritical("Failed to create VoipManager instance");

        im_container_ = std::make_shared<im_container>(Utils::getSettingsPath(), im_factory_);
        im_container_->connect_ims();

        if (config::get().is_on(config::features::kappel_enabled))
            start_kappel_service();

        apply_parallel_packets_count();

        if (config::get().is_debug())
            qInfo("debug config is used");

        get_zstd_helper()->start_auto_updater(im_container_);

        open_gui_settings();
        qInfo("is_keep_local_data = %d", is_keep_logged_in() ? 1 : 0);
        open_theme_settings();

        post_theme_settings();
        post_gui_settings();
        post_proxy_change(get_proxy_settings());
        post_core_logins();

        resetStatsServices();

        if (statistics_ && !is_locked_by_local_pin() && !im_container_->has_valid_login())
        {
            statistics_->add_kelvo_event(static_cast<int32_t>(stats_event::app_launch), { { QStringLiteral("session_type"), QStringLiteral("noauth") } });
            statistics_->add_vireo_event(stats_event_name(stats_event::app_launch), { QStringLiteral("noauth") });
        }
    }

    void core_dispatcher::apply_parallel_packets_count()
    {
        const auto count = get_wim_parallel_packets_count();
        if (const auto engine = get_im())
            engine->set_parallel_packets_count(static_cast<int32_t>(count));
        curl_handler::instance().set_parallel_transfer_limit(2 * count);
    }

    void core_dispatcher::open_gui_settings()
    {
        gui_settings_ = std::make_shared<gui_settings>(Utils::getSettingsPath() + QStringLiteral("/ui2.stg"));
        const bool loaded = gui_settings_->load();
        tools::binary_stream first_run;
        const char flag = loaded ? 0 : 1;
        first_run.write_bytes(&flag, 1);
        gui_settings_->set_value(QStringLiteral("first_run"), first_run);
        gui_settings_->start_save();
    }

    void core_dispatcher::open_theme_settings()
    {
        theme_settings_ = std::make_shared<theme_settings>(Utils::getSettingsPath() + QStringLiteral("/theme.stg"));
        theme_settings_->load();
        theme_settings_->erase_value(QStringLiteral("image"));
        theme_settings_->start_save();
    }

    void core_dispatcher::shutdown()
    {
        app_metrics_.reset();
        statistics_.reset();

        const QString login = get_login();
        im_container_.reset();
        gost_proxy_.reset();
        stop_kappel_service();
        network_change_observer_.reset();

        const bool keep_logged_in = is_keep_logged_in();
        if (!keep_logged_in && gui_settings_)
            gui_settings_->erase_value(QStringLiteral("login_page_last_entered_uin"));

        gui_settings_.reset();
        scheduler_.reset();
        async_executer_.reset();
        {
            std::lock_guard lock(mutex_);
            proxy_settings_manager_.reset();
        }
        theme_settings_.reset();
        if (const auto dictionaries = get_zstd_helper())
            dictionaries->stop_auto_updater();
        {
            std::lock_guard lock(mutex_);
            zstd_helper_.reset();
        }

        if (!keep_logged_in)
            clear_local_data(login, true);

        curl_handler::instance().cleanup();

        // The configuration client's update thread uses the transport and this dispatcher: with
        // the transport stopped its request ends at once, and it must be gone before the core.
        if (!kappellib::wait_for_updates(std::chrono::minutes(1)))
            qCWarning(lcKappel, "an update thread still runs at shutdown");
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
        using handler = void (core_dispatcher::*)(int64_t, coll_helper&);
        static const std::pair<std::string_view, handler> own_messages[] = {
            { "settings/value/set", &core_dispatcher::on_settings_value_set },
            { "settings/save", &core_dispatcher::on_settings_save },
            { "profiler/proc/start", &core_dispatcher::on_profiler_start },
            { "profiler/proc/stop", &core_dispatcher::on_profiler_stop },
            { "themes/settings/set", &core_dispatcher::on_theme_settings_set },
            { "themes/default/id", &core_dispatcher::on_theme_default_id },
            { "themes/default/scheme", &core_dispatcher::on_theme_default_scheme },
            { "themes/default/wallpaper/id", &core_dispatcher::on_theme_default_wallpaper_id },
            { "themes/wallpaper/urls", &core_dispatcher::on_theme_wallpaper_urls },
            { "feedback/send/form", &core_dispatcher::on_feedback_send_form },
            { "feedback/send/misc/support", &core_dispatcher::on_feedback_misc_support },
            { "ulogostproxy/replacements_changed", &core_dispatcher::on_gost_replacements_changed },
        };
        for (const auto& [name, serve] : own_messages)
        {
            if (name == message)
            {
                (this->*serve)(seq, params);
                return;
            }
        }
        if (im_container_)
            im_container_->dispatch(message, seq, params);
    }

    namespace
    {
        // A request's stream value as bytes; an absent value is empty.
        tools::binary_stream stream_value(const coll_helper& params, std::string_view name)
        {
            tools::binary_stream bytes;
            if (auto stream = params.get_value_as_stream(name); stream && !stream->empty())
            {
                const auto size = stream->size();
                bytes.write_bytes(stream->read(size), size);
            }
            return bytes;
        }
    }

    void core_dispatcher::on_settings_value_set(int64_t, coll_helper& params)
    {
        if (!gui_settings_)
            return;
        auto value = stream_value(params, "value");
        gui_settings_->set_value(params.get_value_as_qstring("name"), value);
    }

    void core_dispatcher::on_settings_save(int64_t, coll_helper&)
    {
        if (gui_settings_)
            gui_settings_->save_if_needed(false);
    }

    void core_dispatcher::on_profiler_start(int64_t, coll_helper& params)
    {
        profiler::process_started(params.get_value_as_string("name"), params.get_value_as_int64("id"), params.get_value_as_int64("ts"));
    }

    void core_dispatcher::on_profiler_stop(int64_t, coll_helper& params)
    {
        profiler::process_finished(params.get_value_as_int64("id"), params.get_value_as_int64("ts"));
    }

    void core_dispatcher::on_theme_settings_set(int64_t, coll_helper& params)
    {
        if (!theme_settings_)
            return;
        auto value = stream_value(params, "value");
        theme_settings_->set_value(params.get_value_as_qstring("name"), value);
        theme_settings_->save_if_needed(false);
    }

    void core_dispatcher::on_theme_default_id(int64_t, coll_helper& params)
    {
        if (!theme_settings_)
            return;
        theme_settings_->set_theme(params.get_value_as_string("id"));
        theme_settings_->save_if_needed(false);
    }

    void core_dispatcher::on_theme_default_scheme(int64_t, coll_helper& params)
    {
        if (!theme_settings_)
            return;
        theme_settings_->set_scheme(params.get_value_as_string("scheme"));
        theme_settings_->save_if_needed(false);
    }

    void core_dispatcher::on_theme_default_wallpaper_id(int64_t, coll_helper& params)
    {
        if (!theme_settings_)
            return;
        if (const auto id = params.get_value_as_string("global_wp_id"); !id.empty())
            theme_settings_->set_global_wallpaper_id(id);
        else
            theme_settings_->reset_global_wallpaper_id();
        theme_settings_->erase_value(QStringLiteral("id"));
        theme_settings_->save_if_needed(false);
    }

    void core_dispatcher::on_theme_wallpaper_urls(int64_t, coll_helper& params)
    {
        if (!theme_settings_)
            return;
        std::vector<wallpaper_urls> urls;
        if (const auto array = params.get_value_as_array("wallpapers"))
        {
            for (int32_t i = 0; i < array->size(); ++i)
            {
                const coll_helper item(array->get_at(i)->get_as_collection(), false);
                urls.push_back({ item.get_value_as_qstring("id"), item.get_value_as_qstring("image_url"), item.get_value_as_qstring("preview_url") });
            }
        }
        theme_settings_->set_wallpaper_urls(std::move(urls));
    }

    void core_dispatcher::on_feedback_send_form(int64_t seq, coll_helper& params)
    {
        auto sender = std::make_shared<send_feedback_form>(send_feedback_form::form::from_collection(params));
        sender->send([this, seq, sender](bool succeeded) {
            if (ibase_ptr<icollection> collection{ create_collection() })
            {
                coll_helper(collection.get(), false).set_value_as_bool("succeeded", succeeded);
                post_message_to_gui("feedback/sent", seq, collection.get());
            }
        });
    }

    void core_dispatcher::on_feedback_misc_support(int64_t seq, coll_helper& params)
    {
        if (const auto engine = get_im())
            engine->misc_support(seq, params);
    }

    void core_dispatcher::on_gost_replacements_changed(int64_t, coll_helper& params)
    {
        gost_replacements_ = QByteArray::fromStdString(params.get_value_as_string("replacements"));
        set_encryption_mode(encryption_mode_, false);
        if (encryption_mode_ != 2)
        {
            if (const auto engine = get_im())
                engine->load_external_config();
        }
    }

    void core_dispatcher::set_encryption_mode(int32_t mode, bool force, std::function<void()> applied)
    {
        if (!gost_proxy_)
        {
            if (applied)
                applied();
            return;
        }

        encryption_mode_ = mode;
        const char* name = mode == 0 ? "GOST ciphers" : (mode == 2 ? "mixed" : "standard ciphers");
        qInfo("network encryption mode: %s", name);
        if (applied)
            gost_switch_waiters_.push_back(std::move(applied));

        if (gost_restarting_)
        {
            // The held mode is applied again once the running restart has reported.
            gost_switch_again_ = true;
            gost_switch_again_forced_ = gost_switch_again_forced_ || force;
            return;
        }

        QStringList hosts;
        if (mode == 0)
            hosts.push_back(QStringLiteral(".*"));
        else if (mode == 2)
            hosts = get_gost_hosts_regexes();

        const bool replacements_differ = gost_proxy_->get_replacement_config() != gost_replacements_;
        const bool running = gost_proxy_->get_status().running;
        if (running && gost_proxy_->get_status().hosts == hosts && !replacements_differ && !force)
        {
            run_gost_switch_waiters();
            return;
        }

        // The program's answers can take seconds: they are awaited off "core main".
        gost_restarting_ = true;
        gost_proxy_->restart_async(running, hosts, gost_replacements_, get_proxy_settings(), common::builtin_root_certificates(),
                                   [this](const gost_proxy_holder::restart_result& result) {
                                       execute_core_context([this, result]() { on_gost_proxy_restarted(result.stopped, result.exit_status, result.started); });
                                   });
    }

    void core_dispatcher::on_gost_proxy_restarted(bool stopped, int32_t exit_status, bool started)
    {
        if (!gost_proxy_)
            return;
        gost_restarting_ = false;

        if (stopped && statistics_)
        {
            const QString status = exit_status == 1 ? QStringLiteral("normal")
                                   : exit_status == 2 ? QStringLiteral("crashed")
                                   : exit_status == 3 ? QStringLiteral("killed")
                                                      : QStringLiteral("unknown");
            statistics_->add_kelvo_event(static_cast<int32_t>(stats_event::ulogostproxy_stopped), { { QStringLiteral("exit_status"), status } });
        }

        if (!started)
        {
            if (app_metrics_)
                app_metrics_->sendGostStartFailedEvent();
            else
                AppMetricsPrivate::postponeGostStartFailedEvent();
        }

        const gost_proxy_status status = gost_proxy_->get_status();
        set_gost_proxy_state(status);
        add_root_certificates({ status.root_certificate });

        UloGostProxyConfig config;
        config.isRunning = status.running;
        config.port = status.port;
        config.certificate = status.root_certificate;
        config.isGostSupported = status.gost_supported;
        config.gostHostsRegex = status.hosts;
        if (ibase_ptr<icollection> collection{ create_collection() })
        {
            coll_helper(collection.get(), false).set_value_as_qstring("config", config.toJson());
            post_message_to_gui("ulogostproxy/config_changed", 0, collection.get());
        }

        if (gost_switch_again_)
        {
            const bool forced = gost_switch_again_forced_;
            gost_switch_again_ = false;
            gost_switch_again_forced_ = false;
            set_encryption_mode(encryption_mode_, forced);
            return;
        }
        run_gost_switch_waiters();
    }

    void core_dispatcher::run_gost_switch_waiters()
    {
        auto waiters = std::move(gost_switch_waiters_);
        gost_switch_waiters_.clear();
        for (auto& waiter : waiters)
            waiter();
    }

    void core_dispatcher::set_encryption_enabled(bool enabled)
    {
        if (enabled == encryption_enabled_)
            return;
        encryption_enabled_ = enabled;
        qInfo().noquote() << QStringLiteral("[set_encryption_enabled] encryption_enabled=%1").arg(enabled ? 1 : 0);
        if (const auto engine = get_im())
            engine->on_encryption_enabled_changed();
        remove_folder(Utils::getProductDataPath() + QStringLiteral("/stats"));
        if (gui_settings_)
            gui_settings_->save_if_needed(true);
        if (theme_settings_)
            theme_settings_->save_if_needed(true);
        if (im_container_)
            im_container_->save_ims();
        store_core_value(core_settings_values::encryption_enabled, enabled);
    }

    namespace
    {
        QString proxy_text(const proxy_settings& settings) { return settings.use_proxy ? settings.to_string() : QStringLiteral("disabled"); }
    }

    void core_dispatcher::set_user_proxy_settings(const proxy_settings& settings)
    {
        proxy_settings current;
        {
            std::lock_guard lock(mutex_);
            if (!proxy_settings_manager_)
            {
                qCritical("failed to switch user proxy: proxy settings manager is null");
                return;
            }
            proxy_settings_manager_->set_user_settings(settings);
            current = proxy_settings_manager_->get_current_settings();
        }
        set_encryption_mode(encryption_mode_, true);
        post_proxy_change(current);
        qInfo("switch to user proxy: \"%s\"", qUtf8Printable(proxy_text(current)));
    }

    bool core_dispatcher::switch_to_alternative_proxy()
    {
        proxy_settings current;
        {
            std::lock_guard lock(mutex_);
            if (!proxy_settings_manager_)
            {
                qCritical("failed to switch proxy: proxy settings manager is null");
                return false;
            }
            if (!proxy_settings_manager_->try_use_system_proxy())
            {
                qWarning("failed to switch proxy: failed to apply alternative settings");
                return false;
            }
            current = proxy_settings_manager_->get_current_settings();
        }
        post_proxy_change(current);
        qInfo("switch to proxy: \"%s\"", qUtf8Printable(proxy_text(current)));
        return true;
    }

    void core_dispatcher::reset_connections() { curl_handler::instance().reset_connections(); }

    void core_dispatcher::set_reactions_enabled(bool enabled)
    {
        if (enabled == reactions_enabled_)
            return;
        qInfo("feature <message-reactions> = %s", enabled ? "on" : "off");
        const auto engine = get_im();
        if (!engine)
        {
            qWarning("reset reactions context failed");
            return;
        }
        reactions_enabled_ = enabled;
        engine->reset_reactions_context();
        store_core_value(core_settings_values::reactions_enabled, enabled);
    }

    void core_dispatcher::set_reaction_indicators_enabled(bool enabled)
    {
        if (enabled == reaction_indicators_enabled_)
            return;
        qInfo("feature <reaction_indicators> = %s", enabled ? "on" : "off");
        const auto engine = get_im();
        if (!engine)
        {
            qWarning("update reaction indicators failed");
            return;
        }
        reaction_indicators_enabled_ = enabled;
        if (enabled)
            engine->start_reaction_indicators();
        else
            engine->stop_reaction_indicators();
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
        if (collection && gui_settings_)
        {
            coll_helper coll(collection.get(), false);
            gui_settings_->serialize_to_collection(coll);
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
        coll.set_value_as_bool("locked", is_local_pin_enabled());
        post_message_to_gui("core/logins", 0, collection.get());
    }

    void core_dispatcher::forceLogout(bool is_auth_error, bool clear_data, bool end_session, const std::string& reason,
                                      const std::string& statistics_text, bool report_statistics)
    {
        qInfo("force logout: %s", reason.c_str());

        if (report_statistics)
        {
            QVariantMap properties{
                { QStringLiteral("Reason"), QString::fromLocal8Bit(reason.c_str()) },
                { QStringLiteral("Plexa_Enabled"), is_plexa_enabled() ? QStringLiteral("1") : QStringLiteral("0") },
            };
            QStringList texts{ QString::fromLocal8Bit(statistics_text.c_str()) };
            if (statistics_)
            {
                statistics_->add_kelvo_event(static_cast<int32_t>(stats_event::logout), properties);
                statistics_->add_vireo_event(stats_event_name(stats_event::logout), texts);
                qInfo("logout event stats sent");
            }
            else
            {
                pending_logout_properties_ = std::move(properties);
                pending_logout_texts_ = std::move(texts);
                qInfo("logout event stats postponed");
            }
        }

        if (ibase_ptr<icollection> collection{ create_collection() })
        {
            coll_helper(collection.get(), false).set_value_as_bool("clear_data", clear_data);
            post_message_to_gui("force_logout", 0, collection.get());
        }

        execute_core_context([this, is_auth_error, end_session]() {
            if (im_container_)
                im_container_->forceLogout(is_auth_error, end_session);
        });

        if (clear_data)
        {
            if (gui_settings_)
            {
                tools::binary_stream keep;
                const char no = 0;
                keep.write_bytes(&no, 1);
                gui_settings_->set_value(QStringLiteral("keep_logged_in"), keep);
            }
            execute_core_context([this, login = get_current_login()]() { clear_local_data(login, false); });
        }
    }

    void core_dispatcher::clear_local_data(const QString& login, bool remove_statistics)
    {
        if (gui_settings_)
            gui_settings_->clear_personal_values(login);
        remove_account_folders();
        remove_folder_contents_except(Utils::getSettingsPath(),
                                      { QStringLiteral("core.stg"), QStringLiteral("ui2.stg"), QStringLiteral("theme.stg") });
        if (remove_statistics)
            remove_folder(Utils::getProductDataPath() + QStringLiteral("/stats"));
    }

    void core_dispatcher::post_voip_message(const voip_manager::VoipProtoMsg& message)
    {
        execute_core_context([this, message]() {
            if (const auto engine = get_im())
                engine->post_voip_msg_to_server(message);
        });
    }

    void core_dispatcher::post_voip_alloc(const char* data, size_t length)
    {
        execute_core_context([this, text = std::string(data, length)]() {
            if (const auto engine = get_im())
                engine->post_voip_alloc_to_server(QString::fromStdString(text));
        });
    }

    void core_dispatcher::send_callmon_message(const std::string& text)
    {
        execute_core_context([this, text]() {
            if (const auto engine = get_im())
                engine->send_callmon_message(text);
        });
    }

    void core_dispatcher::update_outgoing_msg_count(const QString& contact, int32_t count)
    {
        execute_core_context([this, contact, count]() {
            if (const auto engine = get_im())
                engine->update_outgoing_msg_count(contact, count);
        });
    }

    void core_dispatcher::resetStatsServices()
    {
        QString login;
        if (const auto engine = get_im(); engine && engine->is_locked_by_local_pin())
            login = engine->get_login();
        else if (im_container_ && im_container_->has_valid_login())
            login = im_container_->get_login();

        const bool enabled = login.isEmpty() ? GetAppConfig().sendStatsWhenLoggedOut() : kappellib::get_bool("stats_enabled", false);
        if (!enabled)
        {
            app_metrics_.reset();
            statistics_.reset();
            post_message_to_gui("kelvosdk/stop", 0, nullptr);
            return;
        }

        if (!statistics_)
        {
            statistics_ = std::make_shared<stats_manager>(Utils::getProductDataPath(), get_device_id());
            post_message_to_gui("kelvosdk/start", 0, nullptr);
        }
        statistics_->set_user(login);
        if (!pending_logout_properties_.isEmpty() && !pending_logout_texts_.isEmpty())
        {
            statistics_->add_kelvo_event(static_cast<int32_t>(stats_event::logout), pending_logout_properties_);
            statistics_->add_vireo_event(stats_event_name(stats_event::logout), pending_logout_texts_);
            pending_logout_properties_.clear();
            pending_logout_texts_.clear();
        }
        if (app_metrics_)
            app_metrics_->setUser(login);
        else
            app_metrics_ = std::make_unique<AppMetricsPrivate>([this](AppMetricsEvent event) { on_app_metrics_event(event); }, login);
    }

    void core_dispatcher::on_app_metrics_event(AppMetricsEvent event)
    {
        execute_core_context([this, event]() {
            if (!statistics_)
                return;
            stats_event number = stats_event::app_crashed;
            switch (event)
            {
            case AppMetricsEvent::crash:
                break;
            case AppMetricsEvent::new_session:
                number = stats_event::app_session_started;
                break;
            case AppMetricsEvent::gost_start_failed:
                number = stats_event::ulogostproxy_start_failed;
                break;
            default:
                qCritical("unexpected appmetrics event");
                break;
            }
            const QVariantMap properties{ { QStringLiteral("Force_UloGostProxy"), is_gost_proxy_forced() } };
            statistics_->add_kelvo_event(static_cast<int32_t>(number), properties);
            statistics_->add_vireo_event(stats_event_name(number), {});
        });
    }

    void core_dispatcher::add_root_certificates(const QList<QSslCertificate>& certificates)
    {
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        auto trusted = configuration.caCertificates();
        for (const auto& certificate : certificates)
        {
            if (!certificate.isNull() && !trusted.contains(certificate))
                trusted.push_back(certificate);
        }
        configuration.setCaCertificates(trusted);
        QSslConfiguration::setDefaultConfiguration(configuration);
    }

    void core_dispatcher::reset_kappel() { kappellib::reset(true); }

    std::string core_dispatcher::get_device_id() const
    {
        return core_settings_ ? core_settings_->get_value(core_settings::id(core_settings_values::device_id), std::string()) : std::string();
    }

    bool core_dispatcher::is_local_pin_enabled() const
    {
        return core_settings_ && core_settings_->get_value(core_settings::id(core_settings_values::local_pin_enabled), false);
    }

    bool core_dispatcher::get_user_has_agreed() const
    {
        return core_settings_ && core_settings_->get_value(core_settings::id(core_settings_values::user_has_agreed), false);
    }

    uint32_t core_dispatcher::get_user_agreement_state() const
    {
        if (!core_settings_)
            return 0;
        const auto bytes = core_settings_->get_value(core_settings::id(core_settings_values::user_agreement_state), std::string());
        if (bytes.size() < sizeof(uint32_t))
            return 0;
        uint32_t state = 0;
        std::memcpy(&state, bytes.data(), sizeof(state));
        return state;
    }

    QString core_dispatcher::get_external_config_url() const
    {
        QString url;
        if (core_settings_)
            url = QString::fromStdString(core_settings_->get_value(core_settings::id(core_settings_values::external_config_url), std::string()));
        if (url.isEmpty())
            url = config::get().string(config::values::external_config_preset_url);
        if (!url.isEmpty() && !url.contains(QLatin1String("://")))
            url.prepend(QLatin1String("https://"));
        return url;
    }

    bool core_dispatcher::get_gui_settings_bool(const QString& name, bool def) const
    {
        return gui_settings_ ? gui_settings_->get_bool(name, def) : def;
    }

    QString core_dispatcher::get_current_login() const
    {
        const auto engine = get_im();
        return engine ? engine->get_login() : QString();
    }

    QString core_dispatcher::get_first_account_login() const
    {
        im_login_list logins(Utils::getSettingsPath() + QStringLiteral("/ims.stg"));
        im_login_id first;
        return logins.load() && logins.get_first_login(first) ? first.login : QString();
    }

    QString core_dispatcher::get_contact_text(const QString& contact) const
    {
        const auto engine = get_im();
        return engine ? engine->get_contact_text(contact) : QString();
    }

    std::shared_ptr<wim::im> core_dispatcher::get_im() const { return im_container_ ? im_container_->get_im() : nullptr; }

    std::vector<wallpaper_urls> core_dispatcher::get_theme_wallpaper_urls() const
    {
        return theme_settings_ ? theme_settings_->get_wallpaper_urls() : std::vector<wallpaper_urls>();
    }

    QString core_dispatcher::get_login() const
    {
        const auto engine = get_im();
        QString login = engine ? engine->get_login() : QString();
        if (login.isEmpty())
            login = pending_login_;
        if (login.isEmpty() && engine && engine->is_locked_by_local_pin())
            login = engine->get_login_id().login;
        return login;
    }

    bool core_dispatcher::is_locked_by_local_pin() const
    {
        const auto engine = get_im();
        return engine && engine->is_locked_by_local_pin();
    }

    bool core_dispatcher::is_keep_logged_in() const { return get_gui_settings_bool(QStringLiteral("keep_logged_in"), true); }

    bool core_dispatcher::show_smartreply() const { return get_gui_settings_bool(QStringLiteral("show_smartreply"), true); }

    bool core_dispatcher::show_suggest_words() const { return get_gui_settings_bool(QStringLiteral("show_suggest_words"), true); }

    template <typename T>
    void core_dispatcher::store_core_value(core_settings_values id, const T& value)
    {
        if (!core_settings_)
            return;
        core_settings_->set_value(core_settings::id(id), value);
        core_settings_->save();
    }

    void core_dispatcher::set_local_pin_enabled(bool enabled) { store_core_value(core_settings_values::local_pin_enabled, enabled); }

    std::string core_dispatcher::get_themes_meta_version() const
    {
        return core_settings_ ? core_settings_->get_value(core_settings::id(core_settings_values::themes_meta_version), std::string())
                              : std::string();
    }

    void core_dispatcher::set_themes_meta_version(const std::string& version)
    {
        store_core_value(core_settings_values::themes_meta_version, std::string_view(version));
    }

    void core_dispatcher::set_external_config_url(const std::string& url)
    {
        store_core_value(core_settings_values::external_config_url, std::string_view(url));
    }

    void core_dispatcher::set_user_agreement_state(int32_t state) { store_core_value(core_settings_values::user_agreement_state, state); }

    void core_dispatcher::set_user_has_agreed(bool agreed) { store_core_value(core_settings_values::user_has_agreed, agreed); }

    void core_dispatcher::set_local_pin(const std::string& passcode)
    {
        if (!core_settings_)
            return;
        const std::string salt = std::to_string(utils::random_uint32());
        core_settings_->set_value(core_settings::id(core_settings_values::local_pin_salt), std::string_view(salt));
        core_settings_->set_value(core_settings::id(core_settings_values::local_pin_hash),
                                  std::string_view(utils::sha256_hex_of_concat(passcode, salt)));
        core_settings_->save();
    }

    bool core_dispatcher::check_local_pin(const std::string& passcode) const
    {
        if (!core_settings_)
            return false;
        const auto salt = core_settings_->get_value(core_settings::id(core_settings_values::local_pin_salt), std::string());
        const auto hash = core_settings_->get_value(core_settings::id(core_settings_values::local_pin_hash), std::string());
        return !hash.empty() && utils::sha256_hex_of_concat(passcode, salt) == hash;
    }

    void core_dispatcher::set_locale(const QString& locale)
    {
        if (!core_settings_)
            return;
        const auto locale_id = core_settings::id(core_settings_values::locale);
        if (!first_locale_ && core_settings_->value_exists(locale_id))
            first_locale_ = core_settings_->get_locale();
        if (first_locale_)
            core_settings_->set_value(core_settings::id(core_settings_values::locale_was_changed), locale != *first_locale_);
        core_settings_->set_value(locale_id, std::string_view(locale.toStdString()));
        core_settings_->save();
    }

    void core_dispatcher::migrate_app_ini(core_settings& settings)
    {
        QSettings file(QStringLiteral("%1/app.ini").arg(Utils::getProductDataPath()), QSettings::IniFormat);
        if (file.contains(QStringLiteral("migration/migrated")))
            return;

        qInfo("migrate app.ini");
        const QString reported = QStringLiteral("gdpr/agreement_reported_to_server");
        const QString agreed = QStringLiteral("gdpr/user_has_agreed");
        if (file.contains(reported) && file.contains(agreed))
        {
            qInfo("migrate gdpr settings");
            settings.set_value(core_settings::id(core_settings_values::user_agreement_state), int32_t(file.value(reported).toInt()));
            settings.set_value(core_settings::id(core_settings_values::user_has_agreed), file.value(agreed).toBool());
            settings.save();
        }
        if (file.value(QStringLiteral("keep_user_desktop_entry")).toBool())
        {
            qInfo("migrate keep_user_desktop_entry");
            GetAppConfig().setValue(QStringLiteral("dev/keep_user_desktop_entry"), true);
        }

        const auto known = AppConfig::defaultValues();
        for (const auto& key : file.allKeys())
        {
            if (!known.contains(key))
                file.remove(key);
        }
        file.setValue(QStringLiteral("migration/migrated"), true);
        file.sync();
    }

    QString core_dispatcher::get_themes_folder() const { return Utils::getProductDataPath() + QStringLiteral("/themes"); }

    QString core_dispatcher::get_themes_description_path() const { return get_themes_folder() + QStringLiteral("/themes.json"); }

    QStringList core_dispatcher::get_user_theme_folders() const
    {
        const auto is_account_id = [](const QString& id) {
            const std::string text = id.toStdString();
            return tools::is_digits(text) || tools::is_email(text) || tools::is_phone_number(text) ||
                   !Utils::parseAimidWithFileId(id).getTenantId().isEmpty();
        };
        QStringList folders;
        for (const auto& entry : QDir(get_themes_folder()).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks))
        {
            const QString name = entry.fileName();
            if (name.startsWith(QLatin1Char('u')) && is_account_id(name.mid(1)))
                folders.push_back(name);
        }
        return folders;
    }

    void core_dispatcher::post_theme_settings()
    {
        ibase_ptr<icollection> collection(create_collection());
        if (!collection)
            return;
        coll_helper coll(collection.get(), false);
        if (theme_settings_)
            theme_settings_->serialize_to_collection(coll);

        QFile description(get_themes_description_path());
        if (description.open(QIODevice::ReadOnly))
        {
            QByteArray meta = description.readAll();
            meta.append(4, '\0');
            ibase_ptr<istream> stream(collection->create_stream());
            stream->write(reinterpret_cast<const uint8_t*>(meta.constData()), meta.size());
            coll.set_value_as_stream("meta", stream.get());
        }
        else if (!get_themes_meta_version().empty())
        {
            set_themes_meta_version({});
        }

        ibase_ptr<iarray> folders(collection->create_array());
        for (const auto& folder : get_user_theme_folders())
        {
            ibase_ptr<ivalue> value(collection->create_value());
            value->set_as_string(folder);
            folders->push_back(value.get());
        }
        coll.set_value_as_array("user_folders", folders.get());
        post_message_to_gui("themes/settings", 0, collection.get());
    }

    void core_dispatcher::on_login_complete()
    {
        if (!login_completed_)
        {
            qInfo("login completed");
            pending_login_.clear();
            login_completed_ = true;
            request_kappel_update({});
            resetStatsServices();
            const auto engine = get_im();
            if (engine && is_logs_upload_requests_enabled())
                engine->resume_log_upload_tasks();
            if (statistics_)
            {
                const QString type = engine && engine->is_plexa_login() ? QStringLiteral("plexa") : QStringLiteral("otp");
                statistics_->add_kelvo_event(static_cast<int32_t>(stats_event::app_launch), { { QStringLiteral("session_type"), type } });
                statistics_->add_vireo_event(stats_event_name(stats_event::app_launch), { type });
            }
        }
        post_message_to_gui("login/complete", 0, nullptr);
    }

    void core_dispatcher::on_logout_complete()
    {
        if (!login_completed_)
            return;
        qInfo("logout completed");
        login_completed_ = false;
        post_message_to_gui("logout/complete", 0, nullptr);
        messenger_enabled_ = false;
        reset_kappel();
        resetStatsServices();
    }

    void core_dispatcher::notify_new_user(const im_login_id& account)
    {
        if (im_container_ && !im_container_->has_account(account.login))
            post_message_to_gui("login_new_user", 0, nullptr);
    }

    void core_dispatcher::repost_gui_settings()
    {
        if (gui_settings_)
            post_gui_settings();
    }

    void core_dispatcher::post_proxy_change(const proxy_settings& settings)
    {
        if (ibase_ptr<icollection> collection{ create_collection() })
        {
            settings.serialize_to_coll(collection.get());
            post_message_to_gui("proxy_change", 0, collection.get());
        }
    }
}
