#include "common/log/console_appender.h"
#include "common/log/cute_message_logger.h"
#include "common/log/logger.h"
#include "common/log/logger_timing_helper.h"
#include "common/tests/log_test_support.h"

#include <QDateTime>
#include <QLoggingCategory>

#include <gtest/gtest.h>

#include <cstdlib>

using test::RecordingAppender;
using test::ScopedGlobalAppender;

namespace
{
Q_LOGGING_CATEGORY(lcLoggerTest, "loggerTest", QtDebugMsg)

const char* const someFunction = "void Foo::bar(int)";
} // namespace

TEST(LoggerTest, LevelTextsConvertBothWays)
{
    const struct
    {
        const char* text;
        Logger::LogLevel level;
    } cases[] = {
        {"trace", Logger::Trace}, {"Debug", Logger::Debug},   {"INFO", Logger::Info},
        {" WARNING  ", Logger::Warning}, {"error", Logger::Error}, {"fatal", Logger::Fatal},
        {"verbose", Logger::Debug}, {"", Logger::Debug},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Logger::levelFromString(QString::fromLatin1(c.text)), c.level) << c.text;

    for (int level = Logger::Trace; level <= Logger::Fatal; ++level)
        EXPECT_EQ(Logger::levelFromString(Logger::levelToString(Logger::LogLevel(level))), level);
    EXPECT_TRUE(Logger::levelToString(Logger::LogLevel(7)).isNull());
}

TEST(LoggerTest, QtMessagesReachTheGlobalLoggerWithLevelAndCategory)
{
    ScopedGlobalAppender appender;

    qInfo("plain info");
    qCritical("plain critical");
    qCWarning(lcLoggerTest) << "categorised";

    const auto records = appender->records();
    ASSERT_EQ(records.size(), 3);
    EXPECT_EQ(records[0].level, Logger::Info);
    EXPECT_TRUE(records[0].category.isEmpty());
    EXPECT_EQ(records[0].message, u"plain info");
    EXPECT_EQ(records[1].level, Logger::Error);
    EXPECT_EQ(records[2].level, Logger::Warning);
    EXPECT_EQ(records[2].category, u"loggerTest");
    EXPECT_EQ(records[2].message, u"categorised");
    EXPECT_TRUE(records[2].function.contains(u"QtMessagesReachTheGlobalLogger"));
}

TEST(LoggerTest, UnlinkedCategoryWithoutAppendersFallsBackToStandardError)
{
    ScopedGlobalAppender appender;
    Logger* global = Logger::globalInstance();

    global->write(Logger::Info, "f.cpp", 1, someFunction, "linkedcat", QStringLiteral("reaches general"));
    EXPECT_EQ(appender->messages(), QStringList{QStringLiteral("reaches general")});

    global->logToGlobalInstance(QStringLiteral("unlinkedcat"), false);
    testing::internal::CaptureStderr();
    global->write(Logger::Debug, "f.cpp", 1, someFunction, "unlinkedcat", QStringLiteral("x"));
    global->write(Logger::Debug, "f.cpp", 1, someFunction, "unlinkedcat", QStringLiteral("y"));
    const std::string err = testing::internal::GetCapturedStderr();
    global->logToGlobalInstance(QStringLiteral("unlinkedcat"), true);

    EXPECT_EQ(err, "No appenders associated with category unlinkedcat\n"
                   "[Debug  ] <Foo::bar> x\n"
                   "[Debug  ] <Foo::bar> y\n");
    EXPECT_EQ(appender->messages().size(), 1);
}

TEST(LoggerTest, CategoryAppendersComeFirstInReverseOrderOfRegistration)
{
    Logger logger;
    auto* general = new RecordingAppender;
    auto* first = new RecordingAppender;
    auto* second = new RecordingAppender;
    logger.registerAppender(general);
    logger.registerCategoryAppender(QStringLiteral("net"), first);
    logger.registerCategoryAppender(QStringLiteral("net"), second);

    ScopedGlobalAppender global;
    logger.write(Logger::Info, "f.cpp", 7, someFunction, "net", QStringLiteral("to net"));
    logger.write(Logger::Info, "f.cpp", 8, someFunction, nullptr, QStringLiteral("general only"));

    ASSERT_EQ(first->records().size(), 1);
    ASSERT_EQ(second->records().size(), 1);
    // The appender registered last was written first.
    EXPECT_LT(second->records()[0].sequence, first->records()[0].sequence);
    EXPECT_EQ(first->records()[0].category, u"net");
    // A local logger keeps category records away from its general appenders...
    EXPECT_EQ(general->messages(), QStringList{QStringLiteral("general only")});
    // ...and forwards them to the global logger with their category.
    ASSERT_EQ(global->records().size(), 1);
    EXPECT_EQ(global->records()[0].category, u"net");
    EXPECT_EQ(global->records()[0].line, 7);
}

TEST(LoggerTest, RegistrationFaultsAreReportedAndChangeNothing)
{
    Logger logger;
    auto* appender = new RecordingAppender;

    testing::internal::CaptureStderr();
    logger.registerAppender(nullptr);
    logger.registerAppender(appender);
    logger.registerAppender(appender);
    logger.registerCategoryAppender(QStringLiteral("a"), nullptr);
    logger.registerCategoryAppender(QStringLiteral("a"), appender);
    logger.registerCategoryAppender(QStringLiteral("b"), appender);
    const std::string err = testing::internal::GetCapturedStderr();

    EXPECT_EQ(err, "Trying to register nullptr appender\n"
                   "Trying to register appender that was already registered\n"
                   "Trying to register nullptr appender\n"
                   "Trying to register appender that was already registered\n");

    logger.write(Logger::Info, "f.cpp", 1, someFunction, nullptr, QStringLiteral("once"));
    EXPECT_EQ(appender->messages(), QStringList{QStringLiteral("once")});
}

