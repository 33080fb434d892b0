#pragma once

#include "common/log/logger.h"

#include <QElapsedTimer>
#include <QString>

// Measures a scope and logs how long it took when destroyed.
class LoggerTimingHelper
{
public:
    LoggerTimingHelper(Logger* logger, Logger::LogLevel level, const char* file, int line, const char* function);
    ~LoggerTimingHelper();

    LoggerTimingHelper(const LoggerTimingHelper&) = delete;
    LoggerTimingHelper& operator=(const LoggerTimingHelper&) = delete;

    void start(const char* format, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 2, 3)))
#endif
        ;
    void start(const QString& block);
    void start(Logger::TimingMode mode, const QString& block);

    // The line written for a scope that took the given time.
    static QString durationText(const QString& block, const char* function, qint64 elapsedMs,
                                Logger::TimingMode mode);

private:
    Logger* m_logger;
    QElapsedTimer m_time;
    Logger::LogLevel m_logLevel;
    Logger::TimingMode m_timingMode;
    const char* m_file;
    int m_line;
    const char* m_function;
    QString m_block;
};
