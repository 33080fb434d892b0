#pragma once

#include "common/log/abstract_string_appender.h"

#include <atomic>

// Writes the formatted lines to standard error; QT_MESSAGE_PATTERN, when set, replaces the format.
class ConsoleAppender : public AbstractStringAppender
{
public:
    ConsoleAppender();
    ~ConsoleAppender() override;

    QString format() const override;
    void ignoreEnvironmentPattern(bool ignore);

protected:
    void append(const QDateTime& timeStamp, Logger::LogLevel level, const char* file, int line, const char* function,
                const QString& category, const QString& message) override;

private:
    std::atomic<bool> m_ignoreEnvPattern;
};
