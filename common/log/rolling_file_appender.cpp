#include "common/log/rolling_file_appender.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>

RollingFileAppender::RollingFileAppender(const QString& fileName)
    : FileAppender(fileName)
    , m_frequency(Daily)
    , m_logFilesLimit(0)
    , m_logFilesLifetimeLimit(0)
{
}

RollingFileAppender::~RollingFileAppender() = default;

QDateTime RollingFileAppender::currentDateTime() const
{
    return QDateTime::currentDateTime();
}

void RollingFileAppender::append(const QDateTime& timeStamp, Logger::LogLevel level, const char* file, int line,
                                 const char* function, const QString& category, const QString& message)
{
    bool needRoll = false;
    {
        QMutexLocker locker(&m_rollingMutex);
        needRoll = !m_rollOverTime.isNull() && currentDateTime() > m_rollOverTime;
    }
    if (needRoll)
        rollOver();

    FileAppender::append(timeStamp, level, file, line, function, category, message);
}

RollingFileAppender::DatePattern RollingFileAppender::datePattern() const
{
    QMutexLocker locker(&m_rollingMutex);
    return m_frequency;
}

QString RollingFileAppender::datePatternString() const
{
    QMutexLocker locker(&m_rollingMutex);
    return m_datePatternString;
}

void RollingFileAppender::setDatePattern(DatePattern datePattern)
{
    switch (datePattern)
    {
        case Minutely:
            setDatePatternString(QStringLiteral("'.'yyyy-MM-dd-hh-mm"));
            break;
        case Hourly:
            setDatePatternString(QStringLiteral("'.'yyyy-MM-dd-hh"));
            break;
        case HalfDaily:
            setDatePatternString(QStringLiteral("'.'yyyy-MM-dd-a"));
            break;
        case Daily:
            setDatePatternString(QStringLiteral("'.'yyyy-MM-dd"));
            break;
        case Weekly:
            // Qt's pattern language has no week number: name the week by its first day, a Sunday.
            setDatePatternString(QStringLiteral("'.'yyyy-MM-dd"));
            break;
        case Monthly:
            setDatePatternString(QStringLiteral("'.'yyyy-MM"));
            break;
        default:
            setDatePatternString(QStringLiteral("'.'yyyy-MM-dd"));
            datePattern = Daily;
            break;
    }

    QMutexLocker locker(&m_rollingMutex);
    m_frequency = datePattern;
    computeRollOverTime();
}

void RollingFileAppender::setDatePattern(const QString& datePattern)
{
    setDatePatternString(datePattern);

    QMutexLocker locker(&m_rollingMutex);
    computeFrequency();
    computeRollOverTime();
}

void RollingFileAppender::setDatePatternString(const QString& datePatternString)
{
    QMutexLocker locker(&m_rollingMutex);
    m_datePatternString = datePatternString;
}

void RollingFileAppender::setLogFilesLimit(int limit)
{
    QMutexLocker locker(&m_rollingMutex);
    m_logFilesLimit = limit;
}

int RollingFileAppender::logFilesLimit() const
{
    QMutexLocker locker(&m_rollingMutex);
    return m_logFilesLimit;
}

void RollingFileAppender::setLogFilesLifetimeLimit(int days)
{
    QMutexLocker locker(&m_rollingMutex);
    m_logFilesLifetimeLimit = days;
}

// Called with the rolling lock held.
void RollingFileAppender::computeFrequency()
{
    const QDateTime startTime(QDate(1999, 1, 1), QTime(0, 0, 0, 0));
    const QString startString = startTime.toString(m_datePatternString);

    if (startString != startTime.addSecs(60).toString(m_datePatternString))
        m_frequency = Minutely;
    else if (startString != startTime.addSecs(60 * 60).toString(m_datePatternString))
        m_frequency = Hourly;
    else if (startString != startTime.addSecs(60 * 60 * 12).toString(m_datePatternString))
        m_frequency = HalfDaily;
    else if (startString != startTime.addDays(1).toString(m_datePatternString))
        m_frequency = Daily;
    else if (startString != startTime.addDays(7).toString(m_datePatternString))
        m_frequency = Weekly;
    else if (startString != startTime.addMonths(1).toString(m_datePatternString))
        m_frequency = Monthly;
}

