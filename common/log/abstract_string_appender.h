#pragma once

#include "common/log/abstract_appender.h"

#include <QByteArray>
#include <QReadWriteLock>
#include <QString>

// Base of the appenders that write text lines built from a format with %{name:width} placeholders.
class AbstractStringAppender : public AbstractAppender
{
public:
    AbstractStringAppender();
    ~AbstractStringAppender() override;

    virtual QString format() const;
    void setFormat(const QString& format);

    // The short function name (class and method) of a compiler's function signature.
    static QString stripFunctionName(const char* name);

protected:
    QString formattedString(const QDateTime& timeStamp, Logger::LogLevel level, const char* file, int line,
                            const char* function, const QString& category, const QString& message) const;

private:
    static QByteArray qCleanupFuncinfo(const char* name);

    QString m_format;
    mutable QReadWriteLock m_formatLock;
};
