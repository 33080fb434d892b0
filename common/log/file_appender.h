#pragma once

#include "common/log/abstract_string_appender.h"

#include <QFile>
#include <QMutex>
#include <QTextStream>

#include <atomic>

// Appends the formatted lines to one file, opened on the first record.
class FileAppender : public AbstractStringAppender
{
public:
    explicit FileAppender(const QString& fileName = QString());
    ~FileAppender() override;

    QString fileName() const;
    void setFileName(const QString& fileName);

    bool flushOnWrite() const;
    void setFlushOnWrite(bool flush);

    bool flush();
    bool reopenFile();

protected:
    void append(const QDateTime& timeStamp, Logger::LogLevel level, const char* file, int line, const char* function,
                const QString& category, const QString& message) override;

    bool openFile();
    void closeFile();

private:
    bool openFileLocked();

    QFile m_logFile;
    std::atomic<bool> m_flushOnWrite;
    QTextStream m_logStream;
    mutable QMutex m_logFileMutex;
};
