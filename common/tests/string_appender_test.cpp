#include "common/log/abstract_string_appender.h"
#include "common/log/console_appender.h"

#include <QDateTime>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
// Exposes the line builder of the string appenders.
class LineBuilder : public AbstractStringAppender
{
public:
    QString line(const QString& format, Logger::LogLevel level, const char* file, const QString& category,
                 const QString& message, const QDateTime& time)
    {
        setFormat(format);
        return formattedString(time, level, file, 42, "void Foo::bar(int)", category, message);
    }

protected:
    void append(const QDateTime&, Logger::LogLevel, const char*, int, const char*, const QString&, const QString&) override {}
};

const QDateTime someTime(QDate(2024, 5, 1), QTime(13, 5, 9, 7));
} // namespace

TEST(StringAppenderTest, FormatPlaceholders)
{
    const struct
    {
        const char* format;
        Logger::LogLevel level;
        const char* file;
        const char* category;
        const char* message;
        QString expected;
    } cases[] = {
        {"[%{type:-7}]", Logger::Info, "", "", "", QStringLiteral("[Info   ]")},
        {"%{type:7}", Logger::Info, "", "", "", QStringLiteral("   Info")},
        {"%{TypeOne} %{typeOne}", Logger::Warning, "", "", "", QStringLiteral("W w")},
        {"%{Type}", Logger::Error, "", "", "", QStringLiteral("ERROR")},
        {"%{file}", Logger::Info, "C:\\src\\app\\window", "", "", QStringLiteral("window")},
        {"%{file}|%{File}", Logger::Info, "/src/app/main.cpp", "", "", QStringLiteral("main.cpp|/src/app/main.cpp")},
        {"%{CategorySpace}%{message}", Logger::Info, "", "history", "x", QStringLiteral("HISTORY x")},
        {"%{CategorySpace}%{message}", Logger::Info, "", "", "x", QStringLiteral("x")},
        {"%{category}/%{Category}", Logger::Info, "", "urlScheme", "", QStringLiteral("urlScheme/URLSCHEME")},
        {"%{time}{yyyy}", Logger::Info, "", "", "", QStringLiteral("2024")},
        {"%{time}", Logger::Info, "", "", "", QStringLiteral("13:05:09.007")},
        {"%{time}{yyyy", Logger::Info, "", "", "", QStringLiteral("13:05:09.007{yyyy")},
        {"%{line:-4}|", Logger::Info, "", "", "", QStringLiteral("42  |")},
        {"%{function}", Logger::Info, "", "", "", QStringLiteral("Foo::bar")},
        {"%{Function}", Logger::Info, "", "", "", QStringLiteral("void Foo::bar(int)")},
        {"%{foo}", Logger::Info, "", "", "", QStringLiteral("%foo")},
        {"100%}", Logger::Info, "", "", "", QStringLiteral("100%}")},
        {"%{type:x}", Logger::Debug, "", "", "", QStringLiteral("Debug}")},
        {"%{message:3}", Logger::Info, "", "", "longer", QStringLiteral("longer")},
        {"%{threadid}", Logger::Info, "", "", "",
         QStringLiteral("0x") + QString::number(quintptr(QThread::currentThread()), 16)},
        {"[%{time}] %{TypeOne} %{function:-12} %{line:-4} %{CategorySpace}%{message}\n", Logger::Info, "", "history",
         "hello", QStringLiteral("[13:05:09.007] I Foo::bar     42   HISTORY hello\n")},
    };

    LineBuilder builder;
    for (const auto& c : cases)
    {
        EXPECT_EQ(builder.line(QString::fromLatin1(c.format), c.level, c.file, QString::fromLatin1(c.category),
                               QString::fromLatin1(c.message), someTime),
                  c.expected)
            << c.format;
    }
}

TEST(StringAppenderTest, DefaultFormatCarriesDateAndTime)
{
    LineBuilder builder;
    const QString line = builder.line(builder.format(), Logger::Info, "", QString(), QStringLiteral("m"), someTime);
    EXPECT_EQ(line, u"2024-05-01T13:05:09.007 [Info   ] <Foo::bar> m\n");
}

TEST(StringAppenderTest, FunctionSignaturesAreCleaned)
{
    const struct
    {
        const char* given;
        const char* cleaned;
    } cases[] = {
        {"void __cdecl Foo::bar(int)", "Foo::bar"},
        {"int __cdecl Ui::MainWindow::count(void) const", "Ui::MainWindow::count"},
        {"void Foo::bar()::<lambda(int)>", "Foo::bar::lambda"},
        {"bool Foo::operator<(const Foo &) const", "Foo::operator<"},
        {"void Foo::operator()(int)", "Foo::operator()"},
        {"void Foo<int>::bar<T>(T)", "Foo::bar"},
        {"void (__cdecl *__cdecl Foo::get(int))(char)", "Foo::get"},
        {"bool __cdecl Foo::operator <=(int)", "Foo::operator<="},
        {"auto __cdecl Foo::bar::<lambda_1>::operator ()(void) const", "Foo::bar::::operator()"},
        {"main", "main"},
        {"", ""},
        // g++ spellings
        {"static QString Utils::name(const QString&)", "Utils::name"},
        {"const QList<int>& Model::items() const", "Model::items"},
        {"void f(T) [with T = int]", "f"},
        {"Foo::bar(int", "Foo::bar(int"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AbstractStringAppender::stripFunctionName(c.given), QString::fromLatin1(c.cleaned)) << c.given;
}

TEST(StringAppenderTest, ConsoleFollowsMessagePatternFromEnvironment)
{
    Logger logger;
    auto* console = new ConsoleAppender;
    logger.registerAppender(console);
    const auto written = [&](const char* message) {
        testing::internal::CaptureStderr();
        logger.write(Logger::Warning, "f.cpp", 1, "void Foo::bar(int)", nullptr, QString::fromLatin1(message));
        return testing::internal::GetCapturedStderr();
    };

    ::unsetenv("QT_MESSAGE_PATTERN");
    EXPECT_EQ(written("a"), "[Warning] <Foo::bar> a\n");

    ::setenv("QT_MESSAGE_PATTERN", "%{type}: %{message} \xc3\xa9", 1);
    EXPECT_EQ(written("b"), "Warning: b \xc3\xa9\n");

    console->ignoreEnvironmentPattern(true);
    EXPECT_EQ(written("c"), "[Warning] <Foo::bar> c\n");

    console->ignoreEnvironmentPattern(false);
    ::setenv("QT_MESSAGE_PATTERN", "", 1);
    EXPECT_EQ(written("d"), "[Warning] <Foo::bar> d\n");
    ::unsetenv("QT_MESSAGE_PATTERN");
}
