#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>

#include <QString>
#include <QVariantMap>

#include "core/core_gui_settings.h"
#include "core/iface.h"
#include "core/proxy/gost_proxy_status.h"
#include "core/proxy/proxy_settings.h"

namespace core
{
    class main_thread;
    class scheduler;
    class async_executer;
    class coll_helper;
    class core_settings;
    class im_container;
    class zstd_helper;
    class proxy_settings_manager;
    struct async_task_handlers;
    struct im_login_id;

    namespace wim
    {
        class im;
    }

    // The core's root object: takes the GUI's messages onto "core main", posts messages back to
    // the GUI, runs timers and background jobs, and starts and stops the core.
    class core_dispatcher
    {
    public:
        core_dispatcher();
        virtual ~core_dispatcher();

        core_dispatcher(const core_dispatcher&) = delete;
        core_dispatcher& operator=(const core_dispatcher&) = delete;

        void link_gui(icore_interface* core_face, const common::core_gui_settings& settings);
        void unlink_gui();

        void receive_message_from_gui(std::string_view message, int64_t seq, icollection* collection);
        void execute_core_context(std::function<void()> function);
        void post_message_to_gui(std::string_view message, int64_t seq, icollection* collection);
        void post_qt_message_to_gui(std::string_view message, int64_t seq, const QVariantMap& values);
        icollection* create_collection();

        int32_t add_timer(std::function<void()> function, std::chrono::milliseconds interval);
        int32_t add_single_shot_timer(std::function<void()> function, std::chrono::milliseconds interval);
        void stop_timer(int32_t id);

        std::shared_ptr<async_task_handlers> run_async(std::function<int32_t()> function);

        bool is_core_thread() const;
        void on_thread_exit() {}

        // State messages of start-up.
        void post_gui_settings();
        void post_core_logins();

        std::shared_ptr<im_container> get_im_container() const { return im_container_; }
        std::shared_ptr<core_settings> get_core_settings() const { return core_settings_; }
        // The zstd dictionaries; any thread may copy the pointer.
        std::shared_ptr<zstd_helper> get_zstd_helper() const;
        // The proxy settings in force (a default record without a manager).
        proxy_settings get_proxy_settings() const;
        // The local GOST proxy's state, copied under the dispatcher's lock.
        gost_proxy_status get_gost_proxy_state() const;
        void set_gost_proxy_state(const gost_proxy_status& status);
        const common::core_gui_settings& get_core_gui_settings() const { return core_gui_settings_; }
        QString get_login() const;
        bool is_encryption_enabled() const { return encryption_enabled_; }
        void set_local_pin_enabled(bool enabled);
        void on_logout_complete() {}

        // How start-up makes session engines; set before linking (tests put recording engines here).
        void set_im_factory(std::function<std::shared_ptr<wim::im>(const im_login_id&)> factory);

    private:
        void start(const common::core_gui_settings& settings);
        void shutdown();
        ibase_ptr<icollection> create_settings_message();
        void dispatch_gui_message(std::string_view message, int64_t seq, coll_helper& params);

        mutable std::mutex mutex_;
        std::unique_ptr<main_thread> core_thread_;
        std::unique_ptr<scheduler> scheduler_;
        std::unique_ptr<async_executer> async_executer_;
        std::shared_ptr<core_settings> core_settings_;
        std::shared_ptr<im_container> im_container_;
        std::shared_ptr<zstd_helper> zstd_helper_;
        std::unique_ptr<proxy_settings_manager> proxy_settings_manager_;
        gost_proxy_status gost_proxy_status_;
        iconnector* gui_connector_ = nullptr;
        icore_factory* core_factory_ = nullptr;
        common::core_gui_settings core_gui_settings_;
        bool encryption_enabled_ = false;
        bool reactions_enabled_ = false;
        std::function<std::shared_ptr<wim::im>(const im_login_id&)> im_factory_;
    };

    // The process-wide dispatcher, set from the core instance's construction to its destruction.
    extern std::unique_ptr<core_dispatcher> g_core;
}