// Called with the rolling lock held; takes the file lock to read the file name.
void RollingFileAppender::computeRollOverTime()
{
    const QDateTime now = currentDateTime();
    QDateTime base = now;
    if (m_rollOverTime.isNull())
    {
        const QFileInfo info(fileName());
        if (info.exists() && info.isFile())
        {
            const QDateTime modified = info.lastModified();
            if (modified.isValid() && modified <= now)
                base = modified;
        }
    }

    const QDate date = base.date();
    const QTime time = base.time();
    QDateTime start;
    switch (m_frequency)
    {
        case Minutely:
            start = QDateTime(date, QTime(time.hour(), time.minute(), 0, 0));
            m_rollOverTime = start.addSecs(60);
            break;
        case Hourly:
            start = QDateTime(date, QTime(time.hour(), 0, 0, 0));
            m_rollOverTime = start.addSecs(60 * 60);
            break;
        case HalfDaily:
            start = QDateTime(date, QTime(time.hour() < 12 ? 0 : 12, 0, 0, 0));
            m_rollOverTime = start.addSecs(60 * 60 * 12);
            break;
        case Daily:
            start = QDateTime(date, QTime(0, 0, 0, 0));
            m_rollOverTime = start.addDays(1);
            break;
        case Weekly:
            // Weeks begin on Sunday.
            start = QDateTime(date.addDays(-(date.dayOfWeek() % 7)), QTime(0, 0, 0, 0));
            m_rollOverTime = start.addDays(7);
            break;
        case Monthly:
            start = QDateTime(QDate(date.year(), date.month(), 1), QTime(0, 0, 0, 0));
            m_rollOverTime = start.addMonths(1);
            break;
    }

    m_rollOverSuffix = start.toString(m_datePatternString);
}

void RollingFileAppender::rollOver()
{
    QString oldSuffix;
    {
        QMutexLocker locker(&m_rollingMutex);
        oldSuffix = m_rollOverSuffix;
        computeRollOverTime();
        if (oldSuffix == m_rollOverSuffix)
            return;
    }

    closeFile();

    const QString logFileName = fileName();
    const QString targetFileName = logFileName + oldSuffix;
    if (QFile::exists(targetFileName) && !QFile::remove(targetFileName))
        return;
    if (!QFile::rename(logFileName, targetFileName))
        return;

    openFile();

    removeOldFiles();
    removeOldFilesByLifetime();
}

void RollingFileAppender::removeOldFiles()
{
    QString pattern;
    int limit = 0;
    {
        QMutexLocker locker(&m_rollingMutex);
        pattern = m_datePatternString;
        limit = m_logFilesLimit;
    }
    if (limit <= 1)
        return;

    const QFileInfo logInfo(fileName());
    const QString logName = logInfo.fileName();
    const QDir logDirectory = logInfo.absoluteDir();
    const QFileInfoList files = logDirectory.entryInfoList({logName + QLatin1Char('*')}, QDir::Files, QDir::Name);

    QMap<QDateTime, QString> dated;
    for (const QFileInfo& file : files)
    {
        const QString name = file.fileName();
        const qsizetype at = name.indexOf(logName);
        if (at < 0)
            continue;
        const QString suffix = name.mid(at + logName.size());
        const QDateTime fileDateTime = QDateTime::fromString(suffix, pattern);
        if (fileDateTime.isValid())
            dated.insert(fileDateTime, file.absoluteFilePath());
    }

    qsizetype toRemove = dated.size() - limit + 1;
    for (auto it = dated.cbegin(); it != dated.cend() && toRemove > 0; ++it, --toRemove)
        QFile::remove(it.value());
}

void RollingFileAppender::removeOldFilesByLifetime()
{
    int lifetimeDays = 0;
    {
        QMutexLocker locker(&m_rollingMutex);
        lifetimeDays = m_logFilesLifetimeLimit;
    }
    if (lifetimeDays <= 0)
        return;

    const QDateTime cutOff = currentDateTime().addDays(-lifetimeDays);
    const QDir logDirectory = QFileInfo(fileName()).absoluteDir();
    const QFileInfoList files = logDirectory.entryInfoList(QDir::Files);
    for (const QFileInfo& file : files)
    {
        if (file.lastModified() < cutOff)
            QFile::remove(file.absoluteFilePath());
    }
}
