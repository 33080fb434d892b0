#include "common/config/configuration.h"
#include "common/files/product_folders.h"
#include "common/tests/log_test_support.h"
#include "common/version/system_info.h"
#include "common/version/version_info.h"

#include <QDir>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QSysInfo>

#include <gtest/gtest.h>

using common::version_info;
using test::ScopedGlobalAppender;

TEST(VersionInfoTest, BuiltInVersionAndTextForms)
{
    const version_info v;
    EXPECT_EQ(v.to_string(), u"26.4.0.141205");
    EXPECT_EQ(v.get_display_string(), u"26.4.0(141205)");
    EXPECT_EQ(v.get_version_string(), u"26.4.0");
    EXPECT_EQ(v.get_short_string(), u"26.4");
    EXPECT_EQ(v.get_build_string(), u"141205");
    EXPECT_EQ(v, version_info(26, 4, 0, 141205));
    EXPECT_EQ(version_info(-1, 2, 3, 4).to_string(), u"-1.2.3.4");
    EXPECT_FALSE(version_info(-1, 2, 3, 4).is_valid());
}

TEST(VersionInfoTest, ParsingNeedsFourNonNegativeParts)
{
    const struct
    {
        const char* text;
        bool ok;
        const char* parsed;
    } cases[] = {
        {"26.4.0.141205", true, "26.4.0.141205"},
        {"1.2.3.4.5", true, "1.2.3.4"},
        {"1.2.3", false, "9.9.9.9"},
        {"1..3.4", false, "9.9.9.9"},
        {"1.-2.3.4", false, "9.9.9.9"},
        {"1.2.3.x", false, "9.9.9.9"},
        {"", false, "9.9.9.9"},
    };
    for (const auto& c : cases)
    {
        version_info v(9, 9, 9, 9);
        EXPECT_EQ(v.parse(QString::fromLatin1(c.text)), c.ok) << c.text;
        EXPECT_EQ(v.to_string(), QString::fromLatin1(c.parsed)) << c.text;
    }

    ScopedGlobalAppender log;
    const version_info failed(QStringLiteral("1.2.3"));
    EXPECT_EQ(failed, version_info(0, 0, 0, 0));
    EXPECT_TRUE(failed.is_valid());
    ASSERT_EQ(log->records().size(), 1);
    EXPECT_EQ(log->records()[0].level, Logger::Error);
    EXPECT_EQ(log->records()[0].message, u"load \"1.2.3\" failed");
}

TEST(VersionInfoTest, ComparisonIsNumeric)
{
    EXPECT_TRUE(version_info(QStringLiteral("26.9.9.9")) < version_info(QStringLiteral("26.10.0.0")));
    EXPECT_TRUE(version_info(QStringLiteral("26.4.0.141205")) < version_info(QStringLiteral("26.4.1.0")));
    EXPECT_TRUE(version_info(QStringLiteral("26.4.1.0")) >= version_info(QStringLiteral("26.4.0.141205")));
    EXPECT_TRUE(version_info(1, 2, 3, 4) >= version_info(1, 2, 3, 4));
    EXPECT_NE(version_info(1, 2, 3, 4), version_info(1, 2, 3, 5));
}

TEST(SystemInfoTest, MachineAndGuidTexts)
{
    const std::wstring guid = core::tools::new_guid_wstring();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}$"))
                    .match(QString::fromStdWString(guid))
                    .hasMatch());
    EXPECT_NE(guid, core::tools::new_guid_wstring());

    const std::string id = core::tools::get_machine_id();
    EXPECT_EQ(id, core::tools::get_machine_id());
    EXPECT_TRUE(QString::fromStdString(id).endsWith(QSysInfo::machineHostName()));
    EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(id.front())));

    EXPECT_FALSE(Utils::getOsName().isEmpty());
    EXPECT_EQ(Utils::getDevId(), config::get().string(config::values::dev_id_win));
    EXPECT_EQ(Utils::maxSearchResults(), 100);
}

TEST(ProductFoldersTest, FoldersFollowTheBaseDirectories)
{
    const QString home = QDir::homePath();
    const QString product = QStringLiteral("Ulo Tessary");
    EXPECT_EQ(Utils::getProductDataPath(), home + QStringLiteral("/.local/share/") + product);
    EXPECT_EQ(Utils::getReportsPath(), Utils::getProductDataPath() + QStringLiteral("/reports"));
    EXPECT_EQ(Utils::getExternalConfigPath(), Utils::getProductDataPath() + QStringLiteral("/pellum-config.json"));
    EXPECT_EQ(Utils::getSettingsPath(), home + QStringLiteral("/.config/") + product + QStringLiteral("/settings"));
    EXPECT_EQ(Utils::getLogsPath(), home + QStringLiteral("/.local/state/") + product + QStringLiteral("/logs"));

    EXPECT_EQ(Utils::getProxyIniPath(false), home + QStringLiteral("/.config/tessary/proxy.ini"));
    EXPECT_TRUE(Utils::getProxyIniPath(true).endsWith(u"/tessary/proxy.ini"));
    EXPECT_NE(Utils::getProxyIniPath(true), Utils::getProxyIniPath(false));

    EXPECT_EQ(Utils::getDesktopEntryName(), u"tessary.desktop");
    EXPECT_EQ(config::get_product_name_short(), u"tessary");
    EXPECT_EQ(config::get_app_name(), u"Ulo Tessary Windows");
}

TEST(ProductFoldersTest, FoldersFollowOverriddenProductPath)
{
    auto overrides = std::make_shared<config::external_configuration>();
    overrides->values = {{config::values::product_path, QStringLiteral("Other")}};
    config::set_external_configuration(overrides, false);
    const QString data = Utils::getProductDataPath();
    const QString logs = Utils::getLogsPath();
    config::reset_external_configuration();

    EXPECT_TRUE(data.endsWith(u"/Other"));
    EXPECT_TRUE(logs.endsWith(u"/Other/logs"));
}

TEST(ProductFoldersTest, ClientDescription)
{
    const QString os = Utils::getOsName().replace(QLatin1Char(' '), QLatin1Char('_'));
    const QString tail = QStringLiteral(" %1 26.4.0(141205) ").arg(config::get().string(config::values::dev_id_win));
    EXPECT_EQ(Utils::getClientDescription(QString()), QStringLiteral("UloCorvex Desktop #no_user_id#") + tail + os + QStringLiteral(" PC"));
    EXPECT_EQ(Utils::getClientDescription(QStringLiteral("a b")), QStringLiteral("UloCorvex Desktop a b") + tail + os + QStringLiteral(" PC"));
    // The core fills the user id in later, so a placeholder must survive.
    EXPECT_TRUE(Utils::getClientDescription(QStringLiteral("%1")).startsWith(u"UloCorvex Desktop %1 "));
    EXPECT_FALSE(os.contains(QLatin1Char(' ')));
}
