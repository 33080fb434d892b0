#pragma once

// One client core in its own process (tessary-core-host), with its own data folders, spoken to
// only through the GUI-to-core channel. The scenario tests and the GUI scenario harness (as the
// other party of a GUI client) use it. Every message the core posts is kept in arrival order;
// waits pump the child's output until a message matches or the time is up.

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QString>

#include <functional>
#include <optional>
#include <vector>

namespace scenario
{
    struct core_message
    {
        QString name;
        qint64 seq = 0;
        QJsonObject values;
    };

    // Typed request values as the channel expects them.
    inline QJsonObject text(const QString& value) { return { { QStringLiteral("s"), value } }; }
    inline QJsonObject flag(bool value) { return { { QStringLiteral("b"), value } }; }
    inline QJsonObject int32(int value) { return { { QStringLiteral("i"), value } }; }
    inline QJsonObject int64(qint64 value) { return { { QStringLiteral("l"), value } }; }

    class core_client
    {
    public:
        // `home` holds the client's data, settings and logs; `trust` is the CA bundle its TLS
        // trusts; the core's log goes to `log_file`.
        core_client(QString name, QString home, QString trust, QString log_file);
        ~core_client();

        void start();
        // Unlinks the core (its ordinary shut-down) and waits for the process to end.
        bool stop();
        bool running() const { return process_.state() != QProcess::NotRunning; }

        qint64 post(const char* name, const QJsonObject& values = {});

        // Signs in as the login page does, in two steps: the e-mail step (a one-time code kind,
        // which also looks the organisation's host configuration up), then the password step.
        // `typed_login` is the login as a user types it ("alice@tessary.test#127.0.0.1:PORT").
        // False with the reason when a step fails.
        bool sign_in(const QString& typed_login, const QString& password, QString* why);
        // Sends a text message as the input panel does.
        qint64 send_text(const QString& contact, const QString& text);

        // The first message since `from` (an index into messages()) that matches.
        std::optional<core_message> wait_for(const std::function<bool(const core_message&)>& match, size_t from = 0,
                                             int timeout_ms = 30000);
        std::optional<core_message> wait_for(const QString& name, qint64 seq = -1, size_t from = 0, int timeout_ms = 30000);
        // Reads whatever the process has written, without waiting.
        void pump();

        // The size of the core's log so far, and a wait for a line written after `from` that
        // holds every one of `parts` (to know the core tried something the channel does not tell).
        qint64 log_size() const;
        bool wait_for_log(const QStringList& parts, qint64 from, int timeout_ms = 30000);

        const std::vector<core_message>& messages() const { return messages_; }
        size_t mark() const { return messages_.size(); }
        const QString& name() const { return name_; }

    private:
        void read_lines();

        QString name_;
        QString home_;
        QString trust_;
        QString log_file_;
        QProcess process_;
        qint64 next_seq_ = 1;
        std::vector<core_message> messages_;
    };

    // The texts of the messages of a history reply, in the order given.
    QStringList texts_of(const QJsonArray& messages);
}
