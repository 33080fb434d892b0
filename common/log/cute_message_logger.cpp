#include "common/log/cute_message_logger.h"

#include <cstdarg>

CuteMessageLogger::CuteMessageLogger(Logger* logger, Logger::LogLevel level, const char* file, int line,
                                     const char* function)
    : CuteMessageLogger(logger, level, file, line, function, nullptr)
{
}

CuteMessageLogger::CuteMessageLogger(Logger* logger, Logger::LogLevel level, const char* file, int line,
                                     const char* function, const char* category)
    : m_l(logger)
    , m_level(level)
    , m_file(file)
    , m_line(line)
    , m_function(function)
    , m_category(category)
{
}

CuteMessageLogger::~CuteMessageLogger()
{
    m_l->write(m_level, m_file, m_line, m_function, m_category, m_message);
}

void CuteMessageLogger::write(const char* format, ...)
{
    va_list va;
    va_start(va, format);
    m_message = QString::vasprintf(format, va);
    va_end(va);
}

void CuteMessageLogger::write(const QString& message)
{
    m_message = message;
}

QDebug CuteMessageLogger::write()
{
    return QDebug(&m_message);
}
