#include "core/tests/wim_request_support.h"

#include <future>

#include "common/app_config/app_config.h"
#include "core/core_dispatcher.h"
#include "core/hosts/external_url_config.h"
#include "core/tools/binary_stream.h"
#include "core/tools/compression.h"
#include "core/wim/packets/client_login.h"
#include "core/wim/packets/start_session.h"

namespace wim_testing
{
    const tls_environment& environment()
    {
        static const tls_environment env = [] {
            tls_environment e;
            e.folder = test_support::make_temp_folder("wim");
            GetAppConfig().init(QString::fromStdString(e.folder));
            // The GOST proxy program runs only in the tests of the encryption mode.
            GetAppConfig().setValue(QStringLiteral("network/ulogostproxy_enabled"), false);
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

    std::string body_of(const test_support::http_request& request)
    {
        if (request.header("content-encoding") != "gzip")
            return request.body;
        core::tools::binary_stream out;
        if (!core::tools::decompress_gzip(request.body.data(), int64_t(request.body.size()), out))
            return "<not gzip>";
        return out.available() > 0 ? std::string(out.read_available(), size_t(out.available())) : std::string();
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

    void canned_fixture::SetUp()
    {
        core_fixture::SetUp();
        const auto& env = environment();
        server_ = std::make_unique<test_support::test_http_server>(
            test_support::test_http_server::options{ true, env.server_cert.cert_file, env.server_cert.key_file, false },
            [this](const test_support::http_request&) {
                std::lock_guard lock(mutex_);
                return test_support::http_response::text(http_status_, reply_, "application/json");
            });
        server_->start();
        set_service_host("localhost:" + std::to_string(server_->port()));
    }

    void canned_fixture::TearDown()
    {
        server_.reset();
        core_fixture::TearDown();
    }

    void canned_fixture::answer(const std::string& body, int http_status)
    {
        std::lock_guard lock(mutex_);
        reply_ = body;
        http_status_ = http_status;
    }

    messenger_service::service_settings service_fixture::tls_settings()
    {
        const auto& env = environment();
        messenger_service::service_settings settings;
        settings.certificate = QSslCertificate(QByteArray::fromStdString(env.server_cert.cert_pem));
        settings.private_key = QSslKey(QByteArray::fromStdString(env.server_cert.key_pem), QSsl::Ec);
        settings.fetch_timeout_s = 5;
        return settings;
    }

    void service_fixture::SetUp()
    {
        core_fixture::SetUp();
        service_ = std::make_unique<messenger_service::service>(messenger_service::fixture::demo(), tls_settings());
        const quint16 port = service_->start();
        ASSERT_NE(port, 0) << service_->error().toStdString();
        set_service_host("localhost:" + std::to_string(port));
    }

    void service_fixture::TearDown()
    {
        service_.reset();
        core_fixture::TearDown();
    }

    QString service_fixture::host() const
    {
        return QStringLiteral("localhost:%1").arg(service_->port());
    }

    signed_in_account sign_in(const QString& login, const QString& password)
    {
        signed_in_account account;
        account.params.dev_id = QStringLiteral("ao1mAegmj4_7xQOy");
        account.params.locale = QStringLiteral("en");

        core::wim::client_login login_request(account.params, login, password, core::wim::token_type::longterm);
        EXPECT_EQ(login_request.execute(), 0);
        account.params.a_token = login_request.get_a_token();
        account.params.time_offset = login_request.get_time_offset();

        core::wim::start_session start(account.params, QStringLiteral("device-1"), QStringLiteral("en"), QStringLiteral("normalLogin"));
        EXPECT_EQ(start.execute(), 0);
        account.params.aimsid = start.get_aimsid();
        account.params.aimid = start.get_aimid();
        account.fetch_url = start.get_fetch_url();
        return account;
    }
}
