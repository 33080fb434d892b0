#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "common/app_config/app_config.h"
#include "core/collection_helper.h"
#include "core/core_settings.h"
#include "core/gui_settings.h"
#include "core/im_login.h"
#include "core/wim/im.h"
#include "services_test_support.h"

using core::coll_helper;
using namespace core::testing;

namespace
{
    // A session engine that is signed in and writes down what the dispatcher hands it.
    class handover_im : public signed_in_engine
    {
    public:
        using signed_in_engine::signed_in_engine;

        void post_voip_msg_to_server(const voip_manager::VoipProtoMsg& m) override
        {
            record("voip " + std::to_string(m.msg_type) + ' ' + m.payload + ' ' + m.request_id);
        }
        void post_voip_alloc_to_server(const QString& data) override { record("alloc " + data.toStdString()); }
        void send_callmon_message(const std::string& text) override { record("callmon " + text); }
        void update_outgoing_msg_count(const QString& contact, int32_t count) override
        {
            record("count " + contact.toStdString() + ' ' + std::to_string(count));
        }
        QString get_contact_text(const QString& contact) const override { return QStringLiteral("text of ") + contact; }
        void end_session(end_session_completion completion) override
        {
            record("end_session");
            completion();
        }
        void erase_auth_data() override { record("erase_auth_data"); }
    };

    core::im_container::im_factory handover_factory(core::testing::recording_engine::calls calls)
    {
        return core::testing::engine_factory<handover_im>(std::move(calls));
    }

    void set_stats_when_logged_out(bool on) { GetAppConfig().setValue(QStringLiteral("stats/send_when_logged_out"), on); }

