#include "common/log/logger.h"

#include "common/log/abstract_appender.h"
#include "common/log/abstract_string_appender.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QMultiMap>
#include <QMutex>
#include <QReadWriteLock>
#include <QSet>
#include <QStringList>

#include <atomic>
#include <cstdio>
#include <cstdlib>

class LoggerPrivate
{
public:
    QList<AbstractAppender*> appenders;
    QMutex loggerMutex;
    QMap<QString, bool> categories;
    QMultiMap<QString, AbstractAppender*> categoryAppenders;
    QStringList noAppendersCategories;
    QString defaultCategory;
    bool writeDefaultCategoryToGlobalInstance = false;
};

namespace
{
QReadWriteLock globalInstanceLock;
Logger* globalInstancePtr = nullptr;
std::atomic<bool> noAppendersWarningShown{false};

void printToStderr(const QByteArray& text)
{
    std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

void loggerMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    Logger::LogLevel level = Logger::Debug;
    switch (type)
    {
        case QtDebugMsg:
            level = Logger::Debug;
            break;
        case QtInfoMsg:
            level = Logger::Info;
            break;
        case QtWarningMsg:
            level = Logger::Warning;
            break;
        case QtCriticalMsg:
            level = Logger::Error;
            break;
        case QtFatalMsg:
            level = Logger::Fatal;
            break;
    }

    const char* category = context.category;
    if (category && qstrcmp(category, "default") == 0)
        category = nullptr;

    Logger::globalInstance()->write(QDateTime::currentDateTime(), level, context.file, context.line, context.function,
                                    category, message);
}

void destroyGlobalLogger()
{
    QWriteLocker locker(&globalInstanceLock);
    qInstallMessageHandler(nullptr);
    delete globalInstancePtr;
    globalInstancePtr = nullptr;
}
} // namespace

Logger::Logger()
    : d_ptr(new LoggerPrivate)
{
}

Logger::Logger(const QString& defaultCategory, bool writeToGlobalInstance)
    : d_ptr(new LoggerPrivate)
{
    d_ptr->writeDefaultCategoryToGlobalInstance = writeToGlobalInstance;
    setDefaultCategory(defaultCategory);
}

Logger::~Logger()
{
    LoggerPrivate* d = d_func();
    {
        QMutexLocker locker(&d->loggerMutex);
        QSet<AbstractAppender*> deleteList(d->appenders.cbegin(), d->appenders.cend());
        for (auto* appender : std::as_const(d->categoryAppenders))
            deleteList.insert(appender);
        qDeleteAll(deleteList);
    }
    delete d_ptr;
}

Logger* Logger::globalInstance()
{
    {
        QReadLocker locker(&globalInstanceLock);
        if (globalInstancePtr)
            return globalInstancePtr;
    }

    QWriteLocker locker(&globalInstanceLock);
    if (!globalInstancePtr)
    {
        globalInstancePtr = new Logger;
        qInstallMessageHandler(loggerMessageHandler);
        qAddPostRoutine(destroyGlobalLogger);
    }
    return globalInstancePtr;
}

Logger* cuteLoggerInstance()
{
    return Logger::globalInstance();
}

QString Logger::levelToString(LogLevel level)
{
    switch (level)
    {
        case Trace:
            return QStringLiteral("Trace");
        case Debug:
            return QStringLiteral("Debug");
        case Info:
            return QStringLiteral("Info");
        case Warning:
            return QStringLiteral("Warning");
        case Error:
            return QStringLiteral("Error");
        case Fatal:
            return QStringLiteral("Fatal");
    }
    return QString();
}

Logger::LogLevel Logger::levelFromString(const QString& text)
{
    const QString s = text.trimmed().toLower();
    if (s == u"trace")
        return Trace;
    if (s == u"debug")
        return Debug;
    if (s == u"info")
        return Info;
    if (s == u"warning")
        return Warning;
    if (s == u"error")
        return Error;
    if (s == u"fatal")
        return Fatal;
    return Debug;
}

void Logger::registerAppender(AbstractAppender* appender)
{
    LoggerPrivate* d = d_func();
    QMutexLocker locker(&d->loggerMutex);
    if (!appender)
    {
        printToStderr("Trying to register nullptr appender");
        return;
    }
    if (d->appenders.contains(appender))
    {
        printToStderr("Trying to register appender that was already registered");
        return;
    }
    d->appenders.append(appender);
}

void Logger::registerCategoryAppender(const QString& category, AbstractAppender* appender)
{
    LoggerPrivate* d = d_func();
    QMutexLocker locker(&d->loggerMutex);
    if (!appender)
    {
        printToStderr("Trying to register nullptr appender");
        return;
    }
    for (auto* registered : std::as_const(d->categoryAppenders))
    {
        if (registered == appender)
        {
            printToStderr("Trying to register appender that was already registered");
            return;
        }
    }
    d->categoryAppenders.insert(category, appender);
}

