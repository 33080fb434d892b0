#include "gui/utils/launch/logging_setup.h"

#include "gui/tests/log_capture.h"

#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QLoggingCategory>
#include <QtCore/QTemporaryDir>
#include <QtCore/QDir>
#include <QtCore/QRegularExpression>
#include <QtCore/QTimeZone>

Q_LOGGING_CATEGORY(lcLoggingSetupTest, "loggingSetupTest")

TEST(LoggingSetup, FirstStartWritesTheDefaultRulesAndInstallsThem)
{
    QTemporaryDir dir;
    const QString rules = dir.filePath(QStringLiteral("logging.ini"));
    LogCapture log;
    launch::applyLoggingRules(rules);
    QFile file(rules);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("*.debug=false\nqml=true\nqml.debug=false\nwebserver=true"));
    EXPECT_TRUE(log.contains(QStringLiteral("using logging filter rules: *.debug=false qml=true qml.debug=false webserver=true")));
    EXPECT_FALSE(lcLoggingSetupTest().isDebugEnabled());
    EXPECT_TRUE(lcLoggingSetupTest().isInfoEnabled());
}

TEST(LoggingSetup, ExistingRulesFileIsUsedAsItStands)
{
    QTemporaryDir dir;
    const QString rules = dir.filePath(QStringLiteral("logging.ini"));
    for (const QByteArray& content : {QByteArray("loggingSetupTest.info=false\n"), QByteArray()})
    {
        QFile file(rules);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        file.close();
        launch::applyLoggingRules(rules);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), content) << "an existing file is never rewritten";
        file.close();
        EXPECT_EQ(lcLoggingSetupTest().isInfoEnabled(), !content.contains("info=false"));
    }
}

TEST(LoggingSetup, UnreadableRulesFileKeepsTheDefaults)
{
    QTemporaryDir dir;
    // A folder in place of the file: it exists but cannot be read as one.
    const QString rules = dir.filePath(QStringLiteral("logging.ini"));
    ASSERT_TRUE(QDir().mkpath(rules));
    LogCapture log;
    launch::applyLoggingRules(rules);
    bool critical = false;
    for (const auto& message : log.messages())
        critical = critical || message.startsWith(QStringLiteral("failed to open \"%1\" for reading: ").arg(rules));
    EXPECT_TRUE(critical) << log.messages().join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(lcLoggingSetupTest().isDebugEnabled());
}

TEST(LoggingSetup, UtcOffsetText)
{
    const QDate date(2026, 3, 1);
    const QTime time(12, 0);
    EXPECT_EQ(launch::utcOffsetText(QDateTime(date, time, QTimeZone(3 * 3600))), QStringLiteral("+03:00"));
    EXPECT_EQ(launch::utcOffsetText(QDateTime(date, time, QTimeZone(0))), QStringLiteral("+00:00"));
    EXPECT_EQ(launch::utcOffsetText(QDateTime(date, time, QTimeZone(-5 * 3600))), QStringLiteral("-05:00"));
    EXPECT_EQ(launch::utcOffsetText(QDateTime(date, time, QTimeZone(5 * 3600 + 1800))), QStringLiteral("+05:30"));
}

TEST(LoggingSetup, FirstAndLastLines)
{
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^== tessary release [0-9.]+ started UTC[+-][0-9]{2}:[0-9]{2} OS .+ ==$"))
                    .match(launch::firstLogLine()).hasMatch()) << launch::firstLogLine().toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^== tessary [0-9.]+ stopped ==$")).match(launch::lastLogLine()).hasMatch());
}
