#pragma once
// Collects the messages written through Qt's logging functions while it exists.

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <mutex>
#include <ostream>

// Readable test output for Qt strings.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList& l, std::ostream* os) {
    *os << '{';
    for (const QString& s : l) *os << " \"" << s.toStdString() << '"';
    *os << " }";
}

class MessageCapture {
public:
    MessageCapture() {
        std::lock_guard lock(mutex());
        current() = this;
        previous_ = qInstallMessageHandler(&MessageCapture::handler);
    }
    ~MessageCapture() {
        std::lock_guard lock(mutex());
        qInstallMessageHandler(previous_);
        current() = nullptr;
    }
    MessageCapture(const MessageCapture&) = delete;
    MessageCapture& operator=(const MessageCapture&) = delete;

    // Each message as "<level letter> <text>", e.g. "W cpcurl already loaded".
    QStringList messages() const {
        std::lock_guard lock(mutex());
        return messages_;
    }
    bool contains(const QString& entry) const { return messages().contains(entry); }
    bool anyContains(const QString& text) const {
        for (const QString& m : messages())
            if (m.contains(text)) return true;
        return false;
    }
    void clear() {
        std::lock_guard lock(mutex());
        messages_.clear();
    }

private:
    static std::recursive_mutex& mutex() {
        static std::recursive_mutex m;
        return m;
    }
    static MessageCapture*& current() {
        static MessageCapture* c = nullptr;
        return c;
    }
    static void handler(QtMsgType type, const QMessageLogContext&, const QString& text) {
        static const char letters[] = {'D', 'W', 'C', 'F', 'I'};
        std::lock_guard lock(mutex());
        if (current()) current()->messages_ << QStringLiteral("%1 %2").arg(QChar::fromLatin1(letters[type]), text);
    }

    QtMessageHandler previous_ = nullptr;
    QStringList messages_;
};
