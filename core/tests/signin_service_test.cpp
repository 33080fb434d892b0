// Signing in and out from the GUI's messages against the local messenger service: a password
// sign-in that completes the login, a wrong password, logout, and the sign-in that first looks up
// the organisation's host configuration from the login and asks for the user agreement.

#include <QFile>

#include "core/collection.h"
#include "core/core_dispatcher.h"
#include "core/hosts/external_url_config.h"
#include "core/im_container.h"
#include "core/tests/im_test_support.h"
#include "core/tests/wim_request_support.h"
#include "core/tools/storage_key.h"

using core::coll_helper;
using im_testing::on_core;

namespace
{
    class signin_service_test : public wim_testing::service_fixture
    {
    protected:
        void SetUp() override
        {
            service_fixture::SetUp();
            core::tools::set_master_key("sign-in test key");
        }

        void send(std::string_view name, int64_t seq, const std::function<void(coll_helper&)>& fill)
        {
            coll_helper coll(new core::collection(), true);
            fill(coll);
            connector_->receive_message(name, seq, coll.get());
        }

        coll_helper message(std::string_view name)
        {
            EXPECT_TRUE(gui_.wait_for(name)) << name;
            return coll_helper(gui_.find(name).collection, false);
        }

        void sign_in(int64_t seq, const char* login, const char* password)
        {
            send("login_by_password", seq, [&](coll_helper& c) {
                c.set_value_as_string("login", std::string_view(login));
                c.set_value_as_string("password", std::string_view(password));
                c.set_value_as_bool("save_auth_data", true);
            });
        }
    };
}

TEST_F(signin_service_test, password_sign_in_completes_the_login_and_logout_ends_it)
{
    gui_.clear();
    sign_in(7, "alice", "alice-demo");
    EXPECT_TRUE(message("login_result").get_value_as_bool("result"));
    EXPECT_EQ(gui_.find("login_result").seq, 7);
    ASSERT_TRUE(gui_.wait_for("login/complete"));
    EXPECT_TRUE(on_core([] { return core::g_core->is_login_completed(); }));
    ASSERT_TRUE(core::testing::wait_until([&] { return service_->sessions(QStringLiteral("alice@tessary.test")).size() == 1; }));

    gui_.clear();
    send("logout", 8, [](coll_helper& c) {
        c.set_value_as_bool("clear", false);
        c.set_value_as_string("reason", std::string_view("user"));
    });
    ASSERT_TRUE(gui_.wait_for("session_finished"));
    const auto names = gui_.names();
    const auto position = [&names](const char* name) { return std::find(names.begin(), names.end(), name) - names.begin(); };
    EXPECT_LT(position("need_login"), position("logout/complete"));
    EXPECT_LT(position("logout/complete"), position("session_finished"));
    EXPECT_TRUE(logs_.contains(QStringLiteral("logout: user")));
    EXPECT_EQ(on_core([] { return core::g_core->get_im_container()->get_im(); }), nullptr);
}

TEST_F(signin_service_test, a_wrong_password_is_refused)
{
    gui_.clear();
    sign_in(3, "alice", "wrong");
    const auto result = message("login_result");
    EXPECT_EQ(gui_.find("login_result").seq, 3);
    EXPECT_FALSE(result.get_value_as_bool("result"));
    EXPECT_EQ(result.get_value_as_int("error"), 1);
    EXPECT_TRUE(gui_.find("login/complete").name.empty());
}

TEST_F(signin_service_test, the_host_configuration_is_looked_up_from_the_login)
{
    // Hosts come only from the downloaded configuration from now on.
    wim_testing::clear_service_hosts();
    transport_testing::set_product_overrides({ { { config::features::external_user_agreement, true } }, {} });

    const std::string login = "alice@tessary.test#" + host().toStdString();
    const auto request = [&](int64_t seq, bool accepted) {
        send("login_by_password", seq, [&](coll_helper& c) {
            c.set_value_as_string("login", login);
            c.set_value_as_string("password", std::string_view("alice-demo"));
            c.set_value_as_int("token_type", 1);
            c.set_value_as_bool("user_agreement_accepted", accepted);
        });
    };

    gui_.clear();
    request(4, false);
    ASSERT_TRUE(gui_.wait_for("need_external_user_agreement"));
    EXPECT_TRUE(logs_.contains(QStringLiteral("pellum-config candidate hosts: %1, u.%1").arg(host())));
    // The candidate named after "#" was loaded; its hosts lead to the service.
    const QString url = QStringLiteral("https://%1/pellum-config.json?domain=tessary.test&email=alice%40tessary.test").arg(host());
    EXPECT_EQ(on_core([] { return core::g_core->get_external_config_url(); }), url);
    EXPECT_TRUE(core::tools::get_host_url(int32_t(config::hosts::host_id::main_api)).endsWith(QStringLiteral(":%1").arg(service_->port())));
    EXPECT_TRUE(gui_.find("login_result").name.empty()) << "no sign-in before the agreement";

    // Accepted: the same request signs in with the login cut before "#".
    gui_.clear();
    request(5, true);
    ASSERT_TRUE(gui_.wait_for("login_result"));
    EXPECT_EQ(gui_.find("login_result").seq, 5);
    EXPECT_TRUE(gui_.find("need_external_user_agreement").name.empty());
    EXPECT_EQ(on_core([] { return core::g_core->get_im_container()->get_im()->get_login_id().id; }), -1);
    transport_testing::clear_product_overrides();
}
