// The network encryption mode drives the local GOST proxy: start-up starts it, a mode with
// other hosts or a forced switch restarts it, the same mode leaves it alone, and the GUI and the
// transport learn its state. The proxy is the stand-in program that speaks the proxy's protocol.

#include <gtest/gtest.h>

#include <algorithm>
#include <future>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSslConfiguration>

#include "common/app_config/app_config.h"
#include "core/collection.h"
#include "core/collection_helper.h"
#include "core/core_dispatcher.h"
#include "services_test_support.h"

using core::coll_helper;
using namespace core::testing;

namespace
{
    class encryption_mode : public product_folders_test
    {
    protected:
        void SetUp() override
        {
            product_folders_test::SetUp();
            QDir().mkpath(data_path() + QStringLiteral("/ulogostproxy"));
            record_ = data_path() + QStringLiteral("/gost-record.txt");
            qputenv("TESSARY_FAKE_GOST_RECORD", record_.toLocal8Bit());
            GetAppConfig().setValue(QStringLiteral("network/ulogostproxy_enabled"), true);
        }

        void TearDown() override
        {
            qunsetenv("TESSARY_FAKE_GOST_HOLD_FILE");
            GetAppConfig().setValue(QStringLiteral("network/ulogostproxy_enabled"), false);
        }

        QStringList recorded() const
        {
            QFile f(record_);
            f.open(QIODevice::ReadOnly);
            return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        }

        // Program starts so far.
        int starts() const
        {
            return int(recorded().filter(QRegularExpression(QStringLiteral("^pid "))).size());
        }

        static QJsonObject config(const received_message& message)
        {
            return QJsonDocument::fromJson(coll_helper(message.collection, false).get_value_as_qstring("config").toUtf8()).object();
        }

        QString record_;
    };

