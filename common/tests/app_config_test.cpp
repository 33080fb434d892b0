#include "common/app_config/app_config.h"
#include "common/files/file_utils.h"
#include "common/tests/log_test_support.h"
#include "common/tests/save_loop_support.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using test::ScopedGlobalAppender;

namespace
{
class AppConfigTest : public testing::Test
{
protected:
    QString iniPath() const { return m_dir.filePath(QStringLiteral("app.ini")); }

    void writeIni(const QByteArray& text)
    {
        QFile file(iniPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    QTemporaryDir m_dir;
    ScopedGlobalAppender m_log;
};
} // namespace

TEST_F(AppConfigTest, FirstStartCreatesAnEmptyFileAndServesDefaults)
{
    AppConfig config;
    config.init(m_dir.path());
    ASSERT_TRUE(QFile::exists(iniPath()));
    EXPECT_EQ(QFile(iniPath()).size(), 0);
    EXPECT_TRUE(config.isInitialized());

    EXPECT_TRUE(config.isAutoUpdatesEnabled());
    EXPECT_EQ(config.autoUpdatesIntervalSecs(), 86400);
    EXPECT_EQ(config.requestsConnectTimeoutSecs(), 5);
    EXPECT_EQ(config.requestsExecuteTimeoutSecs(), 8);
    EXPECT_TRUE(config.isGostProxyEnabled());
    EXPECT_TRUE(config.sendStatsWhenLoggedOut());
    EXPECT_FALSE(config.showMessageIds());
    EXPECT_TRUE(config.gostProxyDebugHostsRegex().isEmpty());
    EXPECT_TRUE(config.webviewCustomChromiumFlags().isEmpty());
    EXPECT_EQ(AppConfig::defaultValues().size(), 26);
    EXPECT_EQ(AppConfig::defaultValues().value(QStringLiteral("webview/custom_chromium_flags")).typeId(),
              QMetaType::QString);
}

TEST_F(AppConfigTest, FileValuesAreConvertedByTheirKeysType)
{
    const struct
    {
        const char* ini;
        bool autoUpdates;
        int connectTimeout;
    } cases[] = {
        {"[dev]\nautoupdates=false\n", false, 5},
        {"[dev]\nautoupdates=no\n", true, 5},
        {"[dev]\nautoupdates=0\n", false, 5},
        {"[dev]\nAutoUpdates=false\nrequests_connect_timeout_secs=abc\n", true, 0},
        {"[dev]\nrequests_connect_timeout_secs=12\n", true, 12},
        {"this is = not [ini\n\x01\x02=\n[dev\nautoupdates\n", true, 5},
    };
    for (const auto& c : cases)
    {
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("app.ini")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.ini);
        file.close();

        AppConfig config;
        config.init(dir.path());
        EXPECT_EQ(config.isAutoUpdatesEnabled(), c.autoUpdates) << c.ini;
        EXPECT_EQ(config.requestsConnectTimeoutSecs(), c.connectTimeout) << c.ini;
    }
}

TEST_F(AppConfigTest, SetValueWritesTheFileAndAnnouncesChangesOnce)
{
    writeIni("[custom]\nkept=yes\n");
    AppConfig config;
    config.init(m_dir.path());
    QSignalSpy changes(&config, &AppConfig::valueChanged);

    EXPECT_TRUE(config.setValue(QStringLiteral("dev/autoupdates"), false));
    EXPECT_FALSE(config.isAutoUpdatesEnabled());
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes[0][0].toString(), u"dev/autoupdates");
    EXPECT_EQ(changes[0][1], QVariant(false));

    const auto onDisk = Utils::readIniFile(iniPath());
    EXPECT_EQ(onDisk.value(QStringLiteral("dev/autoupdates")).toString(), u"false");
    EXPECT_EQ(onDisk.value(QStringLiteral("custom/kept")).toString(), u"yes");

    EXPECT_FALSE(config.setValue(QStringLiteral("dev/autoupdates"), false));
    EXPECT_EQ(changes.size(), 1);

    const QByteArray before = Utils::readFile(iniPath());
    EXPECT_FALSE(config.setValue(QStringLiteral("dev/no_such_key"), true));
    EXPECT_EQ(m_log->messages().last(), u"unknown key \"dev/no_such_key\"");
    EXPECT_EQ(Utils::readFile(iniPath()), before);

