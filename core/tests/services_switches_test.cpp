#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include "core/collection_helper.h"
#include "core/core_settings.h"
#include "core/proxy/proxy_settings.h"
#include "core/wim/im.h"
#include "services_test_support.h"

using core::coll_helper;
using namespace core::testing;

namespace
{
    class switch_im : public core::testing::recording_engine
    {
    public:
        using recording_engine::recording_engine;

        void on_encryption_enabled_changed() override { record("encryption"); }
        void reset_reactions_context() override { record("reactions"); }
        void start_reaction_indicators() override { record("indicators on"); }
        void stop_reaction_indicators() override { record("indicators off"); }
    };

    class ServicesSwitches : public core::testing::product_folders_test
    {
    protected:
        core::im_container::im_factory factory() { return core::testing::engine_factory<switch_im>(calls); }

        core::testing::recording_engine::calls calls = std::make_shared<std::vector<std::string>>();
    };

    bool stored_flag(core::core_settings_values id)
    {
        return on_core([id] { return core::g_core->get_core_settings()->get_value(core::core_settings::id(id), false); });
    }
}

TEST_F(ServicesSwitches, LocalFileEncryptionChangesOnlyOnANewValue)
{
    service_core core(factory());
    log_capture logs;
    write_file(data_path() + QStringLiteral("/stats/kelvo"), "[]");

    on_core([] { core::g_core->set_encryption_enabled(false); });
    EXPECT_TRUE(QFileInfo::exists(data_path() + QStringLiteral("/stats"))) << "the held value changes nothing";
    EXPECT_TRUE(calls->empty());

    on_core([] { core::g_core->set_encryption_enabled(true); });
    EXPECT_FALSE(QFileInfo::exists(data_path() + QStringLiteral("/stats")));
    EXPECT_EQ(*calls, std::vector<std::string>{ "encryption" });
    EXPECT_TRUE(logs.contains(QStringLiteral("[set_encryption_enabled] encryption_enabled=1")));
    EXPECT_TRUE(stored_flag(core::core_settings_values::encryption_enabled));
    EXPECT_TRUE(on_core([] { return core::g_core->is_encryption_enabled(); }));

    // The next start reads the switch from "core.stg".
    core.unlink();
    service_core next(factory());
    EXPECT_TRUE(on_core([] { return core::g_core->is_encryption_enabled(); }));
}

TEST_F(ServicesSwitches, ReactionSwitchesNeedASessionEngine)
{
    service_core core(factory());
    log_capture logs;
    on_core([] {
        core::g_core->set_reactions_enabled(true);
        core::g_core->set_reactions_enabled(true);
        core::g_core->set_reaction_indicators_enabled(true);
        core::g_core->set_reaction_indicators_enabled(false);
    });
    EXPECT_EQ(*calls, (std::vector<std::string>{ "reactions", "indicators on", "indicators off" }));
    EXPECT_TRUE(stored_flag(core::core_settings_values::reactions_enabled));

    // Without a session engine the switch is refused and the held value stays.
    core::g_core->forceLogout(false, false, false, "tests", "", false);
    ASSERT_TRUE(core.gui.wait_for("session_finished"));
    on_core([] {
        core::g_core->set_reactions_enabled(false);
        core::g_core->set_reaction_indicators_enabled(true);
    });
    EXPECT_TRUE(logs.contains(QStringLiteral("reset reactions context failed")));
    EXPECT_TRUE(logs.contains(QStringLiteral("update reaction indicators failed")));
    EXPECT_TRUE(on_core([] { return core::g_core->is_reactions_enabled(); }));
    EXPECT_FALSE(on_core([] { return core::g_core->is_reaction_indicators_enabled(); }));
    EXPECT_TRUE(stored_flag(core::core_settings_values::reactions_enabled));
}

TEST_F(ServicesSwitches, UserAndAlternativeProxies)
{
    for (const char* name : { "http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY" })
        qunsetenv(name);
    service_core core(factory());
    log_capture logs;

    // Automatic mode: the alternative is the system's proxy.
    EXPECT_TRUE(on_core([] { return core::g_core->switch_to_alternative_proxy(); }));
    EXPECT_TRUE(logs.contains(QStringLiteral("switch to proxy: \"disabled\"")));

    core::proxy_settings user;
    user.use_proxy = true;
    user.proxy_type = 0;
    user.server = QStringLiteral("proxy.example.org");
    user.port = 3128;
    core.gui.clear();
    on_core([&] { core::g_core->set_user_proxy_settings(user); });
    ASSERT_TRUE(core.gui.wait_for("proxy_change"));
    const coll_helper change(core.gui.find("proxy_change").collection, false);
    EXPECT_EQ(change.get_value_as_string("settings_proxy_server"), "proxy.example.org");
    EXPECT_EQ(change.get_value_as_int("settings_proxy_port"), 3128);
    EXPECT_TRUE(logs.contains(QStringLiteral("switch to user proxy: \"proxy.example.org:3128")));

    // The user's own proxy leaves no alternative.
    core.gui.clear();
    EXPECT_FALSE(on_core([] { return core::g_core->switch_to_alternative_proxy(); }));
    EXPECT_TRUE(logs.contains(QStringLiteral("failed to switch proxy: failed to apply alternative settings")));
    on_core([] {});
    EXPECT_TRUE(core.gui.names().empty());

    // The choice is kept in "core.stg" for the next start.
    core.unlink();
    service_core next(factory());
    EXPECT_EQ(on_core([] { return core::g_core->get_proxy_settings().server; }), QStringLiteral("proxy.example.org"));
}