void Logger::removeAppender(AbstractAppender* appender)
{
    LoggerPrivate* d = d_func();
    QMutexLocker locker(&d->loggerMutex);
    d->appenders.removeAll(appender);
    for (auto it = d->categoryAppenders.begin(); it != d->categoryAppenders.end();)
    {
        if (it.value() == appender)
            it = d->categoryAppenders.erase(it);
        else
            ++it;
    }
}

void Logger::logToGlobalInstance(const QString& category, bool logToGlobal)
{
    Logger* global = globalInstance();
    if (this != global)
    {
        global->logToGlobalInstance(category, logToGlobal);
        return;
    }
    LoggerPrivate* d = d_func();
    QMutexLocker locker(&d->loggerMutex);
    d->categories.insert(category, logToGlobal);
}

void Logger::setDefaultCategory(const QString& category)
{
    LoggerPrivate* d = d_func();
    QMutexLocker locker(&d->loggerMutex);
    d->defaultCategory = category;
}

QString Logger::defaultCategory() const
{
    auto* d = const_cast<LoggerPrivate*>(d_func());
    QMutexLocker locker(&d->loggerMutex);
    return d->defaultCategory;
}

void Logger::write(const QDateTime& timeStamp, LogLevel level, const char* file, int line, const char* function,
                   const char* category, const QString& message)
{
    write(timeStamp, level, file, line, function, category, message, false);
}

void Logger::write(LogLevel level, const char* file, int line, const char* function, const char* category,
                   const QString& message)
{
    write(QDateTime::currentDateTime(), level, file, line, function, category, message, false);
}

void Logger::writeAssert(const char* file, int line, const char* function, const char* condition)
{
    write(Logger::Fatal, file, line, function, nullptr,
          QStringLiteral("ASSERT: \"%1\"").arg(QString::fromLatin1(condition)));
    std::abort();
}

void Logger::write(const QDateTime& timeStamp, LogLevel level, const char* file, int line, const char* function,
                   const char* category, const QString& message, bool fromLocalInstance)
{
    LoggerPrivate* d = d_func();
    QMutexLocker locker(&d->loggerMutex);

    QString logCategory = category ? QString::fromLatin1(category) : QString();
    if (logCategory.isNull() && !d->defaultCategory.isNull())
        logCategory = d->defaultCategory;

    const bool isGlobalInstance = this == globalInstance();
    bool linkedToGlobal = false;
    if (isGlobalInstance)
        linkedToGlobal = d->categories.value(logCategory, true);

    bool wasWritten = false;
    if (!logCategory.isNull())
    {
        const QList<AbstractAppender*> appenders = d->categoryAppenders.values(logCategory);
        if (!appenders.isEmpty())
        {
            for (auto* appender : appenders)
                appender->write(timeStamp, level, file, line, function, logCategory, message);
            wasWritten = true;
        }
        else if (logCategory != d->defaultCategory && !linkedToGlobal && !fromLocalInstance
                 && !d->noAppendersCategories.contains(logCategory))
        {
            printToStderr("No appenders associated with category " + logCategory.toLocal8Bit());
            d->noAppendersCategories.append(logCategory);
        }
    }

    if (logCategory.isNull() || logCategory == d->defaultCategory || linkedToGlobal)
    {
        if (!d->appenders.isEmpty())
        {
            for (auto* appender : std::as_const(d->appenders))
                appender->write(timeStamp, level, file, line, function, logCategory, message);
            wasWritten = true;
        }
        else if (!noAppendersWarningShown.exchange(true))
        {
            printToStderr("No appenders registered with logger");
        }
    }

    bool skipFallback = false;
    if (!isGlobalInstance)
    {
        Logger* global = globalInstance();
        if (!logCategory.isNull())
        {
            global->write(timeStamp, level, file, line, function, logCategory.toLatin1().constData(), message, true);
            wasWritten = true;
        }
        if (d->writeDefaultCategoryToGlobalInstance && logCategory == d->defaultCategory)
        {
            global->write(timeStamp, level, file, line, function, nullptr, message, true);
            skipFallback = true;
        }
    }

    if (!skipFallback && !wasWritten && !fromLocalInstance)
    {
        const QString text = QStringLiteral("[%1] <%2> %3")
                                 .arg(levelToString(level), -7)
                                 .arg(AbstractStringAppender::stripFunctionName(function), message);
        printToStderr(text.toLocal8Bit());
    }

    if (level == Fatal)
        std::abort();
}