    EXPECT_TRUE(config.setValue(QStringLiteral("webview/custom_chromium_flags"), QStringLiteral("--x --y")));
    EXPECT_EQ(config.webviewCustomChromiumFlags(), "--x --y");

    AppConfig restarted;
    restarted.init(m_dir.path());
    EXPECT_FALSE(restarted.isAutoUpdatesEnabled());
    EXPECT_EQ(restarted.webviewCustomChromiumFlags(), "--x --y");
}

TEST_F(AppConfigTest, UseBeforeInitIsRefusedAndInitHappensOnce)
{
    AppConfig config;
    EXPECT_FALSE(config.isAutoUpdatesEnabled());
    EXPECT_EQ(config.requestsConnectTimeoutSecs(), 0);
    EXPECT_EQ(m_log->messages().last(), u"failed to read key \"dev/requests_connect_timeout_secs\": not initialized");
    EXPECT_FALSE(config.setValue(QStringLiteral("dev/autoupdates"), false));
    EXPECT_EQ(m_log->messages().last(), u"failed to set key \"dev/autoupdates\": not initialized");

    config.init(m_dir.path());
    QTemporaryDir other;
    config.init(other.path());
    EXPECT_EQ(m_log->messages().last(), u"initialized already");
    EXPECT_FALSE(QFile::exists(other.filePath(QStringLiteral("app.ini"))));
    EXPECT_TRUE(config.setValue(QStringLiteral("dev/show_message_ids"), true));
    EXPECT_TRUE(Utils::readIniFile(iniPath()).contains(QStringLiteral("dev/show_message_ids")));
}

TEST_F(AppConfigTest, UnwritableFolderKeepsValuesInMemory)
{
    AppConfig config;
    config.init(m_dir.filePath(QStringLiteral("missing")));
    EXPECT_TRUE(m_log->messages().last().startsWith(u"failed to create config file \""));
    EXPECT_TRUE(config.isAutoUpdatesEnabled());
    EXPECT_TRUE(config.setValue(QStringLiteral("dev/autoupdates"), false));
    EXPECT_FALSE(config.isAutoUpdatesEnabled());
}

TEST_F(AppConfigTest, KilledWriterLeavesOldOrNewFile)
{
    // Many entries of other programs make each save long enough to be interrupted.
    {
        QSettings seed(iniPath(), QSettings::IniFormat);
        for (int i = 0; i < 3000; ++i)
            seed.setValue(QStringLiteral("other/entry_%1").arg(i), QStringLiteral("value %1 of another program").arg(i));
    }

    for (int round = 0; round < 10; ++round)
    {
        ASSERT_TRUE(test::killDuringSaves({QStringLiteral("app.ini"), m_dir.path()}, 2 + round % 3));

        const auto onDisk = Utils::readIniFile(iniPath());
        EXPECT_EQ(onDisk.size(), 3001) << "round " << round;
        EXPECT_EQ(onDisk.value(QStringLiteral("other/entry_2999")).toString(), u"value 2999 of another program");
        const QString flag = onDisk.value(QStringLiteral("dev/show_message_ids")).toString();
        EXPECT_TRUE(flag == u"true" || flag == u"false") << "round " << round;

        AppConfig config;
        config.init(m_dir.path());
        EXPECT_EQ(config.showMessageIds(), flag == u"true");
    }
}

TEST(ServiceHostsTest, HostsComeFromTheProductConfiguration)
{
    EXPECT_EQ(Utils::getKappelHost(), u"api.tessary.example");
    EXPECT_EQ(Utils::getUpdateServerHost(), u"builds.tessary.example");
    EXPECT_FALSE(Utils::getAnalyticsTrackerHost().isEmpty());
}

TEST_F(AppConfigTest, EmptyLockOfAKilledWriterDoesNotBlockChanges)
{
    QFile lock(iniPath() + QStringLiteral(".lock"));
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.close();

    AppConfig config;
    config.init(m_dir.path());
    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(config.setValue(QStringLiteral("dev/ui_testing"), true));
    EXPECT_LT(timer.elapsed(), 10000);
    EXPECT_EQ(Utils::readIniFile(iniPath()).value(QStringLiteral("dev/ui_testing")).toString(), u"true");
}