    // Switches the mode on "core main" and returns once the mode's proxy state is in force.
    void switch_mode(int32_t mode, bool force)
    {
        std::promise<void> applied;
        on_core([&] { core::g_core->set_encryption_mode(mode, force, [&applied] { applied.set_value(); }); });
        ASSERT_EQ(applied.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
    }

    // The core linked as the GUI links it, with the stand-in proxy program.
    struct gost_core
    {
        gost_core()
        {
            core::get_core_instance(&instance);
            connector = instance->get_core_connector();
            core::g_core->set_im_factory(engine_factory<recording_engine>(std::make_shared<std::vector<std::string>>()));
            core::g_core->set_gost_proxy_program(QStringLiteral(TESSARY_BIN_DIR "/tessary-fake-gost-proxy"));
            connector->link(&gui, common::core_gui_settings{ 24, QStringLiteral("os"), QStringLiteral("en-us") });
            EXPECT_TRUE(gui.wait_for("core/logins"));
        }
        ~gost_core()
        {
            connector->unlink();
            connector->release();
            instance->release();
        }

        core::icore_interface* instance = nullptr;
        core::iconnector* connector = nullptr;
        recording_connector gui;
    };
}

TEST_F(encryption_mode, the_mode_starts_and_restarts_the_gost_proxy)
{
    log_capture logs;
    gost_core core;
    auto& gui = core.gui;

    // Start-up applies the held mode, 2 ("mixed"), whose host list is empty without a remote value.
    ASSERT_TRUE(gui.wait_for("ulogostproxy/config_changed"));
    auto state = config(gui.find("ulogostproxy/config_changed"));
    EXPECT_TRUE(state.value(QStringLiteral("isRunning")).toBool());
    EXPECT_EQ(state.value(QStringLiteral("port")).toInt(), 43210);
    EXPECT_TRUE(state.value(QStringLiteral("gostHostsRegex")).toArray().isEmpty());
    EXPECT_TRUE(logs.contains(QStringLiteral("network encryption mode: mixed")));
    EXPECT_EQ(starts(), 1);
    const auto transport = on_core([] { return core::g_core->get_gost_proxy_state(); });
    EXPECT_TRUE(transport.running);
    ASSERT_FALSE(transport.root_certificate.isNull());
    EXPECT_TRUE(QSslConfiguration::defaultConfiguration().caCertificates().contains(transport.root_certificate));

    // The same mode, not forced: the running proxy is left alone.
    gui.clear();
    switch_mode(2, false);
    EXPECT_TRUE(gui.find("ulogostproxy/config_changed").name.empty());
    EXPECT_EQ(starts(), 1);

    // GOST for every host: a restart with the one pattern ".*".
    switch_mode(0, false);
    ASSERT_FALSE(gui.find("ulogostproxy/config_changed").name.empty());
    EXPECT_EQ(config(gui.find("ulogostproxy/config_changed")).value(QStringLiteral("gostHostsRegex")).toArray(), QJsonArray{ QStringLiteral(".*") });
    EXPECT_EQ(on_core([] { return core::g_core->get_gost_proxy_state().hosts; }), QStringList{ QStringLiteral(".*") });
    EXPECT_TRUE(logs.contains(QStringLiteral("network encryption mode: GOST ciphers")));
    EXPECT_EQ(starts(), 2);

    // Forced, the same mode restarts it all the same.
    gui.clear();
    switch_mode(0, true);
    EXPECT_FALSE(gui.find("ulogostproxy/config_changed").name.empty());
    EXPECT_EQ(starts(), 3);

    // Standard ciphers: no host goes through the proxy.
    switch_mode(1, false);
    EXPECT_TRUE(on_core([] { return core::g_core->get_gost_proxy_state().hosts; }).isEmpty());
    EXPECT_TRUE(logs.contains(QStringLiteral("network encryption mode: standard ciphers")));
    EXPECT_EQ(starts(), 4);
}

TEST_F(encryption_mode, a_gost_sign_in_switches_to_gost_ciphers)
{
    gost_core core;
    auto& gui = core.gui;
    ASSERT_TRUE(gui.wait_for("ulogostproxy/config_changed"));

    // The sign-in that looks up the host configuration sets the mode before it loads anything.
    coll_helper request(new core::collection(), true);
    request.set_value_as_string("login", std::string_view("ann@corp.invalid#cfg.invalid"));
    request.set_value_as_int("token_type", 1);
    request.set_value_as_bool("auth_via_gost", true);
    core.connector->receive_message("login_by_password", 1, request.get());
    EXPECT_EQ(on_core([] { return core::g_core->get_encryption_mode(); }), 0);
    ASSERT_TRUE(gui.wait_for("external_url_config/error"));
    // The lookup ran after the restart had put the proxy's state in force.
    EXPECT_EQ(on_core([] { return core::g_core->get_gost_proxy_state().hosts; }), QStringList{ QStringLiteral(".*") });
    const auto names = gui.names();
    const auto restarted = std::find(names.rbegin(), names.rend(), "ulogostproxy/config_changed");
    const auto lookup = std::find(names.rbegin(), names.rend(), "external_url_config/error");
    EXPECT_GT(restarted, lookup); // reversed: the restart's state was posted before the lookup's error
}

TEST_F(encryption_mode, the_gui_gets_its_logins_while_the_proxy_program_has_not_answered)
{
    // The program holds its answer to "start" (as while it makes its root key) until the test
    // lets it go: meanwhile "core main" goes on with the start-up and serves the GUI.
    const QString hold = data_path() + QStringLiteral("/gost-answer");
    qputenv("TESSARY_FAKE_GOST_HOLD_FILE", hold.toLocal8Bit());
    gost_core core;
    auto& gui = core.gui;
    ASSERT_FALSE(gui.find("core/logins").name.empty());
    ASSERT_TRUE(wait_until([&] { return starts() == 1; }));
    EXPECT_FALSE(recorded().contains(QStringLiteral("answered")));
    EXPECT_FALSE(on_core([] { return core::g_core->get_gost_proxy_state().running; }));
    EXPECT_TRUE(gui.find("ulogostproxy/config_changed").name.empty());

    // A switch while the start waits is applied after its result, in order.
    on_core([] { core::g_core->set_encryption_mode(0, false); });

    write_file(hold);
    ASSERT_TRUE(wait_until([&] { return gui.find_all("ulogostproxy/config_changed").size() == 2; }));
    const auto names = gui.names();
    const auto logins = std::find(names.begin(), names.end(), "core/logins");
    const auto state = std::find(names.begin(), names.end(), "ulogostproxy/config_changed");
    EXPECT_LT(logins, state); // the proxy state comes after the logins
    const auto changes = gui.find_all("ulogostproxy/config_changed");
    EXPECT_TRUE(config(changes[0]).value(QStringLiteral("isRunning")).toBool());
    EXPECT_TRUE(config(changes[0]).value(QStringLiteral("gostHostsRegex")).toArray().isEmpty());
    EXPECT_EQ(config(changes[1]).value(QStringLiteral("gostHostsRegex")).toArray(), QJsonArray{ QStringLiteral(".*") });
    EXPECT_EQ(on_core([] { return core::g_core->get_gost_proxy_state().hosts; }), QStringList{ QStringLiteral(".*") });
    EXPECT_EQ(starts(), 2);
}
