#pragma once

#include "common/log/file_appender.h"

#include <QDateTime>
#include <QMutex>
#include <QString>

// A file appender that starts a new file per period: the file of an ended period is renamed to
// its name followed by the period's start formatted with the date pattern, and after each roll
// old files are removed by count and by age.
class RollingFileAppender : public FileAppender
{
public:
    enum DatePattern
    {
        Minutely = 0,
        Hourly,
        HalfDaily,
        Daily,
        Weekly,
        Monthly
    };

    explicit RollingFileAppender(const QString& fileName = QString());
    ~RollingFileAppender() override;

    DatePattern datePattern() const;
    void setDatePattern(DatePattern datePattern);
    void setDatePattern(const QString& datePattern);

    QString datePatternString() const;

    void setLogFilesLimit(int limit);
    int logFilesLimit() const;

    void setLogFilesLifetimeLimit(int days);

protected:
    void append(const QDateTime& timeStamp, Logger::LogLevel level, const char* file, int line, const char* function,
                const QString& category, const QString& message) override;

    // The clock that decides periods and file ages; local time.
    virtual QDateTime currentDateTime() const;

private:
    void rollOver();
    void computeRollOverTime();
    void computeFrequency();
    void removeOldFiles();
    void removeOldFilesByLifetime();
    void setDatePatternString(const QString& datePatternString);

    QString m_datePatternString;
    DatePattern m_frequency;
    QDateTime m_rollOverTime;
    QString m_rollOverSuffix;
    int m_logFilesLimit;
    int m_logFilesLifetimeLimit;
    mutable QMutex m_rollingMutex;
};
