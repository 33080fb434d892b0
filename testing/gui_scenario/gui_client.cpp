#include "testing/gui_scenario/gui_client.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QProcessEnvironment>

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>

namespace gui_scenario
{
    namespace
    {
        // The channel's socket in the client's runtime folder (a bare name, as the client wants).
        constexpr char socketName[] = "tessary-test-control";

        QString output_file(const QString& run)
        {
            return run + QStringLiteral("/client-output.log");
        }

        QString describe(const QJsonObject& answer)
        {
            return answer.value(QLatin1String("error")).toString(QString::fromUtf8(QJsonDocument(answer).toJson(QJsonDocument::Compact)));
        }
    }

    gui_client::gui_client(QString name, QString run_folder, client_options options)
        : name_(std::move(name))
        , run_(std::move(run_folder))
        , options_(std::move(options))
    {
    }

    gui_client::~gui_client()
    {
        if (running())
            kill_all();
    }

    ::testing::AssertionResult gui_client::start()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TESSARY_TEST_CONTROL"), QLatin1String(socketName));
        if (!options_.use_display)
        {
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
            env.remove(QStringLiteral("DISPLAY"));
            env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        }
        else
        {
            env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        }
        // Whole windows at a pixel ratio of 1, whatever the test's own environment says.
        env.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("1"));
        env.remove(QStringLiteral("QT_SCREEN_SCALE_FACTORS"));
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.setStandardOutputFile(output_file(run_), QIODevice::Append);
        // Its own process group, so that a client that does not quit is ended with all it started;
        // and should the test itself die, the start script hears it and ends the client.
        process_.setChildProcessModifier([] {
            ::setpgid(0, 0);
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        });
        process_.start(QStringLiteral(TESSARY_SOURCE_DIR "/scripts/start-tessary-client"),
                       QStringList{ QStringLiteral(TESSARY_BIN_DIR), run_ } + options_.arguments);
        if (!process_.waitForStarted(10000))
            return ::testing::AssertionFailure() << "the client did not start: " << process_.errorString().toStdString();

        const QString path = run_ + QStringLiteral("/runtime/") + QLatin1String(socketName);
        const QDeadlineTimer deadline(options_.start_timeout_ms);
        while (true)
        {
            if (QFileInfo::exists(path))
            {
                socket_.connectToServer(path);
                if (socket_.waitForConnected(1000))
                    break;
                socket_.abort();
            }
            if (!running())
                return ::testing::AssertionFailure() << name_.toStdString() << "'s client ended at start:\n"
                                                     << log_text().right(4000).toStdString();
            if (deadline.hasExpired())
                return ::testing::AssertionFailure() << name_.toStdString() << "'s control channel did not open";
            process_.waitForFinished(50);
        }
        const QJsonObject hello = call({ { QStringLiteral("cmd"), QStringLiteral("hello") } });
        if (!hello.value(QLatin1String("ok")).toBool())
            return ::testing::AssertionFailure() << "no answer to hello: " << describe(hello).toStdString();
        return ::testing::AssertionSuccess();
    }

    ::testing::AssertionResult gui_client::stop(int timeout_ms)
    {
        if (!running())
            return ::testing::AssertionFailure() << name_.toStdString() << "'s client is not running";
        call({ { QStringLiteral("cmd"), QStringLiteral("quit") } }, 2000);
        socket_.abort();
        if (process_.waitForFinished(timeout_ms) && process_.exitStatus() == QProcess::NormalExit && process_.exitCode() == 0)
            return ::testing::AssertionSuccess();
        const bool finished = !running();
        if (!finished)
            kill_all();
        return ::testing::AssertionFailure() << name_.toStdString()
                                             << (finished ? "'s client ended with an error" : "'s client did not quit in time");
    }

    void gui_client::kill_all()
    {
        const auto group = pid_t(process_.processId());
        if (group > 0)
        {
            ::kill(-group, SIGTERM);
            if (!process_.waitForFinished(5000))
            {
                ::kill(-group, SIGKILL);
                process_.waitForFinished(5000);
            }
        }
    }

    QJsonObject gui_client::call(QJsonObject request, int timeout_ms)
    {
        const qint64 id = next_id_++;
        request.insert(QStringLiteral("id"), id);
        if (socket_.state() != QLocalSocket::ConnectedState)
            return { { QStringLiteral("ok"), false }, { QStringLiteral("error"), QStringLiteral("the control channel is closed") } };
        socket_.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
        socket_.waitForBytesWritten(timeout_ms);
        const QDeadlineTimer deadline(timeout_ms);
        while (true)
        {
            for (qsizetype end = buffer_.indexOf('\n'); end >= 0; end = buffer_.indexOf('\n'))
            {
                const QJsonObject answer = QJsonDocument::fromJson(buffer_.left(end)).object();
                buffer_.remove(0, end + 1);
                if (answer.value(QLatin1String("id")).toInteger() == id)
                    return answer;
            }
            if (deadline.hasExpired() || socket_.state() != QLocalSocket::ConnectedState)
                return { { QStringLiteral("ok"), false },
                         { QStringLiteral("error"), QStringLiteral("no answer to \"%1\"").arg(request.value(QLatin1String("cmd")).toString()) } };
            if (socket_.waitForReadyRead(int(std::clamp<qint64>(deadline.remainingTime(), 1, 1000))))
                buffer_ += socket_.readAll();
        }
    }

    widget_state gui_client::widget(const QString& name, const QString& window)
    {
        QJsonObject request{ { QStringLiteral("cmd"), QStringLiteral("widget") }, { QStringLiteral("name"), name } };
        if (!window.isEmpty())
            request.insert(QStringLiteral("window"), window);
        return { call(request) };
    }

    QJsonArray gui_client::windows()
    {
        return call({ { QStringLiteral("cmd"), QStringLiteral("windows") } }).value(QLatin1String("windows")).toArray();
    }

    ::testing::AssertionResult gui_client::wait_for(const QString& name, const std::function<bool(const widget_state&)>& condition,
                                                    const char* what, int timeout_ms)
    {
        const QDeadlineTimer deadline(timeout_ms);
        widget_state last;
        while (true)
        {
            last = widget(name);
            if (condition(last))
                return ::testing::AssertionSuccess();
            if (deadline.hasExpired() || !running())
                return ::testing::AssertionFailure() << "\"" << name.toStdString() << "\" " << what << " did not happen; last state "
                                                     << QJsonDocument(last.json).toJson(QJsonDocument::Compact).toStdString();
            // Poll again shortly; the wait also notices a client that ended.
            process_.waitForFinished(50);
        }
    }

    ::testing::AssertionResult gui_client::wait_reply(const QJsonObject& request, const std::function<bool(const QJsonObject&)>& condition,
                                                      const char* what, int timeout_ms)
    {
        const QDeadlineTimer deadline(timeout_ms);
        QJsonObject last;
        while (true)
        {
            last = call(request);
            if (condition(last))
                return ::testing::AssertionSuccess();
            if (deadline.hasExpired() || !running())
                return ::testing::AssertionFailure() << what << " did not happen; last reply "
                                                     << QJsonDocument(last).toJson(QJsonDocument::Compact).toStdString();
            process_.waitForFinished(50);
        }
    }

    ::testing::AssertionResult gui_client::wait_visible(const QString& name, int timeout_ms)
    {
        return wait_for(name, [](const widget_state& w) { return w.visible(); }, "becoming visible", timeout_ms);
    }

    ::testing::AssertionResult gui_client::input(QJsonObject request)
    {
        const QJsonObject answer = call(request);
        if (answer.value(QLatin1String("ok")).toBool())
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << request.value(QLatin1String("cmd")).toString().toStdString() << " \""
                                             << request.value(QLatin1String("name")).toString().toStdString()
                                             << "\": " << describe(answer).toStdString();
    }

    ::testing::AssertionResult gui_client::click(const QString& name, const QString& window)
    {
        return input({ { QStringLiteral("cmd"), QStringLiteral("click") }, { QStringLiteral("name"), name }, { QStringLiteral("window"), window } });
    }

    ::testing::AssertionResult gui_client::type(const QString& name, const QString& text, const QString& window)
    {
        return input({ { QStringLiteral("cmd"), QStringLiteral("type") },
                       { QStringLiteral("name"), name },
                       { QStringLiteral("text"), text },
                       { QStringLiteral("window"), window } });
    }

    ::testing::AssertionResult gui_client::key(const QString& name, const QString& key, const QString& window)
    {
        return input({ { QStringLiteral("cmd"), QStringLiteral("key") },
                       { QStringLiteral("name"), name },
                       { QStringLiteral("key"), key },
                       { QStringLiteral("window"), window } });
    }

    std::optional<QImage> gui_client::grab(QSize size, const QString& window, QString* why)
    {
        QJsonObject request{ { QStringLiteral("cmd"), QStringLiteral("grab") }, { QStringLiteral("window"), window } };
        if (size.isValid())
        {
            request.insert(QStringLiteral("width"), size.width());
            request.insert(QStringLiteral("height"), size.height());
        }
        const QJsonObject answer = call(request, 20000);
        QImage image;
        if (answer.value(QLatin1String("ok")).toBool())
            image.loadFromData(QByteArray::fromBase64(answer.value(QLatin1String("png")).toString().toLatin1()), "PNG");
        if (image.isNull())
        {
            if (why)
                *why = answer.value(QLatin1String("ok")).toBool() ? QStringLiteral("the PNG does not load") : describe(answer);
            return std::nullopt;
        }
        return image;
    }

    ::testing::AssertionResult gui_client::set_scheme(const QString& scheme, int timeout_ms)
    {
        // The themes arrive from the core shortly after start; until then the switch is refused.
        const QDeadlineTimer deadline(timeout_ms);
        while (true)
        {
            const QJsonObject answer = call({ { QStringLiteral("cmd"), QStringLiteral("scheme") }, { QStringLiteral("scheme"), scheme } });
            if (answer.value(QLatin1String("ok")).toBool())
                return ::testing::AssertionSuccess();
            if (!answer.value(QLatin1String("error")).toString().contains(QLatin1String("not loaded yet")) || deadline.hasExpired() || !running())
                return ::testing::AssertionFailure() << "scheme " << scheme.toStdString() << ": " << describe(answer).toStdString();
            process_.waitForFinished(50);
        }
    }

    QJsonObject gui_client::avatar(const QString& contact, int size)
    {
        return call({ { QStringLiteral("cmd"), QStringLiteral("avatar") }, { QStringLiteral("name"), contact }, { QStringLiteral("size"), size } });
    }

    std::optional<QJsonObject> gui_client::dialog(const QString& contact)
    {
        const QJsonObject answer = call({ { QStringLiteral("cmd"), QStringLiteral("dialogs") } });
        for (const auto& d : answer.value(QLatin1String("dialogs")).toArray())
        {
            if (d.toObject().value(QLatin1String("contact")).toString() == contact)
                return d.toObject();
        }
        return std::nullopt;
    }

    ::testing::AssertionResult gui_client::wait_for_dialog(const QString& contact, const std::function<bool(const QJsonObject&)>& condition,
                                                           const char* what, int timeout_ms)
    {
        const QDeadlineTimer deadline(timeout_ms);
        std::optional<QJsonObject> last;
        while (true)
        {
            last = dialog(contact);
            if (last && condition(*last))
                return ::testing::AssertionSuccess();
            if (deadline.hasExpired() || !running())
                return ::testing::AssertionFailure() << "the dialog with " << contact.toStdString() << " " << what
                                                     << " did not happen; last state "
                                                     << (last ? QJsonDocument(*last).toJson(QJsonDocument::Compact).toStdString() : "none");
            process_.waitForFinished(100);
        }
    }

    ::testing::AssertionResult gui_client::sign_in(const QString& typed_login, const QString& password, int timeout_ms)
    {
        const auto step = [](::testing::AssertionResult r, const char* what) {
            return r ? r : (::testing::AssertionFailure() << what << ": " << r.message());
        };
        if (auto r = step(wait_visible(QStringLiteral("uinInput"), timeout_ms), "the login page"); !r)
            return r;
        if (auto r = step(type(QStringLiteral("uinInput"), typed_login), "typing the login"); !r)
            return r;
        if (auto r = step(wait_for(QStringLiteral("uinInput"), [&](const widget_state& w) { return w.text() == typed_login.trimmed(); },
                                   "holding the typed login"),
                          "the login field");
            !r)
            return r;
        if (auto r = step(click(QStringLiteral("nextButton")), "pressing Sign in"); !r)
            return r;
        if (auto r = step(wait_visible(QStringLiteral("passwordInput"), timeout_ms), "the password step"); !r)
            return r;
        if (auto r = step(type(QStringLiteral("passwordInput"), password), "typing the password"); !r)
            return r;
        if (auto r = step(wait_for(QStringLiteral("passwordInput"), [&](const widget_state& w) { return w.text_length() == password.size(); },
                                   "holding the password"),
                          "the password field");
            !r)
            return r;
        if (auto r = step(key(QStringLiteral("passwordInput"), QStringLiteral("Return")), "pressing Return"); !r)
            return r;
        return step(wait_visible(QStringLiteral("appPage"), timeout_ms), "the application page after sign-in");
    }

    QString gui_client::log_text() const
    {
        QString text;
        QDirIterator it(run_ + QStringLiteral("/state"), QDir::Files, QDirIterator::Subdirectories);
        QStringList files;
        while (it.hasNext())
            files << it.next();
        files.sort();
        files << output_file(run_);
        for (const QString& path : files)
        {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                text += QString::fromUtf8(file.readAll());
        }
        return text;
    }

    ::testing::AssertionResult gui_client::wait_for_log(const QStringList& parts, int timeout_ms)
    {
        const QDeadlineTimer deadline(timeout_ms);
        while (true)
        {
            for (const QString& line : log_text().split(QLatin1Char('\n')))
            {
                if (std::all_of(parts.begin(), parts.end(), [&](const QString& p) { return line.contains(p); }))
                    return ::testing::AssertionSuccess();
            }
            if (deadline.hasExpired() || !running())
                return ::testing::AssertionFailure() << "no log line holds all of: " << parts.join(QStringLiteral(" | ")).toStdString();
            // The log is a file: poll it again shortly, noticing meanwhile a client that ended.
            process_.waitForFinished(100);
        }
    }
}
