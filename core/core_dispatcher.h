#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include "core/core_gui_settings.h"
#include "core/iface.h"
#include "core/proxy/gost_proxy_status.h"
#include "core/proxy/proxy_settings.h"
#include "core/voip/voip_proto.h"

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
    class gui_settings;
    class network_change_observer;
    class theme_settings;
    class stats_manager;
    class gost_proxy_holder;
    class AppMetricsPrivate;
    enum class AppMetricsEvent : int32_t;
    struct wallpaper_urls;
    struct async_task_handlers;
    struct im_login_id;
    enum class core_settings_values : uint32_t;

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

        // Ends the session of the current account; with `clear_data` its local data go too.
        void forceLogout(bool is_auth_error, bool clear_data, bool end_session, const std::string& reason,
                         const std::string& statistics_text, bool report_statistics);
        // Removes the signed-in user's values, the account folders and the settings files
        // except the core's own three, and the statistics folder when asked.
        void clear_local_data(const QString& login, bool remove_statistics);

        // Hand-overs to the current session engine on "core main".
        void post_voip_message(const voip_manager::VoipProtoMsg& message);
        void post_voip_alloc(const char* data, size_t length);
        void send_callmon_message(const std::string& text);
        void update_outgoing_msg_count(const QString& contact, int32_t count);

        // Statistics: on or off after the login and the switches; the tracker's events.
        void resetStatsServices();
        void on_app_metrics_event(AppMetricsEvent event);
        std::shared_ptr<stats_manager> get_statistics() const { return statistics_; }

        void add_root_certificates(const QList<QSslCertificate>& certificates);
        void begin_local_search() { ++local_search_count_; }
        uint8_t end_local_search() { return --local_search_count_; }
        bool is_single_local_search() const { return local_search_count_ == 1; }
        void reset_kappel();

        // The network encryption mode; without a GOST proxy controller nothing changes. A
        // (re)start of the GOST proxy waits for the program off "core main" and its result comes
        // back as a task; `applied` runs on "core main" once the mode's proxy state is in force.
        void set_encryption_mode(int32_t mode, bool force, std::function<void()> applied = {});
        // Whether local files are stored encrypted; a change rewrites the settings stores.
        void set_encryption_enabled(bool enabled);
        void set_user_proxy_settings(const proxy_settings& settings);
        // Falls back to the system's proxy; false when the manager cannot.
        bool switch_to_alternative_proxy();
        void reset_connections();
        void set_reactions_enabled(bool enabled);
        // The remote configuration client: started, refreshed by a timer and on request, and
        // stopped; a new configuration is applied on "core main".
        void start_kappel_service();
        void stop_kappel_service();
        void request_kappel_update(std::function<void(int)> completion);
        void on_kappel_updated(const std::string& json);
        void on_gost_proxy_restarted(bool stopped, int32_t exit_status, bool started);
        void run_gost_switch_waiters();
        void on_external_config_loaded();
        bool is_kappel_service_started() const { return kappel_timer_ != 0; }
        std::chrono::milliseconds get_kappel_refresh_interval() const { return kappel_interval_; }
        static QString get_kappel_cache_path();
        void sync_network_change_observer();
        bool has_network_change_observer() const { return network_change_observer_ != nullptr; }
        void set_reaction_indicators_enabled(bool enabled);
        bool is_reactions_enabled() const { return reactions_enabled_; }
        bool is_reaction_indicators_enabled() const { return reaction_indicators_enabled_; }

        std::string get_device_id() const;
        bool is_local_pin_enabled() const;
        bool get_user_has_agreed() const;
        uint32_t get_user_agreement_state() const;
        QString get_external_config_url() const;
        bool get_gui_settings_bool(const QString& name, bool def) const;
        QString get_current_login() const;
        QString get_first_account_login() const;
        QString get_contact_text(const QString& contact) const;
        std::shared_ptr<wim::im> get_im() const;
        std::vector<wallpaper_urls> get_theme_wallpaper_urls() const;
        std::shared_ptr<gui_settings> get_gui_settings() const { return gui_settings_; }
        std::shared_ptr<theme_settings> get_theme_settings() const { return theme_settings_; }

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
        // The current session's login; else the login of a pending login request; else the
        // locked account's login.
        QString get_login() const;
        bool is_encryption_enabled() const { return encryption_enabled_; }
        bool is_locked_by_local_pin() const;
        bool is_keep_logged_in() const;
        bool show_smartreply() const;
        bool show_suggest_words() const;
        bool is_messenger_enabled() const { return messenger_enabled_; }
        void set_messenger_enabled(bool enabled) { messenger_enabled_ = enabled; }
        void set_pending_login(const QString& login) { pending_login_ = login; }
        void set_recents_avatar_size(int32_t size) { core_gui_settings_.recents_avatars_size = static_cast<uint32_t>(size); }
        // Login state reported by the session engine and the registry.
        void on_login_complete();
        void on_logout_complete();
        bool is_login_completed() const { return login_completed_; }
        void notify_new_user(const im_login_id& account);
        void repost_gui_settings();

        QString get_themes_folder() const;
        QString get_themes_description_path() const;
        // The themes folder's sub-folders that belong to an account: "u" and an account id.
        QStringList get_user_theme_folders() const;
        void post_theme_settings();

        // Values of "core.stg"; every setter writes the file at once.
        std::string get_themes_meta_version() const;
        void set_themes_meta_version(const std::string& version);
        void set_external_config_url(const std::string& url);
        void set_user_agreement_state(int32_t state);
        void set_user_has_agreed(bool agreed);
        void set_local_pin_enabled(bool enabled);
        // The local passcode is kept as a random salt and the hash of salt and passcode.
        void set_local_pin(const std::string& passcode);
        bool check_local_pin(const std::string& passcode) const;
        void set_locale(const QString& locale);

        void post_proxy_change(const proxy_settings& settings);

        // How start-up makes session engines; set before linking (tests put recording engines here).
        void set_im_factory(std::function<std::shared_ptr<wim::im>(const im_login_id&)> factory);
        // The GOST proxy program start-up uses; empty for the one beside the client. Set before linking.
        void set_gost_proxy_program(const QString& path) { gost_proxy_program_ = path; }
        int32_t get_encryption_mode() const { return encryption_mode_; }

    private:
        void start(const common::core_gui_settings& settings);
        void shutdown();
        ibase_ptr<icollection> create_settings_message();
        void dispatch_gui_message(std::string_view message, int64_t seq, coll_helper& params);
        void migrate_app_ini(core_settings& settings);

        // Messages the dispatcher serves itself.
        void on_settings_value_set(int64_t seq, coll_helper& params);
        void on_settings_save(int64_t seq, coll_helper& params);
        void on_profiler_start(int64_t seq, coll_helper& params);
        void on_profiler_stop(int64_t seq, coll_helper& params);
        void on_theme_settings_set(int64_t seq, coll_helper& params);
        void on_theme_default_id(int64_t seq, coll_helper& params);
        void on_theme_default_scheme(int64_t seq, coll_helper& params);
        void on_theme_default_wallpaper_id(int64_t seq, coll_helper& params);
        void on_theme_wallpaper_urls(int64_t seq, coll_helper& params);
        void on_feedback_send_form(int64_t seq, coll_helper& params);
        void on_feedback_misc_support(int64_t seq, coll_helper& params);
        void on_gost_replacements_changed(int64_t seq, coll_helper& params);
        void open_gui_settings();
        void open_theme_settings();
        void apply_parallel_packets_count();
        template <typename T>
        void store_core_value(enum core_settings_values id, const T& value);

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
        std::shared_ptr<gui_settings> gui_settings_;
        std::shared_ptr<theme_settings> theme_settings_;
        std::shared_ptr<stats_manager> statistics_;
        std::unique_ptr<AppMetricsPrivate> app_metrics_;
        QVariantMap pending_logout_properties_;
        QStringList pending_logout_texts_;
        std::atomic<uint8_t> local_search_count_ = 0;
        QByteArray gost_replacements_;
        int32_t encryption_mode_ = 2;
        QString pending_login_;
        std::optional<QString> first_locale_;
        bool messenger_enabled_ = false;
        bool login_completed_ = false;
        uint32_t kappel_timer_ = 0;
        std::chrono::milliseconds kappel_interval_{ 0 };
        std::shared_ptr<network_change_observer> network_change_observer_;
        bool encryption_enabled_ = false;
        bool reactions_enabled_ = false;
        bool reaction_indicators_enabled_ = false;
        std::function<std::shared_ptr<wim::im>(const im_login_id&)> im_factory_;
        std::unique_ptr<gost_proxy_holder> gost_proxy_;
        QString gost_proxy_program_;
        // A GOST proxy restart is under way; switches meanwhile are applied after its result.
        bool gost_restarting_ = false;
        bool gost_switch_again_ = false;
        bool gost_switch_again_forced_ = false;
        std::vector<std::function<void()>> gost_switch_waiters_;
    };

    // The process-wide dispatcher, set from the core instance's construction to its destruction.
    extern std::unique_ptr<core_dispatcher> g_core;
}
