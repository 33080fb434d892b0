#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <QSslConfiguration>

#include "common/app_config/app_config.h"
#include "common/certificates/root_certificates.h"
#include "core/collection_helper.h"
#include "core/core_settings.h"
#include "core/gui_settings.h"
#include "core/wim/im.h"
#include "services_test_support.h"

using core::coll_helper;
using namespace core::testing;

namespace
{
    core::core_settings read_core_settings()
    {
        core::core_settings settings(QFileInfo(settings_path() + QStringLiteral("/core.stg")));
        EXPECT_TRUE(settings.load());
        return settings;
    }

    std::string core_text(const core::core_settings& settings, core::core_settings_values id)
    {
        return settings.get_value(core::core_settings::id(id), std::string());
    }

    void set_gui_value(const QString& name, std::string_view bytes)
    {
        on_core([&] {
            core::tools::binary_stream stream;
            stream.write(bytes);
            core::g_core->get_gui_settings()->set_value(name, stream);
        });
    }

    bool kelvo_has_event(const QString& name, const QString& session_type)
    {
        QFile file(data_path() + QStringLiteral("/stats/kelvo"));
        if (!file.open(QIODevice::ReadOnly))
            return false;
        for (const auto& pack : QJsonDocument::fromJson(file.readAll()).array())
        {
            for (const auto& item : pack.toObject().value(QStringLiteral("events")).toArray())
            {
                const auto event = item.toObject();
                if (event.value(QStringLiteral("customEventName")).toString() == name &&
                    event.value(QStringLiteral("customEventParams")).toObject().value(QStringLiteral("session_type")).toString() == session_type)
                    return true;
            }
        }
        return false;
    }

    class ServicesStartup : public core::testing::product_folders_test
    {
    protected:
        void SetUp() override
        {
            product_folders_test::SetUp();
            GetAppConfig().setValue(QStringLiteral("stats/send_when_logged_out"), false);
        }
        void TearDown() override { GetAppConfig().setValue(QStringLiteral("stats/send_when_logged_out"), false); }
    };
}

TEST_F(ServicesStartup, FirstAndSecondStartFromTheSettingsFiles)
{
    GetAppConfig().setValue(QStringLiteral("network/ulogostproxy_enabled"), false);
    log_capture logs;
    {
        service_core core({}, { 32, QStringLiteral("os"), QStringLiteral("de-de") });
        EXPECT_EQ(core.gui.names(), (std::vector<std::string>{ "themes/settings", "gui_settings", "proxy_change", "core/logins", "kelvosdk/stop" }));
        const coll_helper settings(core.gui.find("gui_settings").collection, false);
        EXPECT_EQ(core::testing::settings_value(settings, "first_run"), std::string(1, '\1'));
    }
    EXPECT_TRUE(logs.contains(QStringLiteral("ulogostproxy disabled in app settings")));
    GetAppConfig().setValue(QStringLiteral("network/ulogostproxy_enabled"), true);
    EXPECT_FALSE(logs.contains(QStringLiteral("app_launch")));

    const auto stored = read_core_settings();
    EXPECT_GE(core_text(stored, core::core_settings_values::device_id).size(), 10u);
    EXPECT_EQ(core_text(stored, core::core_settings_values::locale), "de-de");
    EXPECT_TRUE(QFileInfo::exists(settings_path() + QStringLiteral("/ui2.stg")));

    // A second start finds the file, and the locale and device id stay.
    service_core again({}, { 32, QStringLiteral("os"), QStringLiteral("fr-fr") });
    const coll_helper settings(again.gui.find("gui_settings").collection, false);
    EXPECT_EQ(core::testing::settings_value(settings, "first_run"), std::string(1, '\0'));
    again.unlink();
    const auto second = read_core_settings();
    EXPECT_EQ(core_text(second, core::core_settings_values::locale), "de-de");
    EXPECT_EQ(core_text(second, core::core_settings_values::device_id), core_text(stored, core::core_settings_values::device_id));
}

