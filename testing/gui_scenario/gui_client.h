#pragma once

// The real main client (the `tessary` program) in its own process, started the way `make run`
// starts it (scripts/start-tessary-client: its own folders, trust file and keyring on a private
// bus), with the test-control channel switched on. The test finds widgets by object name, drives
// them with mouse and key events that enter through the client's window-system input, reads their
// state and grabs whole windows. Every wait polls a condition until a deadline; none sleeps.

#include <gtest/gtest.h>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QImage>
#include <QtNetwork/QLocalSocket>

#include <functional>
#include <optional>

namespace gui_scenario
{
    // A widget as the client reports it (see gui/utils/launch/test_control.h); `found` is false
    // when no widget has that name.
    struct widget_state
    {
        QJsonObject json;

        bool found() const { return json.value(QLatin1String("found")).toBool(); }
        bool visible() const { return json.value(QLatin1String("visible")).toBool(); }
        bool enabled() const { return json.value(QLatin1String("enabled")).toBool(); }
        bool focused() const { return json.value(QLatin1String("focused")).toBool(); }
        QString text() const { return json.value(QLatin1String("text")).toString(); }
        int text_length() const { return json.value(QLatin1String("textLength")).toInt(); }
        QString current() const { return json.value(QLatin1String("current")).toString(); }
    };

    struct client_options
    {
        // Arguments for the tessary program.
        QStringList arguments;
        // Run on the display the test has (a test registered with XVFB, or a developer's own
        // display to watch a scenario: TESSARY_SCENARIO_DISPLAY=1) instead of offscreen.
        bool use_display = qEnvironmentVariable("TESSARY_SCENARIO_DISPLAY") == QLatin1String("1");
        int start_timeout_ms = 30000;
    };

    class gui_client
    {
    public:
        // `run_folder` holds service/ca.pem and service/pellum-config.json; the client keeps
        // everything else there too.
        gui_client(QString name, QString run_folder, client_options options = {});
        ~gui_client();
        gui_client(const gui_client&) = delete;
        gui_client& operator=(const gui_client&) = delete;

        // Starts the program and connects to its control channel.
        ::testing::AssertionResult start();
        // Asks the client to quit and waits for its end; kills what is left after a deadline.
        ::testing::AssertionResult stop(int timeout_ms = 20000);
        bool running() const { return process_.state() != QProcess::NotRunning; }

        // One request over the channel; an answer with "ok" false, or {"ok":false,"error"} when
        // the channel breaks or the deadline passes.
        QJsonObject call(QJsonObject request, int timeout_ms = 10000);

        widget_state widget(const QString& name, const QString& window = {});
        // The visible top-level windows ({"name","class","title","active","geometry"}), to find a
        // dialog's window name.
        QJsonArray windows();
        // Waits until the widget's state satisfies `condition`.
        ::testing::AssertionResult wait_for(const QString& name, const std::function<bool(const widget_state&)>& condition,
                                            const char* what, int timeout_ms = 15000);
        ::testing::AssertionResult wait_visible(const QString& name, int timeout_ms = 15000);

        // Input through the client's window system: the widget must be visible, enabled and not
        // covered. `type` clicks the widget first unless it has the focus.
        ::testing::AssertionResult click(const QString& name, const QString& window = {});
        ::testing::AssertionResult type(const QString& name, const QString& text, const QString& window = {});
        ::testing::AssertionResult key(const QString& name, const QString& key, const QString& window = {});

        // The whole window (by default the active one, else the main window), resized to `size`
        // first when it is valid.
        std::optional<QImage> grab(QSize size = QSize(1280, 800), const QString& window = {}, QString* why = nullptr);
        // "light" or "dark", switched as the user switches it (the scheme mode and the current
        // theme's variant); waits for the themes to arrive from the core first.
        ::testing::AssertionResult set_scheme(const QString& scheme, int timeout_ms = 15000);

        // The contact's avatar as the client's avatar storage gives it ({"default","width","height"});
        // the first read asks the core for the picture.
        QJsonObject avatar(const QString& contact, int size);
        // The latest dialog state per contact the client's GUI received from its core
        // ({"contact","unread","lastMsgId","text","sender"}); waits until one satisfies `condition`.
        std::optional<QJsonObject> dialog(const QString& contact);
        ::testing::AssertionResult wait_for_dialog(const QString& contact, const std::function<bool(const QJsonObject&)>& condition,
                                                   const char* what, int timeout_ms = 20000);

        // Signs in through the login page: types the login, presses Sign in, waits for the
        // password step, types the password and presses Return; then waits for the application page.
        // Sends the request until its reply meets the condition.
        ::testing::AssertionResult wait_reply(const QJsonObject& request, const std::function<bool(const QJsonObject&)>& condition,
                                              const char* what, int timeout_ms = 10000);

        ::testing::AssertionResult sign_in(const QString& typed_login, const QString& password, int timeout_ms = 30000);

        // The client's log files (its state folder) and its standard output and error, joined.
        QString log_text() const;
        ::testing::AssertionResult wait_for_log(const QStringList& parts, int timeout_ms = 20000);

        const QString& name() const { return name_; }
        const QString& run_folder() const { return run_; }

    private:
        ::testing::AssertionResult input(QJsonObject request);
        void kill_all();

        QString name_;
        QString run_;
        client_options options_;
        QProcess process_;
        QLocalSocket socket_;
        qint64 next_id_ = 1;
        QByteArray buffer_;
    };
}
