#include "core/tests/wim_request_support.h"

#include <future>

#include "common/app_config/app_config.h"
#include "core/core_dispatcher.h"
#include "core/hosts/external_url_config.h"

namespace wim_testing
{
    const tls_environment& environment()
    {
        static const tls_environment env = [] {
            tls_environment e;
            e.folder = test_support::make_temp_folder("wim");
            GetAppConfig().init(QString::fromStdString(e.folder));
            static test_support::test_ca ca;
            test_support::trust_only(ca.write_root(e.folder));
            e.server_cert = ca.issue_server();
            test_support::write_files(e.server_cert, e.folder, "server");
            return e;
        }();
        return env;
    }

    void set_service_host(const std::string& host_and_port)
    {
        auto record = std::make_shared<config::hosts::external_url_config::config_p>();
        const QString host = QString::fromStdString(host_and_port);
        record->hosts = { { int32_t(config::hosts::host_id::main_api), host },
                          { int32_t(config::hosts::host_id::main_binary_api), host },
                          { int32_t(config::hosts::host_id::plexa_api), host } };
        config::hosts::external_url_config::instance().install(record);
    }

    void clear_service_hosts()
    {
        config::hosts::external_url_config::instance().clear();
    }

    void run_on_core(const std::function<void()>& f)
    {
        std::promise<void> done;
        core::g_core->execute_core_context([&] {
            f();
            done.set_value();
        });
        done.get_future().wait();
    }

    core::wim::wim_packet_params session_params(const QString& aimsid)
    {
        core::wim::wim_packet_params params;
        params.aimsid = aimsid;
        params.aimid = QStringLiteral("user@tessary.test");
        params.dev_id = QStringLiteral("ao1mAegmj4_7xQOy");
        params.a_token = QStringLiteral("token-a");
        params.locale = QStringLiteral("en");
        return params;
    }

    void core_fixture::SetUp()
    {
        environment();
        core::get_core_instance(&instance_);
        connector_ = instance_->get_core_connector();
        connector_->link(&gui_, common::core_gui_settings{});
        ASSERT_TRUE(gui_.wait_for("core/logins"));
        // Until a test installs its server, the service's host answers nowhere.
        set_service_host("api.service.invalid");
    }

    void core_fixture::TearDown()
    {
        connector_->unlink();
        connector_->release();
        instance_->release();
        clear_service_hosts();
    }
}