TEST_F(ServicesStartup, LinkingTrustsTheBuiltInRootsInQtsConnections)
{
    service_core core;
    const auto trusted = QSslConfiguration::defaultConfiguration().caCertificates();
    int builtin = 0;
    for (const auto& certificate : common::builtin_root_certificates())
    {
        if (certificate.isNull())
            continue;
        ++builtin;
        EXPECT_EQ(trusted.count(certificate), 1) << certificate.subjectDisplayName().toStdString();
    }
    EXPECT_GT(builtin, 0);
}

TEST_F(ServicesStartup, AShortDeviceIdIsReplaced)
{
    {
        core::core_settings settings(QFileInfo(settings_path() + QStringLiteral("/core.stg")));
        settings.set_value(core::core_settings::id(core::core_settings_values::device_id), std::string_view("123456789"));
        QDir().mkpath(settings_path());
        ASSERT_TRUE(settings.save());
    }
    service_core core;
    const auto device_id = on_core([] { return core::g_core->get_device_id(); });
    EXPECT_NE(device_id, "123456789");
    EXPECT_GE(device_id.size(), 10u);
}

TEST_F(ServicesStartup, UnlinkingClearsLocalDataOnlyWithoutKeepLoggedIn)
{
    struct case_row
    {
        const char* keep_logged_in; // nullptr: absent
        bool cleared;
    };
    for (const auto& row : { case_row{ nullptr, false }, case_row{ "\1", false }, case_row{ "\0", true } })
    {
        SCOPED_TRACE(row.keep_logged_in ? int(row.keep_logged_in[0]) : -1);
        write_file(data_path() + QStringLiteral("/0001/contacts/cache.cl"));
        write_file(data_path() + QStringLiteral("/stats/kelvo"), "[]");
        write_file(settings_path() + QStringLiteral("/ims.stg"));
        {
            service_core core;
            set_gui_value(QStringLiteral("login_page_last_entered_uin"), "user@example.org");
            if (row.keep_logged_in)
                set_gui_value(QStringLiteral("keep_logged_in"), std::string_view(row.keep_logged_in, 1));
        }
        EXPECT_EQ(QFileInfo::exists(data_path() + QStringLiteral("/0001")), !row.cleared);
        EXPECT_EQ(QFileInfo::exists(data_path() + QStringLiteral("/stats")), !row.cleared);
        EXPECT_EQ(QFileInfo::exists(settings_path() + QStringLiteral("/ims.stg")), !row.cleared);

        // The GUI settings were written before the clean-up, without the remembered login
        // when it went.
        service_core next;
        const coll_helper settings(next.gui.find("gui_settings").collection, false);
        EXPECT_EQ(core::testing::settings_value(settings, "login_page_last_entered_uin").empty(), row.cleared);
    }
}

TEST_F(ServicesStartup, LocalPasscodeIsCheckedAgainstItsSaltedHash)
{
    service_core core;
    const auto results = on_core([] {
        std::vector<bool> r;
        r.push_back(core::g_core->check_local_pin(""));
        r.push_back(core::g_core->check_local_pin("1234"));
        core::g_core->set_local_pin("1234");
        r.push_back(core::g_core->check_local_pin("1234"));
        r.push_back(core::g_core->check_local_pin("1235"));
        r.push_back(core::g_core->check_local_pin(""));
        return r;
    });
    EXPECT_EQ(results, (std::vector<bool>{ false, false, true, false, false }));

    core.unlink();
    const auto stored = read_core_settings();
    const auto salt = core_text(stored, core::core_settings_values::local_pin_salt);
    EXPECT_FALSE(salt.empty());
    EXPECT_EQ(salt.find_first_not_of("0123456789"), std::string::npos);
    EXPECT_EQ(core_text(stored, core::core_settings_values::local_pin_hash).size(), 64u);
}

TEST_F(ServicesStartup, StatisticsOnAtStartAddTheLaunchWithoutAccount)
{
    GetAppConfig().setValue(QStringLiteral("stats/send_when_logged_out"), true);
    {
        service_core core;
        EXPECT_TRUE(core.gui.wait_for("kelvosdk/start"));
    }
    EXPECT_TRUE(kelvo_has_event(QStringLiteral("app_launch"), QStringLiteral("noauth")));
}
