#pragma once

#include "common/log/logger.h"

#include <QMutex>

class QDateTime;

// Base of every appender: filters by its details level and serialises output.
class AbstractAppender
{
public:
    AbstractAppender();
    virtual ~AbstractAppender();

    AbstractAppender(const AbstractAppender&) = delete;
    AbstractAppender& operator=(const AbstractAppender&) = delete;

    Logger::LogLevel detailsLevel() const;
    void setDetailsLevel(Logger::LogLevel level);
    void setDetailsLevel(const QString& level);

    void write(const QDateTime& timeStamp, Logger::LogLevel level, const char* file, int line, const char* function,
               const QString& category, const QString& message);

protected:
    virtual void append(const QDateTime& timeStamp, Logger::LogLevel level, const char* file, int line,
                        const char* function, const QString& category, const QString& message) = 0;

private:
    QMutex m_writeMutex;
    Logger::LogLevel m_detailsLevel;
    mutable QMutex m_detailsLevelMutex;
};
