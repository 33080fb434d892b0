#pragma once

#include <QtCore/QMutex>
#include <QtCore/QStringList>
#include <QtCore/QtGlobal>

// Collects the text of every Qt log message while it exists ("<level> <category>: <text>").
class LogCapture
{
public:
    LogCapture()
    {
        QMutexLocker lock(&mutex());
        current() = this;
        previous_ = qInstallMessageHandler(&LogCapture::handler);
    }

    ~LogCapture()
    {
        QMutexLocker lock(&mutex());
        qInstallMessageHandler(previous_);
        current() = nullptr;
    }

    QStringList lines() const
    {
        QMutexLocker lock(&mutex());
        return lines_;
    }

    // Messages only, in order.
    QStringList messages() const
    {
        QMutexLocker lock(&mutex());
        return messages_;
    }

    bool contains(const QString& text) const { return messages().contains(text); }

    void clear()
    {
        QMutexLocker lock(&mutex());
        lines_.clear();
        messages_.clear();
    }

private:
    static QMutex& mutex()
    {
        static QMutex m;
        return m;
    }

    static LogCapture*& current()
    {
        static LogCapture* c = nullptr;
        return c;
    }

    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        QMutexLocker lock(&mutex());
        if (!current())
            return;
        static const char* names[] = {"debug", "warning", "critical", "fatal", "info"};
        current()->lines_ << QStringLiteral("%1 %2: %3").arg(QLatin1String(names[type]), QLatin1String(context.category ? context.category : "default"), message);
        current()->messages_ << message;
    }

    QtMessageHandler previous_ = nullptr;
    QStringList lines_;
    QStringList messages_;
};
