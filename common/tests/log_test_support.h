#pragma once

#include "common/log/abstract_appender.h"
#include "common/log/logger.h"

#include <QDateTime>
#include <QList>
#include <QMutex>
#include <QString>

#include <atomic>
#include <ostream>

// Readable QString values in test failures.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace test
{
struct LogRecord
{
    QDateTime time;
    Logger::LogLevel level;
    QString file;
    int line;
    QString function;
    QString category;
    QString message;
    int sequence; // order of arrival across all recording appenders
};

// Keeps every record it gets; counts its destructions so ownership can be checked.
class RecordingAppender : public AbstractAppender
{
public:
    ~RecordingAppender() override;

    QList<LogRecord> records() const;
    QStringList messages() const;

    static std::atomic<int> destroyed;
    static std::atomic<int> appended;

protected:
    void append(const QDateTime& timeStamp, Logger::LogLevel level, const char* file, int line, const char* function,
                const QString& category, const QString& message) override;

private:
    mutable QMutex m_mutex;
    QList<LogRecord> m_records;
};

// Registers an appender with the global logger for the scope, then takes it back and deletes it.
class ScopedGlobalAppender
{
public:
    ScopedGlobalAppender();
    ~ScopedGlobalAppender();

    RecordingAppender* operator->() const { return m_appender; }
    RecordingAppender* get() const { return m_appender; }

private:
    RecordingAppender* m_appender;
};
} // namespace test
