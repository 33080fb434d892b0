#include "common/log/logger_timing_helper.h"

#include "common/log/abstract_string_appender.h"

#include <QDateTime>

#include <cstdarg>

LoggerTimingHelper::LoggerTimingHelper(Logger* logger, Logger::LogLevel level, const char* file, int line,
                                       const char* function)
    : m_logger(logger)
    , m_logLevel(level)
    , m_timingMode(Logger::Automatic)
    , m_file(file)
    , m_line(line)
    , m_function(function)
{
}

void LoggerTimingHelper::start(const char* format, ...)
{
    va_list va;
    va_start(va, format);
    m_block = QString::vasprintf(format, va);
    va_end(va);
    m_time.start();
}

void LoggerTimingHelper::start(const QString& block)
{
    m_block = block;
    m_time.start();
}

void LoggerTimingHelper::start(Logger::TimingMode mode, const QString& block)
{
    m_timingMode = mode;
    m_block = block;
    m_time.start();
}

QString LoggerTimingHelper::durationText(const QString& block, const char* function, qint64 elapsedMs,
                                         Logger::TimingMode mode)
{
    QString message = block.isEmpty()
                          ? QStringLiteral("Function %1 finished in ").arg(AbstractStringAppender::stripFunctionName(function))
                          : QStringLiteral("\"%1\" finished in ").arg(block);

    if (elapsedMs < 10000 || mode == Logger::Milliseconds)
        message += QStringLiteral("%1 ms.").arg(elapsedMs);
    else
        message += QStringLiteral("%1 s.").arg(elapsedMs / 1000);
    return message;
}

LoggerTimingHelper::~LoggerTimingHelper()
{
    const qint64 elapsed = m_time.isValid() ? m_time.elapsed() : 0;
    m_logger->write(QDateTime::currentDateTime(), m_logLevel, m_file, m_line, m_function, nullptr,
                    durationText(m_block, m_function, elapsed, m_timingMode));
}
