#include "common/log/console_appender.h"

#include <QtGlobal>

#include <cstdio>

ConsoleAppender::ConsoleAppender()
    : m_ignoreEnvPattern(false)
{
    setFormat(QStringLiteral("[%{type:-7}] <%{function}> %{message}\n"));
}

ConsoleAppender::~ConsoleAppender() = default;

QString ConsoleAppender::format() const
{
    if (!m_ignoreEnvPattern)
    {
        const QByteArray envPattern = qgetenv("QT_MESSAGE_PATTERN");
        if (!envPattern.isEmpty())
            return QString::fromLocal8Bit(envPattern) + QLatin1Char('\n');
    }
    return AbstractStringAppender::format();
}

void ConsoleAppender::ignoreEnvironmentPattern(bool ignore)
{
    m_ignoreEnvPattern = ignore;
}

void ConsoleAppender::append(const QDateTime& timeStamp, Logger::LogLevel level, const char* file, int line,
                             const char* function, const QString& category, const QString& message)
{
    const QByteArray bytes = formattedString(timeStamp, level, file, line, function, category, message).toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}