TEST(LoggerTest, DestructorDeletesEveryAppenderOnceAndRemovedOnesNever)
{
    const int before = RecordingAppender::destroyed;
    auto* kept = new RecordingAppender;
    {
        Logger logger;
        auto* shared = new RecordingAppender;
        logger.registerAppender(shared);
        logger.registerCategoryAppender(QStringLiteral("a"), shared);
        logger.registerAppender(kept);
        logger.removeAppender(kept);
    }
    EXPECT_EQ(RecordingAppender::destroyed - before, 1);
    delete kept;
}

TEST(LoggerTest, LoggerWithoutAppendersWarnsOnceAndPrintsFallbackLines)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Logger logger;
            logger.write(Logger::Debug, "f.cpp", 1, someFunction, nullptr, QStringLiteral("x"));
            logger.write(Logger::Warning, "f.cpp", 1, "main", nullptr, QStringLiteral("y"));
            std::exit(0);
        },
        testing::ExitedWithCode(0),
        "^No appenders registered with logger\n\\[Debug  \\] <Foo::bar> x\n\\[Warning\\] <main> y\n$");
}

TEST(LoggerTest, DefaultCategoryOfLocalLoggerReachesGlobalTwice)
{
    ScopedGlobalAppender global;
    Logger logger(QStringLiteral("netlocal"), true);
    auto* own = new RecordingAppender;
    auto* ownNet = new RecordingAppender;
    logger.registerAppender(own);
    logger.registerCategoryAppender(QStringLiteral("netlocal"), ownNet);

    logger.write(Logger::Info, "f.cpp", 1, someFunction, nullptr, QStringLiteral("hello"));

    EXPECT_EQ(own->messages(), QStringList{QStringLiteral("hello")});
    EXPECT_EQ(ownNet->messages(), QStringList{QStringLiteral("hello")});
    const auto records = global->records();
    ASSERT_EQ(records.size(), 2);
    EXPECT_EQ(records[0].category, u"netlocal");
    EXPECT_TRUE(records[1].category.isEmpty());
}

TEST(LoggerTest, DetailsLevelFiltersBeforeAppending)
{
    Logger logger;
    auto* appender = new RecordingAppender;
    appender->setDetailsLevel(QStringLiteral("warning"));
    logger.registerAppender(appender);

    logger.write(Logger::Info, "f.cpp", 1, someFunction, nullptr, QStringLiteral("dropped"));
    logger.write(Logger::Error, "f.cpp", 1, someFunction, nullptr, QStringLiteral("kept"));
    EXPECT_EQ(appender->messages(), QStringList{QStringLiteral("kept")});
}

TEST(LoggerTest, FatalRecordsAreWrittenThenAbort)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto withConsole = [](auto&& action) {
        Logger logger;
        auto* console = new ConsoleAppender;
        console->ignoreEnvironmentPattern(true);
        logger.registerAppender(console);
        action(logger);
    };
    EXPECT_DEATH(withConsole([](Logger& l) { l.write(Logger::Fatal, "f.cpp", 1, someFunction, nullptr, QStringLiteral("the end")); }),
                 "\\[Fatal  \\] <Foo::bar> the end");
    EXPECT_DEATH(withConsole([](Logger& l) { l.writeAssert("f.cpp", 3, someFunction, "x > 0"); }),
                 "\\[Fatal  \\] <Foo::bar> ASSERT: \"x > 0\"");
}

TEST(LoggerTest, MessageLoggerWritesOnDestruction)
{
    Logger logger;
    auto* appender = new RecordingAppender;
    logger.registerAppender(appender);

    CuteMessageLogger(&logger, Logger::Info, "f.cpp", 5, someFunction).write("%d apples", 3);
    CuteMessageLogger(&logger, Logger::Warning, "f.cpp", 6, someFunction).write() << "value" << 42;
    CuteMessageLogger(&logger, Logger::Error, "f.cpp", 7, someFunction).write(QStringLiteral("plain"));

    const auto records = appender->records();
    ASSERT_EQ(records.size(), 3);
    EXPECT_EQ(records[0].message, u"3 apples");
    EXPECT_EQ(records[0].level, Logger::Info);
    EXPECT_EQ(records[1].message.trimmed(), u"value 42");
    EXPECT_EQ(records[2].message, u"plain");
    EXPECT_EQ(records[2].line, 7);
}

TEST(LoggerTest, TimingHelperDescribesDuration)
{
    const struct
    {
        const char* block;
        qint64 ms;
        Logger::TimingMode mode;
        const char* expected;
    } cases[] = {
        {"load", 12345, Logger::Automatic, "\"load\" finished in 12 s."},
        {"load", 12345, Logger::Milliseconds, "\"load\" finished in 12345 ms."},
        {"load", 9999, Logger::Automatic, "\"load\" finished in 9999 ms."},
        {"load", 9999, Logger::Milliseconds, "\"load\" finished in 9999 ms."},
        {"", 5, Logger::Automatic, "Function Foo::bar finished in 5 ms."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LoggerTimingHelper::durationText(QString::fromLatin1(c.block), someFunction, c.ms, c.mode),
                  QString::fromLatin1(c.expected));

    Logger logger;
    auto* appender = new RecordingAppender;
    logger.registerAppender(appender);
    {
        LoggerTimingHelper helper(&logger, Logger::Info, "f.cpp", 9, someFunction);
        helper.start("step %d", 2);
    }
    ASSERT_EQ(appender->records().size(), 1);
    EXPECT_TRUE(appender->records()[0].message.startsWith(u"\"step 2\" finished in "));
    EXPECT_TRUE(appender->records()[0].message.endsWith(u" ms."));
}
