#pragma once

#include <QString>

class QDateTime;
class AbstractAppender;
class LoggerPrivate;

// Routes log records (time, level, source place, optional category, text) to appenders.
// One global logger receives every Qt message once created; local loggers carry a default
// category of their own and forward their records to the global one.
class Logger
{
public:
    enum LogLevel
    {
        Trace,
        Debug,
        Info,
        Warning,
        Error,
        Fatal
    };

    enum TimingMode
    {
        Automatic,
        Milliseconds
    };

    Logger();
    Logger(const QString& defaultCategory, bool writeToGlobalInstance = false);
    ~Logger();

    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    static Logger* globalInstance();

    static QString levelToString(LogLevel level);
    static LogLevel levelFromString(const QString& text);

    // The logger takes ownership of registered appenders.
    void registerAppender(AbstractAppender* appender);
    void registerCategoryAppender(const QString& category, AbstractAppender* appender);
    // Hands ownership back to the caller.
    void removeAppender(AbstractAppender* appender);

    // Whether records of a category also go to the global logger's general appenders.
    void logToGlobalInstance(const QString& category, bool logToGlobal = false);

    void setDefaultCategory(const QString& category);
    QString defaultCategory() const;

    void write(const QDateTime& timeStamp, LogLevel level, const char* file, int line, const char* function,
               const char* category, const QString& message);
    void write(LogLevel level, const char* file, int line, const char* function, const char* category,
               const QString& message);

    [[noreturn]] void writeAssert(const char* file, int line, const char* function, const char* condition);

private:
    void write(const QDateTime& timeStamp, LogLevel level, const char* file, int line, const char* function,
               const char* category, const QString& message, bool fromLocalInstance);

    LoggerPrivate* d_func() { return d_ptr; }
    const LoggerPrivate* d_func() const { return d_ptr; }

    LoggerPrivate* d_ptr;
};

Logger* cuteLoggerInstance();
