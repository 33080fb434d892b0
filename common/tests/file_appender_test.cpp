#include "common/log/file_appender.h"
#include "common/log/rolling_file_appender.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
// A rolling appender on a clock the test moves.
class ClockedRollingAppender : public RollingFileAppender
{
public:
    using RollingFileAppender::RollingFileAppender;

    void setNow(const QDateTime& now) { m_now = now; }
    void log(const QString& message)
    {
        write(m_now, Logger::Info, "f.cpp", 1, "main", QString(), message);
    }

protected:
    QDateTime currentDateTime() const override { return m_now; }

private:
    QDateTime m_now;
};

QDateTime at(int year, int month, int day, int hour, int minute, int second = 0, int ms = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second, ms));
}

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void makeFile(const QString& path, const QDateTime& modified, const QByteArray& data = "old\n")
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
    file.close();
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
}

QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

class RollingFileAppenderTest : public testing::Test
{
protected:
    QString path(const QString& name) const { return m_dir.filePath(name); }
    QString folder() const { return m_dir.path(); }

    std::unique_ptr<ClockedRollingAppender> hourly(const QDateTime& now, const QString& name = QStringLiteral("app.log"))
    {
        auto appender = std::make_unique<ClockedRollingAppender>(path(name));
        appender->setFormat(QStringLiteral("%{message}\n"));
        appender->setNow(now);
        appender->setDatePattern(RollingFileAppender::Hourly);
        return appender;
    }

    QTemporaryDir m_dir;
};
} // namespace

