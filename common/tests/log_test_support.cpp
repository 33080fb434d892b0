#include "common/tests/log_test_support.h"

#include <QMutexLocker>

namespace test
{
std::atomic<int> RecordingAppender::destroyed{0};
std::atomic<int> RecordingAppender::appended{0};

RecordingAppender::~RecordingAppender()
{
    ++destroyed;
}

QList<LogRecord> RecordingAppender::records() const
{
    QMutexLocker locker(&m_mutex);
    return m_records;
}

QStringList RecordingAppender::messages() const
{
    QStringList result;
    for (const auto& record : records())
        result.append(record.message);
    return result;
}

void RecordingAppender::append(const QDateTime& timeStamp, Logger::LogLevel level, const char* file, int line,
                               const char* function, const QString& category, const QString& message)
{
    QMutexLocker locker(&m_mutex);
    m_records.append({timeStamp, level, QString::fromLatin1(file), line, QString::fromLatin1(function), category, message, ++appended});
}

ScopedGlobalAppender::ScopedGlobalAppender()
    : m_appender(new RecordingAppender)
{
    Logger::globalInstance()->registerAppender(m_appender);
}

ScopedGlobalAppender::~ScopedGlobalAppender()
{
    Logger::globalInstance()->removeAppender(m_appender);
    delete m_appender;
}
} // namespace test
