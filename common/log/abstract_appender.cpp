#include "common/log/abstract_appender.h"

#include <QMutexLocker>

AbstractAppender::AbstractAppender()
    : m_detailsLevel(Logger::Debug)
{
}

AbstractAppender::~AbstractAppender() = default;

Logger::LogLevel AbstractAppender::detailsLevel() const
{
    QMutexLocker locker(&m_detailsLevelMutex);
    return m_detailsLevel;
}

void AbstractAppender::setDetailsLevel(Logger::LogLevel level)
{
    QMutexLocker locker(&m_detailsLevelMutex);
    m_detailsLevel = level;
}

void AbstractAppender::setDetailsLevel(const QString& level)
{
    setDetailsLevel(Logger::levelFromString(level));
}

void AbstractAppender::write(const QDateTime& timeStamp, Logger::LogLevel level, const char* file, int line,
                             const char* function, const QString& category, const QString& message)
{
    if (level < detailsLevel())
        return;

    QMutexLocker locker(&m_writeMutex);
    append(timeStamp, level, file, line, function, category, message);
}