TEST(FileAppenderTest, WritesLinesAndReportsFaults)
{
    // Under the usual umask: logs are still created for their user alone (checked below).
    const mode_t savedMask = ::umask(022);
    QTemporaryDir dir;
    const QString logPath = dir.filePath(QStringLiteral("plain.log"));
    {
        FileAppender appender(logPath);
        appender.setFormat(QStringLiteral("%{type} %{message}\n"));
        EXPECT_FALSE(QFileInfo::exists(logPath));
        appender.write(QDateTime::currentDateTime(), Logger::Info, "f.cpp", 1, "main", QString(), QStringLiteral("first"));
        appender.write(QDateTime::currentDateTime(), Logger::Error, "f.cpp", 1, "main", QString(), QStringLiteral("second"));
        EXPECT_TRUE(appender.flush());
        EXPECT_EQ(contents(logPath), "Info first\nError second\n");
    }
    {
        FileAppender again(logPath);
        again.setFormat(QStringLiteral("%{message}\n"));
        again.write(QDateTime::currentDateTime(), Logger::Info, "f.cpp", 1, "main", QString(), QStringLiteral("appended"));
    }
    EXPECT_EQ(contents(logPath), "Info first\nError second\nappended\n");

    // A rolled file keeps the mode of the log it was.
    {
        auto rolling = std::make_unique<ClockedRollingAppender>(dir.filePath(QStringLiteral("rolled.log")));
        rolling->setNow(at(2024, 5, 1, 10, 0));
        rolling->setDatePattern(RollingFileAppender::Hourly);
        rolling->log(QStringLiteral("a"));
        rolling->setNow(at(2024, 5, 1, 12, 0));
        rolling->log(QStringLiteral("b"));
    }
    const QStringList logs = filesIn(dir.path());
    EXPECT_EQ(logs.size(), 3) << logs.join(QLatin1Char(' ')).toStdString();
    for (const auto& name : logs)
    {
        SCOPED_TRACE(name.toStdString());
        struct stat status{};
        ASSERT_EQ(::stat(QFile::encodeName(dir.filePath(name)).constData(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0600u);
    }

    testing::internal::CaptureStderr();
    {
        FileAppender unnamed;
        unnamed.write(QDateTime::currentDateTime(), Logger::Info, "f.cpp", 1, "main", QString(), QStringLiteral("lost"));
        FileAppender unopenable(dir.filePath(QStringLiteral("missing/folder/x.log")));
        unopenable.write(QDateTime::currentDateTime(), Logger::Info, "f.cpp", 1, "main", QString(), QStringLiteral("lost"));
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "<FileAppender::FileAppender> File name is empty. The appender will do nothing\n"
                   "<FileAppender::append> Cannot open the log file "
                       + dir.filePath(QStringLiteral("missing/folder/x.log")).toStdString() + "\n");
    ::umask(savedMask);
}

TEST_F(RollingFileAppenderTest, HourlyFileRollsOnlyAfterThePeriodEnds)
{
    auto appender = hourly(at(2024, 5, 1, 10, 59, 59));
    appender->log(QStringLiteral("a"));
    appender->setNow(at(2024, 5, 1, 11, 0, 0, 0));
    appender->log(QStringLiteral("b"));
    EXPECT_EQ(filesIn(folder()), QStringList{QStringLiteral("app.log")});

    appender->setNow(at(2024, 5, 1, 11, 0, 0, 1));
    appender->log(QStringLiteral("c"));
    EXPECT_EQ(filesIn(folder()), (QStringList{QStringLiteral("app.log"), QStringLiteral("app.log.2024-05-01-10")}));
    EXPECT_EQ(contents(path(QStringLiteral("app.log.2024-05-01-10"))), "a\nb\n");
    EXPECT_EQ(contents(path(QStringLiteral("app.log"))), "c\n");

    // A quiet hour leaves no empty file: the next roll names the file after the hour it was written in.
    appender->setNow(at(2024, 5, 1, 14, 30));
    appender->log(QStringLiteral("d"));
    EXPECT_EQ(contents(path(QStringLiteral("app.log.2024-05-01-11"))), "c\n");
    EXPECT_EQ(contents(path(QStringLiteral("app.log"))), "d\n");
    EXPECT_EQ(filesIn(folder()).size(), 3);
}

TEST_F(RollingFileAppenderTest, RestartContinuesThePeriodOfTheExistingFile)
{
    const struct
    {
        QDateTime lastWritten;
        QDateTime restart;
        const char* rolledName; // empty: no roll
    } cases[] = {
        {at(2024, 5, 1, 10, 5), at(2024, 5, 1, 10, 20), ""},
        {at(2024, 5, 1, 10, 5), at(2024, 5, 1, 13, 20), "app.log.2024-05-01-10"},
        // A modification time in the future counts as now.
        {at(2024, 5, 1, 18, 0), at(2024, 5, 1, 13, 20), ""},
    };
    for (const auto& c : cases)
    {
        QTemporaryDir dir;
        const QString logPath = dir.filePath(QStringLiteral("app.log"));
        makeFile(logPath, c.lastWritten);

        ClockedRollingAppender appender(logPath);
        appender.setFormat(QStringLiteral("%{message}\n"));
        appender.setNow(c.restart);
        appender.setDatePattern(RollingFileAppender::Hourly);
        appender.log(QStringLiteral("new"));

        if (*c.rolledName)
        {
            EXPECT_EQ(contents(dir.filePath(QString::fromLatin1(c.rolledName))), "old\n");
            EXPECT_EQ(contents(logPath), "new\n");
        }
        else
        {
            EXPECT_EQ(filesIn(dir.path()), QStringList{QStringLiteral("app.log")});
            EXPECT_EQ(contents(logPath), "old\nnew\n");
        }
    }
}

TEST_F(RollingFileAppenderTest, FrequencyFollowsTheSmallestDateField)
{
    const struct
    {
        const char* pattern;
        RollingFileAppender::DatePattern expected;
    } cases[] = {
        {"'.'yyyy-MM-dd-hh-mm", RollingFileAppender::Minutely},
        {"'_tessary_'yyyy-MM-dd-hh'.log'", RollingFileAppender::Hourly},
        {"'.'yyyy-MM-dd-a", RollingFileAppender::HalfDaily},
        {"'.'yyyy-MM-dd", RollingFileAppender::Daily},
        {"'.'yyyy-MM", RollingFileAppender::Monthly},
    };
    for (const auto& c : cases)
    {
        ClockedRollingAppender appender(path(QStringLiteral("f.log")));
        appender.setNow(at(2024, 5, 1, 10, 0));
        appender.setDatePattern(QString::fromLatin1(c.pattern));
        EXPECT_EQ(appender.datePattern(), c.expected) << c.pattern;

        // A pattern without a date field leaves the frequency as it was.
        appender.setDatePattern(QStringLiteral("'.log'"));
        EXPECT_EQ(appender.datePattern(), c.expected) << c.pattern;
    }
}

TEST_F(RollingFileAppenderTest, WeeklyFilesBeginOnSundayAndAreNamedByIt)
{
    ClockedRollingAppender weekly(path(QStringLiteral("week.log")));
    weekly.setFormat(QStringLiteral("%{message}\n"));
    weekly.setNow(at(2024, 5, 1, 9, 0)); // a Wednesday
    weekly.setDatePattern(RollingFileAppender::Weekly);
    EXPECT_EQ(weekly.datePattern(), RollingFileAppender::Weekly);

    weekly.log(QStringLiteral("wednesday"));
    weekly.setNow(at(2024, 5, 5, 0, 0)); // the end of Saturday still belongs to that week
    weekly.log(QStringLiteral("saturday"));
    EXPECT_EQ(filesIn(folder()), QStringList{QStringLiteral("week.log")});

    weekly.setNow(at(2024, 5, 5, 0, 0, 1));
    weekly.log(QStringLiteral("sunday"));
    EXPECT_EQ(contents(path(QStringLiteral("week.log.2024-04-28"))), "wednesday\nsaturday\n");

    weekly.setNow(at(2024, 5, 12, 8, 0));
    weekly.log(QStringLiteral("next week"));
    EXPECT_EQ(contents(path(QStringLiteral("week.log.2024-05-05"))), "sunday\n");
    EXPECT_EQ(contents(path(QStringLiteral("week.log"))), "next week\n");
}

TEST_F(RollingFileAppenderTest, CountLimitKeepsTheNewestDatedFiles)
{
    for (int limit : {0, 1, 3})
    {
        QTemporaryDir dir;
        for (int hour = 1; hour <= 4; ++hour)
            makeFile(dir.filePath(QStringLiteral("app.log.2024-05-01-%1").arg(hour, 2, 10, QLatin1Char('0'))),
                     at(2024, 5, 1, hour, 30));
        makeFile(dir.filePath(QStringLiteral("app.log.not-a-date")), at(2024, 5, 1, 1, 0));
        makeFile(dir.filePath(QStringLiteral("app.log")), at(2024, 5, 1, 9, 10));

        ClockedRollingAppender appender(dir.filePath(QStringLiteral("app.log")));
        appender.setNow(at(2024, 5, 1, 10, 1));
        appender.setLogFilesLimit(limit);
        appender.setDatePattern(RollingFileAppender::Hourly);
        appender.log(QStringLiteral("x")); // rolls app.log into the fifth dated file

        const QStringList files = filesIn(dir.path());
        if (limit <= 1)
        {
            EXPECT_EQ(files.size(), 7) << limit;
        }
        else
        {
            EXPECT_EQ(files, (QStringList{QStringLiteral("app.log"), QStringLiteral("app.log.2024-05-01-04"),
                                          QStringLiteral("app.log.2024-05-01-09"), QStringLiteral("app.log.not-a-date")}));
        }
    }
}

TEST_F(RollingFileAppenderTest, ProductLogFilesAreHourlyAndKeptTenDays)
{
    const QDateTime now = at(2024, 5, 20, 10, 0);
    const QString base = path(QStringLiteral("tessary"));
    makeFile(base, at(2024, 5, 20, 9, 15));
    makeFile(path(QStringLiteral("tessary_26.4.0.141205_2024-05-09-08.log")), now.addDays(-11));
    makeFile(path(QStringLiteral("tessary_26.4.0.141205_2024-05-11-08.log")), now.addDays(-9));
    makeFile(path(QStringLiteral("other.txt")), now.addDays(-10).addSecs(-1));
    makeFile(path(QStringLiteral("recent.txt")), now.addDays(-10).addSecs(60));

    ClockedRollingAppender appender(base);
    appender.setFormat(QStringLiteral("%{message}\n"));
    appender.setNow(now.addSecs(5));
    appender.setDatePattern(QStringLiteral("'_26.4.0.141205'_yyyy-MM-dd-hh.log"));
    appender.setLogFilesLifetimeLimit(10);
    EXPECT_EQ(appender.datePattern(), RollingFileAppender::Hourly);

    appender.log(QStringLiteral("after restart"));

    EXPECT_EQ(filesIn(folder()), (QStringList{QStringLiteral("recent.txt"), QStringLiteral("tessary"),
                                              QStringLiteral("tessary_26.4.0.141205_2024-05-11-08.log"),
                                              QStringLiteral("tessary_26.4.0.141205_2024-05-20-09.log")}));
    EXPECT_EQ(contents(base), "after restart\n");
}

TEST_F(RollingFileAppenderTest, BlockedRollKeepsWritingToTheSameFile)
{
    auto appender = hourly(at(2024, 5, 1, 10, 0));
    appender->log(QStringLiteral("a"));
    // A folder in the way of the rolled name cannot be removed.
    ASSERT_TRUE(QDir(folder()).mkpath(QStringLiteral("app.log.2024-05-01-10/inner")));

    appender->setNow(at(2024, 5, 1, 11, 30));
    appender->log(QStringLiteral("b"));
    EXPECT_EQ(contents(path(QStringLiteral("app.log"))), "a\nb\n");

    // The next roll uses the newer period's name.
    appender->setNow(at(2024, 5, 1, 12, 30));
    appender->log(QStringLiteral("c"));
    EXPECT_EQ(contents(path(QStringLiteral("app.log.2024-05-01-11"))), "a\nb\n");
    EXPECT_EQ(contents(path(QStringLiteral("app.log"))), "c\n");
}
