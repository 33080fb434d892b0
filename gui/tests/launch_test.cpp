#include "gui/utils/command_line_parser.h"
#include "gui/utils/launch/launch.h"
#include "gui/utils/launch/url_masking.h"

#include "gui/tests/log_capture.h"

#include "common/app_config/app_config.h"

#include <gtest/gtest.h>

#include <QtCore/QTemporaryDir>

TEST(CommandLine, OptionsStartupAndUrlCommands)
{
    struct Case
    {
        QStringList arguments;
        QString url;
        bool startup;
        bool develop;
        bool version;
    };
    const QString program = QStringLiteral("/opt/tessary/tessary");
    const Case cases[] = {
        {{program, QStringLiteral("-urlcommand"), QStringLiteral("pellum-messenger://chat")}, QStringLiteral("pellum-messenger://chat"), false, false, false},
        {{program, QStringLiteral("--urlcommand"), QStringLiteral("/startup")}, QString(), true, false, false},
        {{program, QStringLiteral("-urlcommand"), QStringLiteral("-develop")}, QString(), false, true, false},
        {{program, QStringLiteral("--open"), QStringLiteral("/tmp/a b.eml")}, QStringLiteral("pellum-messenger://miniapp/vuzi/eml?file=%2Ftmp%2Fa%20b.eml"), false, false, false},
        {{program, QStringLiteral("-urlcommand"), QStringLiteral("u"), QStringLiteral("-open"), QStringLiteral("/x.eml")}, QStringLiteral("u"), false, false, false},
        {{program, QStringLiteral("--send-via-email"), QStringLiteral("/tmp/a.txt"), QStringLiteral("/tmp/b.txt")},
         QStringLiteral("mailto:?attach=file:///tmp/a.txt&attach=file:///tmp/b.txt"), false, false, false},
        {{program, QStringLiteral("-version")}, QString(), false, false, true},
        {{program, QStringLiteral("--unknown")}, QString(), false, false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        const Utils::CommandLineParser parser(c.arguments);
        EXPECT_EQ(parser.getUrlCommand(), c.url);
        EXPECT_EQ(parser.isStartup(), c.startup);
        EXPECT_EQ(parser.isDevelop(), c.develop);
        EXPECT_EQ(parser.isVersion(), c.version);
        EXPECT_EQ(parser.getExecutable(), program);
    }
}

TEST(Launch, WebEngineFlagsFollowTheGpuMode)
{
    EXPECT_EQ(launch::chromiumFlagsForGpuMode(0), QByteArray());
    EXPECT_EQ(launch::chromiumFlagsForGpuMode(1), QByteArray("--disable-gpu"));
    EXPECT_EQ(launch::chromiumFlagsForGpuMode(3), QByteArray("--use-angle=d3d11 --ignore-gpu-blocklist"));
    EXPECT_EQ(launch::chromiumFlagsForGpuMode(9), QByteArray());

    QTemporaryDir dir;
    GetAppConfig().init(dir.path());

    // Mode 0 and no Direct3D here: the custom flags and "--disable-gpu", with the warning.
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--F");
    LogCapture log;
    launch::setupEnvironment();
    EXPECT_EQ(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"), QByteArray("--F  --disable-gpu"));
    EXPECT_TRUE(log.contains(QStringLiteral("GPU acceleration for QtWebEngine is disabled: failed to initialize RHI for D3D12 or D3D11")));
    EXPECT_EQ(qgetenv("QT_BEARER_POLL_TIMEOUT"), QByteArray("-1"));
    EXPECT_EQ(qgetenv("QT_ENABLE_HIGHDPI_SCALING"), QByteArray("0"));
    EXPECT_EQ(qgetenv("QML_DISABLE_DISK_CACHE"), QByteArray("1"));

    // Mode 1: the flags found at start, a space and "--disable-gpu".
    GetAppConfig().setValue(QStringLiteral("webview/gpu_acceleration_mode"), 1);
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--F");
    launch::setupEnvironment();
    EXPECT_EQ(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"), QByteArray("--F --disable-gpu"));
}

TEST(UrlMasking, SchemeAndHostStayTheRestIsHidden)
{
    struct Case
    {
        QString url;
        QString shown;
    };
    const Case cases[] = {
        {QStringLiteral("pellum-messenger://chat/?id=42&token=abc"), QStringLiteral("pellum-messenger://chat*****************")},
        {QStringLiteral("pellum-messenger://chat"), QStringLiteral("pellum-messenger://chat")},
        {QStringLiteral("https://user:pw@host.example:8443/a b"), QStringLiteral("https://********host.example:8443** *")},
        {QStringLiteral("mailto:?attach=file:///tmp/a.txt"), QStringLiteral("mailto:*************************")},
        {QStringLiteral("no scheme/token"), QStringLiteral("** ************")},
        {QStringLiteral("://x"), QStringLiteral("****")},
        {QString(), QString()},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.url.toStdString());
        EXPECT_EQ(Utils::maskedUrl(c.url).toStdString(), c.shown.toStdString());
    }

    const QStringList arguments{QStringLiteral("/opt/tessary/tessary"), QStringLiteral("-urlcommand"), QStringLiteral("x?token=1"),
                                QStringLiteral("--urlcommand=pellum-messenger://a/b"), QStringLiteral("pellum-messenger://h/s"),
                                QStringLiteral("-open"), QStringLiteral("/tmp/x.eml")};
    EXPECT_EQ(Utils::maskedArguments(arguments), (QStringList{QStringLiteral("/opt/tessary/tessary"), QStringLiteral("-urlcommand"),
                                                              QStringLiteral("*********"), QStringLiteral("--urlcommand=pellum-messenger://a**"),
                                                              QStringLiteral("pellum-messenger://h**"), QStringLiteral("-open"),
                                                              QStringLiteral("/tmp/x.eml")}));
}
