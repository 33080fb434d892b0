#pragma once

#include "common/log/logger.h"

#include <QDebug>
#include <QString>

// Collects one message on the stack and writes it to a logger when destroyed.
class CuteMessageLogger
{
public:
    CuteMessageLogger(Logger* logger, Logger::LogLevel level, const char* file, int line, const char* function);
    CuteMessageLogger(Logger* logger, Logger::LogLevel level, const char* file, int line, const char* function,
                      const char* category);
    ~CuteMessageLogger();

    CuteMessageLogger(const CuteMessageLogger&) = delete;
    CuteMessageLogger& operator=(const CuteMessageLogger&) = delete;

    void write(const char* format, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 2, 3)))
#endif
        ;
    void write(const QString& message);
    QDebug write();

private:
    Logger* m_l;
    Logger::LogLevel m_level;
    const char* m_file;
    int m_line;
    const char* m_function;
    const char* m_category;
    QString m_message;
};
