#include "common/log/file_appender.h"

#include <cstdio>

FileAppender::FileAppender(const QString& fileName)
    : m_flushOnWrite(false)
{
    setFileName(fileName);
}

FileAppender::~FileAppender()
{
    closeFile();
}

QString FileAppender::fileName() const
{
    QMutexLocker locker(&m_logFileMutex);
    return m_logFile.fileName();
}

void FileAppender::setFileName(const QString& fileName)
{
    if (fileName.isEmpty())
        std::fputs("<FileAppender::FileAppender> File name is empty. The appender will do nothing\n", stderr);

    QMutexLocker locker(&m_logFileMutex);
    if (m_logFile.isOpen())
        m_logFile.close();
    m_logFile.setFileName(fileName);
}

bool FileAppender::flushOnWrite() const
{
    return m_flushOnWrite;
}

void FileAppender::setFlushOnWrite(bool flush)
{
    m_flushOnWrite = flush;
}

bool FileAppender::flush()
{
    QMutexLocker locker(&m_logFileMutex);
    if (m_logFile.isOpen())
        return m_logFile.flush();
    return true;
}

bool FileAppender::reopenFile()
{
    closeFile();
    return openFile();
}

bool FileAppender::openFile()
{
    QMutexLocker locker(&m_logFileMutex);
    return openFileLocked();
}

bool FileAppender::openFileLocked()
{
    if (m_logFile.fileName().isEmpty())
        return false;

    if (m_logFile.isOpen())
        return true;

    // A new log file is for the user alone, whatever the process's umask.
    if (m_logFile.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
    {
        m_logStream.setDevice(&m_logFile);
        return true;
    }

    const QByteArray text = "<FileAppender::append> Cannot open the log file " + m_logFile.fileName().toLocal8Bit() + '\n';
    std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
    return false;
}

void FileAppender::closeFile()
{
    QMutexLocker locker(&m_logFileMutex);
    if (m_logFile.isOpen())
        m_logStream.flush();
    m_logStream.setDevice(nullptr);
    m_logFile.close();
}

void FileAppender::append(const QDateTime& timeStamp, Logger::LogLevel level, const char* file, int line,
                          const char* function, const QString& category, const QString& message)
{
    QMutexLocker locker(&m_logFileMutex);
    if (!openFileLocked())
        return;

    m_logStream << formattedString(timeStamp, level, file, line, function, category, message);
    m_logStream.flush();
    if (m_flushOnWrite)
        m_logFile.flush();
}
