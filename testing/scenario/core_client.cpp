#include "testing/scenario/core_client.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonDocument>
#include <QtCore/QProcessEnvironment>

#include <algorithm>

namespace scenario
{
    core_client::core_client(QString name, QString home, QString trust, QString log_file)
        : name_(std::move(name))
        , home_(std::move(home))
        , trust_(std::move(trust))
        , log_file_(std::move(log_file))
    {
    }

    core_client::~core_client()
    {
        if (running())
        {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }

    void core_client::start()
    {
        messages_.clear();
        QDir().mkpath(home_);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home_);
        env.insert(QStringLiteral("XDG_DATA_HOME"), home_ + QStringLiteral("/.local/share"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home_ + QStringLiteral("/.config"));
        env.insert(QStringLiteral("XDG_STATE_HOME"), home_ + QStringLiteral("/.local/state"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home_ + QStringLiteral("/.cache"));
        env.insert(QStringLiteral("SSL_CERT_FILE"), trust_);
        env.remove(QStringLiteral("SSL_CERT_DIR"));
        process_.setProcessEnvironment(env);
        process_.setStandardErrorFile(log_file_, QIODevice::Append);
        process_.start(QStringLiteral(TESSARY_BIN_DIR "/tessary-core-host"), {});
        process_.waitForStarted(10000);

        // The GUI's start hands the core the storage master key before it links.
        const QJsonObject link{ { QStringLiteral("cmd"), QStringLiteral("link") },
                                { QStringLiteral("master_key"), QStringLiteral("scenario key of ") + name_ } };
        process_.write(QJsonDocument(link).toJson(QJsonDocument::Compact) + '\n');
    }

    bool core_client::stop()
    {
        if (!running())
            return false;
        process_.write(R"({"cmd":"unlink"})" "\n");
        if (!process_.waitForFinished(30000))
        {
            process_.kill();
            process_.waitForFinished(5000);
            return false;
        }
        read_lines();
        return process_.exitStatus() == QProcess::NormalExit && process_.exitCode() == 0;
    }

    qint64 core_client::post(const char* name, const QJsonObject& values)
    {
        const qint64 seq = next_seq_++;
        const QJsonObject command{ { QStringLiteral("cmd"), QStringLiteral("post") },
                                   { QStringLiteral("name"), QLatin1String(name) },
                                   { QStringLiteral("seq"), seq },
                                   { QStringLiteral("values"), values } };
        process_.write(QJsonDocument(command).toJson(QJsonDocument::Compact) + '\n');
        process_.waitForBytesWritten(5000);
        return seq;
    }

    bool core_client::sign_in(const QString& typed_login, const QString& password, QString* why)
    {
        const auto fail = [why](const QString& text) {
            if (why)
                *why = text;
            return false;
        };
        const auto from = mark();
        if (!wait_for(QStringLiteral("core/logins")))
            return fail(QStringLiteral("the core did not report its logins"));
        const auto request = [&](const QString& secret, bool email_step) {
            QJsonObject values{ { "login", text(typed_login) },
                                { "password", text(secret) },
                                { "save_auth_data", flag(true) },
                                { "user_agreement_accepted", flag(false) },
                                { "gdpr_accepted", flag(false) },
                                { "auth_via_gost", flag(false) },
                                { "not_log", flag(true) } };
            if (email_step)
                values.insert("token_type", int32(1));
            return post("login_by_password", values);
        };
        for (const bool email_step : { true, false })
        {
            const qint64 seq = request(email_step ? QString() : password, email_step);
            const auto answer = wait_for(QStringLiteral("login_result"), seq);
            const QString step = email_step ? QStringLiteral("e-mail step") : QStringLiteral("password step");
            if (!answer)
                return fail(step + QStringLiteral(" not answered"));
            if (!answer->values.value("result").toBool())
                return fail(step + QStringLiteral(" error %1").arg(answer->values.value("error").toInt()));
        }
        if (!wait_for(QStringLiteral("login/complete"), -1, from))
            return fail(QStringLiteral("no login/complete"));
        return true;
    }

    qint64 core_client::send_text(const QString& contact, const QString& message)
    {
        return post("send_message", { { "contact", text(contact) }, { "message", text(message) } });
    }

    void core_client::read_lines()
    {
        while (process_.canReadLine())
        {
            const QJsonObject line = QJsonDocument::fromJson(process_.readLine()).object();
            if (line.contains(QStringLiteral("event")))
            {
                messages_.push_back({ QStringLiteral("#") + line.value(QStringLiteral("event")).toString(), 0, line });
                continue;
            }
            messages_.push_back({ line.value(QStringLiteral("name")).toString(), line.value(QStringLiteral("seq")).toInteger(),
                                  line.value(QStringLiteral("values")).toObject() });
        }
    }

    void core_client::pump()
    {
        process_.waitForReadyRead(0);
        read_lines();
    }

    std::optional<core_message> core_client::wait_for(const std::function<bool(const core_message&)>& match, size_t from,
                                                      int timeout_ms)
    {
        const QDeadlineTimer deadline(timeout_ms);
        size_t next = from;
        for (;;)
        {
            read_lines();
            for (; next < messages_.size(); ++next)
            {
                if (match(messages_[next]))
                    return messages_[next];
            }
            if (deadline.hasExpired() || !running())
                return std::nullopt;
            process_.waitForReadyRead(int(std::min<qint64>(deadline.remainingTime(), 200)));
        }
    }

    std::optional<core_message> core_client::wait_for(const QString& name, qint64 seq, size_t from, int timeout_ms)
    {
        return wait_for([&](const core_message& m) { return m.name == name && (seq < 0 || m.seq == seq); }, from, timeout_ms);
    }

    qint64 core_client::log_size() const
    {
        return QFileInfo(log_file_).size();
    }

    bool core_client::wait_for_log(const QStringList& parts, qint64 from, int timeout_ms)
    {
        const QDeadlineTimer deadline(timeout_ms);
        QFile log(log_file_);
        while (!deadline.hasExpired())
        {
            if (log.isOpen() || log.open(QIODevice::ReadOnly))
            {
                log.seek(from);
                const QByteArray fresh = log.readAll();
                // Only whole lines count; a line still being written is read again next time.
                const qsizetype end = fresh.lastIndexOf('\n') + 1;
                for (const QByteArray& line : fresh.left(end).split('\n'))
                {
                    const QString text = QString::fromUtf8(line);
                    if (!text.isEmpty()
                        && std::all_of(parts.begin(), parts.end(), [&](const QString& p) { return text.contains(p); }))
                        return true;
                }
                from += end;
            }
            // The core writes its log from its own threads; keep its channel drained meanwhile.
            process_.waitForReadyRead(100);
            read_lines();
        }
        return false;
    }

    QStringList texts_of(const QJsonArray& messages)
    {
        QStringList out;
        for (const auto& m : messages)
            out << m.toObject().value(QStringLiteral("text")).toString();
        return out;
    }
}