    QJsonArray kelvo_events()
    {
        QFile file(data_path() + QStringLiteral("/stats/kelvo"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QJsonArray events;
        for (const auto& pack : QJsonDocument::fromJson(file.readAll()).array())
            for (const auto& event : pack.toObject().value(QStringLiteral("events")).toArray())
                events.push_back(event);
        return events;
    }

    QJsonObject find_event(const QJsonArray& events, const QString& name)
    {
        for (const auto& event : events)
            if (event.toObject().value(QStringLiteral("customEventName")).toString() == name)
                return event.toObject();
        return {};
    }

    class ServicesDispatcher : public core::testing::product_folders_test
    {
    protected:
        void SetUp() override
        {
            product_folders_test::SetUp();
            set_stats_when_logged_out(false);
        }
        void TearDown() override { set_stats_when_logged_out(false); }
    };
}

TEST_F(ServicesDispatcher, StartMessagesCarryTheSettingsValuesAndTheAccountState)
{
    service_core core;

    const coll_helper settings(core.gui.find("gui_settings").collection, false);
    ASSERT_NE(settings.get(), nullptr);
    EXPECT_EQ(settings.get_value_as_qstring("data_path"), data_path());
    EXPECT_FALSE(settings.get_value_as_string("os_version").empty());
    EXPECT_NE(settings.get_value_as_string("user_agent").find("%1"), std::string::npos);
    EXPECT_EQ(core::testing::settings_value(settings, "first_run"), std::string(1, '\1')) << "a first start writes first_run 1";

    // A first start without accounts: no login, not signed in, not locked.
    const coll_helper logins(core.gui.find("core/logins").collection, false);
    EXPECT_FALSE(logins.is_value_exist("login"));
    EXPECT_FALSE(logins.get_value_as_bool("has_valid_login", true));
    EXPECT_FALSE(logins.get_value_as_bool("locked", true));
    EXPECT_EQ(core::testing::settings_value(logins, "first_run"), std::string(1, '\1'));
}

TEST_F(ServicesDispatcher, CoreLoginsNamesTheSignedInAccount)
{
    auto calls = std::make_shared<std::vector<std::string>>();
    service_core core(handover_factory(calls));

    const coll_helper logins(core.gui.find("core/logins").collection, false);
    EXPECT_EQ(logins.get_value_as_string("login"), "user@example.org");
    EXPECT_TRUE(logins.get_value_as_bool("has_valid_login"));
}

TEST_F(ServicesDispatcher, HandOversReachTheCurrentSessionEngineInOrder)
{
    auto calls = std::make_shared<std::vector<std::string>>();
    service_core core(handover_factory(calls));

    core::g_core->post_voip_message({ 7, "a=b", "req-1" });
    const char alloc[] = "{\"alloc\":1}";
    core::g_core->post_voip_alloc(alloc, sizeof(alloc) - 1);
    core::g_core->send_callmon_message("quality");
    core::g_core->update_outgoing_msg_count(QStringLiteral("buddy@x"), 3);
    const auto text = on_core([] { return core::g_core->get_contact_text(QStringLiteral("buddy@x")); });

    EXPECT_EQ(*calls, (std::vector<std::string>{ "voip 7 a=b req-1", "alloc {\"alloc\":1}", "callmon quality", "count buddy@x 3" }));
    EXPECT_EQ(text, QStringLiteral("text of buddy@x"));
}

TEST_F(ServicesDispatcher, ForcedLogoutClearsLocalDataOnlyWhenAsked)
{
    struct case_row
    {
        bool clear_data;
        bool account_folders_left;
    };
    for (const auto& row : { case_row{ false, true }, case_row{ true, false } })
    {
        SCOPED_TRACE(row.clear_data);
        product_folders_test::SetUp();
        write_file(data_path() + QStringLiteral("/12345/dialogs/cache2"));
        write_file(data_path() + QStringLiteral("/a12345/file"));
        write_file(data_path() + QStringLiteral("/12345a/file"));
        write_file(settings_path() + QStringLiteral("/ims.stg"));
        write_file(settings_path() + QStringLiteral("/kappel.stg"));
        write_file(settings_path() + QStringLiteral("/old/folder/file"));

        auto calls = std::make_shared<std::vector<std::string>>();
        service_core core(handover_factory(calls));
        on_core([] {
            core::tools::binary_stream uin;
            uin.write(std::string_view("user@example.org"));
            core::g_core->get_gui_settings()->set_value(QStringLiteral("login_page_last_entered_uin"), uin);
        });

        core::g_core->forceLogout(true, row.clear_data, true, "tests", "statistics text", false);
        ASSERT_TRUE(core.gui.wait_for("session_finished"));
        on_core([] {});

        const coll_helper forced(core.gui.find("force_logout").collection, false);
        EXPECT_EQ(forced.get_value_as_bool("clear_data", !row.clear_data), row.clear_data);
        const coll_helper need_login(core.gui.find("need_login").collection, false);
        EXPECT_TRUE(need_login.get_value_as_bool("is_auth_error"));
        EXPECT_EQ(*calls, (std::vector<std::string>{ "end_session", "erase_auth_data" }));

        EXPECT_EQ(QFileInfo::exists(data_path() + QStringLiteral("/12345")), row.account_folders_left);
        EXPECT_TRUE(QFileInfo::exists(data_path() + QStringLiteral("/a12345")));
        EXPECT_TRUE(QFileInfo::exists(data_path() + QStringLiteral("/12345a")));
        EXPECT_EQ(QFileInfo::exists(settings_path() + QStringLiteral("/ims.stg")), row.account_folders_left);
        EXPECT_EQ(QFileInfo::exists(settings_path() + QStringLiteral("/old")), row.account_folders_left);
        EXPECT_TRUE(QFileInfo::exists(settings_path() + QStringLiteral("/core.stg")));

        const auto [keep_logged_in, uin_kept] = on_core([] {
            const auto settings = core::g_core->get_gui_settings();
            core::tools::binary_stream ignored;
            return std::make_pair(settings->get_bool(QStringLiteral("keep_logged_in"), true),
                                  settings->get_value(QStringLiteral("login_page_last_entered_uin"), ignored));
        });
        EXPECT_EQ(keep_logged_in, !row.clear_data);
        EXPECT_EQ(uin_kept, !row.clear_data);
    }
}

TEST_F(ServicesDispatcher, LogoutStatisticsWaitForTheStatisticsService)
{
    log_capture logs;
    {
        service_core core;
        EXPECT_TRUE(core.gui.wait_for("kelvosdk/stop")) << "statistics are off without an account and the local option";

        core::g_core->forceLogout(false, false, false, "silent_missing_superapp_token", "text", true);
        EXPECT_TRUE(logs.wait_for(QStringLiteral("logout event stats postponed")));

        set_stats_when_logged_out(true);
        on_core([] { core::g_core->resetStatsServices(); });
        EXPECT_TRUE(core.gui.wait_for("kelvosdk/start"));

        core::g_core->forceLogout(false, false, false, "second", "text", true);
        EXPECT_TRUE(logs.wait_for(QStringLiteral("logout event stats sent")));
    }

    // The statistics thread has written its packs when the core shut down.
    const auto events = kelvo_events();
    int logouts = 0;
    QStringList reasons;
    for (const auto& event : events)
    {
        const auto object = event.toObject();
        if (object.value(QStringLiteral("customEventName")).toString() == QStringLiteral("logout"))
        {
            ++logouts;
            reasons << object.value(QStringLiteral("customEventParams")).toObject().value(QStringLiteral("Reason")).toString();
        }
    }
    EXPECT_EQ(logouts, 2);
    EXPECT_EQ(reasons, (QStringList{ QStringLiteral("silent_missing_superapp_token"), QStringLiteral("second") }));
    const auto session = find_event(events, QStringLiteral("app_session_started"));
    ASSERT_FALSE(session.isEmpty());
    EXPECT_TRUE(session.value(QStringLiteral("customEventParams")).toObject().contains(QStringLiteral("Force_UloGostProxy")));
}

TEST_F(ServicesDispatcher, GettersOverTheCoreSettings)
{
    service_core core;

    struct url_row
    {
        std::string stored;
        QString expected;
    };
    const url_row rows[] = {
        { "config.example.org", QStringLiteral("https://config.example.org") },
        { "http://config.example.org/x", QStringLiteral("http://config.example.org/x") },
        { "", QStringLiteral("https://api.tessary.example") }, // the product's preset address
    };
    for (const auto& row : rows)
    {
        const auto url = on_core([&] {
            const auto settings = core::g_core->get_core_settings();
            settings->set_value(core::core_settings::id(core::core_settings_values::external_config_url), std::string_view(row.stored));
            return core::g_core->get_external_config_url();
        });
        EXPECT_EQ(url, row.expected) << row.stored;
    }

    const auto [short_state, full_state, device_id] = on_core([] {
        const auto settings = core::g_core->get_core_settings();
        const auto id = core::core_settings::id(core::core_settings_values::user_agreement_state);
        settings->set_value(id, std::string_view("\x02\x00", 2));
        const auto short_value = core::g_core->get_user_agreement_state();
        settings->set_value(id, int32_t(2));
        return std::make_tuple(short_value, core::g_core->get_user_agreement_state(), core::g_core->get_device_id());
    });
    EXPECT_EQ(short_state, 0u) << "a value shorter than four bytes reads as 0";
    EXPECT_EQ(full_state, 2u);
    EXPECT_GE(device_id.size(), 10u);

    core::im_login_list accounts(settings_path() + QStringLiteral("/ims.stg"));
    core::im_login_id first{ 0, QStringLiteral("first@example.org") };
    accounts.update(first);
    EXPECT_EQ(on_core([] { return core::g_core->get_first_account_login(); }), QStringLiteral("first@example.org"));
}
