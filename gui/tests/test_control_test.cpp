// The test-control channel: off unless asked for, only in the user's private runtime folder,
// and, when on, it finds widgets by name, drives them through the window system's input and
// grabs whole windows.
#include "gui/utils/launch/test_control.h"

#include "gui/styles/themes_container.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtNetwork/QLocalSocket>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
    class TestControlTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE(dir_.isValid());
            runtime_ = dir_.path() + QStringLiteral("/runtime");
            ASSERT_TRUE(QDir().mkpath(runtime_));
            ::chmod(QFile::encodeName(runtime_).constData(), 0700);
            saved_ = qgetenv("XDG_RUNTIME_DIR");
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime_));
        }

        void TearDown() override { qputenv("XDG_RUNTIME_DIR", saved_); }

        // One request and its answer, the event loop running meanwhile (the channel lives on it).
        QJsonObject call(QLocalSocket& socket, const QJsonObject& request)
        {
            return send(socket, QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
        }

        static QJsonObject send(QLocalSocket& socket, const QByteArray& line)
        {
            socket.write(line);
            QByteArray answer;
            const bool answered = QTest::qWaitFor([&] {
                answer += socket.readAll();
                return answer.contains('\n');
            }, 5000);
            EXPECT_TRUE(answered) << line.constData();
            return QJsonDocument::fromJson(answer.left(answer.indexOf('\n'))).object();
        }

        void connect(QLocalSocket& socket, const QString& name)
        {
            socket.connectToServer(runtime_ + QLatin1Char('/') + name);
            ASSERT_TRUE(QTest::qWaitFor([&] { return socket.state() == QLocalSocket::ConnectedState; }, 5000));
        }

        QTemporaryDir dir_;
        QString runtime_;
        QByteArray saved_;
    };
}

TEST_F(TestControlTest, StaysOffUnlessAskedForInAPrivateRuntimeFolder)
{
    qputenv("TESSARY_TEST_CONTROL", "control");
    EXPECT_EQ(Utils::TestControl::takeSocketName(), QStringLiteral("control"));
    EXPECT_FALSE(qEnvironmentVariableIsSet("TESSARY_TEST_CONTROL")) << "no started program inherits the request";
    EXPECT_EQ(Utils::TestControl::takeSocketName(), QString());
    EXPECT_EQ(Utils::TestControl::start(QString()), nullptr);

    for (const char* name : { "../control", "a/b", "/tmp/control", ".hidden", "name with spaces" })
    {
        EXPECT_EQ(Utils::TestControl::start(QString::fromLatin1(name)), nullptr) << name;
    }
    EXPECT_TRUE(QDir(runtime_).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).isEmpty());

    ::chmod(QFile::encodeName(runtime_).constData(), 0755);
    EXPECT_EQ(Utils::TestControl::start(QStringLiteral("control")), nullptr) << "a runtime folder others can enter";
    ::chmod(QFile::encodeName(runtime_).constData(), 0700);
    qunsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(Utils::TestControl::start(QStringLiteral("control")), nullptr) << "no runtime folder";
    EXPECT_FALSE(QFileInfo::exists(runtime_ + QStringLiteral("/control")));
}

TEST_F(TestControlTest, FindsDrivesAndGrabsWidgetsByName)
{
    auto control = Utils::TestControl::start(QStringLiteral("control"));
    ASSERT_NE(control, nullptr);
    struct stat info = {};
    ASSERT_EQ(::stat(QFile::encodeName(runtime_ + QStringLiteral("/control")).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 077, 0u) << "only the user may open the socket";

    QWidget window;
    window.setObjectName(QStringLiteral("TestWindow"));
    auto layout = new QVBoxLayout(&window);
    auto field = new QLineEdit(&window);
    field->setObjectName(QStringLiteral("field"));
    auto secret = new QLineEdit(&window);
    secret->setObjectName(QStringLiteral("secret"));
    secret->setEchoMode(QLineEdit::Password);
    auto button = new QPushButton(QStringLiteral("Go"), &window);
    button->setObjectName(QStringLiteral("go"));
    auto hidden = new QPushButton(QStringLiteral("Hidden"), &window);
    hidden->setObjectName(QStringLiteral("hidden"));
    hidden->hide();
    layout->addWidget(field);
    layout->addWidget(secret);
    layout->addWidget(button);
    auto cover = new QLabel(&window);
    cover->setObjectName(QStringLiteral("cover"));
    window.resize(400, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QSignalSpy clicked(button, &QPushButton::clicked);

    QLocalSocket socket;
    ASSERT_NO_FATAL_FAILURE(connect(socket, QStringLiteral("control")));
    const QJsonObject hello = call(socket, { { "id", 1 }, { "cmd", "hello" } });
    EXPECT_TRUE(hello.value("ok").toBool());
    EXPECT_EQ(hello.value("id").toInt(), 1);
    EXPECT_EQ(hello.value("pid").toInteger(), QCoreApplication::applicationPid());

    // Typing goes through the window: the click gives the field the focus, the keys reach it.
    EXPECT_TRUE(call(socket, { { "cmd", "type" }, { "name", "field" }, { "text", "Hello, World 42" } }).value("ok").toBool());
    EXPECT_TRUE(QTest::qWaitFor([&] { return field->text() == QStringLiteral("Hello, World 42"); }, 5000)) << field->text().toStdString();
    const QJsonObject state = call(socket, { { "cmd", "widget" }, { "name", "field" } });
    EXPECT_EQ(state.value("text").toString(), QStringLiteral("Hello, World 42"));
    EXPECT_TRUE(state.value("focused").toBool());
    EXPECT_EQ(state.value("window").toString(), QStringLiteral("TestWindow"));

    EXPECT_TRUE(call(socket, { { "cmd", "type" }, { "name", "secret" }, { "text", "pa55" } }).value("ok").toBool());
    EXPECT_TRUE(QTest::qWaitFor([&] { return secret->text() == QStringLiteral("pa55"); }, 5000));
    const QJsonObject secretState = call(socket, { { "cmd", "widget" }, { "name", "secret" } });
    EXPECT_FALSE(secretState.contains("text")) << "a password field's text never leaves";
    EXPECT_EQ(secretState.value("textLength").toInt(), 4);

    EXPECT_TRUE(call(socket, { { "cmd", "click" }, { "name", "go" } }).value("ok").toBool());
    EXPECT_TRUE(QTest::qWaitFor([&] { return clicked.count() == 1; }, 5000));

    // Where a user could not click, neither can a test.
    struct Refused
    {
        const char* name;
        const char* why;
    };
    cover->setGeometry(button->geometry());
    cover->show();
    cover->raise();
    for (const Refused& r : { Refused{ "go", "covered" }, Refused{ "hidden", "not visible" }, Refused{ "nothing", "no widget" } })
    {
        const QJsonObject answer = call(socket, { { "cmd", "click" }, { "name", r.name } });
        EXPECT_FALSE(answer.value("ok").toBool()) << r.name;
        EXPECT_TRUE(answer.value("error").toString().contains(QLatin1String(r.why))) << answer.value("error").toString().toStdString();
    }
    cover->hide();
    button->setEnabled(false);
    EXPECT_TRUE(call(socket, { { "cmd", "click" }, { "name", "go" } }).value("error").toString().contains(QLatin1String("disabled")));
    EXPECT_FALSE(call(socket, { { "cmd", "widget" }, { "name", "nothing" } }).value("found").toBool());
    EXPECT_FALSE(call(socket, { { "cmd", "launch" } }).value("ok").toBool());

    // The scheme switches as the user's choice does, once the themes are there.
    auto& themes = Styling::getThemesContainer();
    EXPECT_TRUE(call(socket, { { "cmd", "scheme" }, { "scheme", "dark" } }).value("error").toString().contains(QLatin1String("not loaded")));
    themes.loadThemesMeta(QString(), false);
    themes.loadThemesMeta(QString(), true);
    themes.setCurrentTheme(QStringLiteral("default"), true);
    ASSERT_NE(themes.getCurrentTheme(), nullptr);
    EXPECT_FALSE(call(socket, { { "cmd", "scheme" }, { "scheme", "sepia" } }).value("ok").toBool());
    const QJsonObject dark = call(socket, { { "cmd", "scheme" }, { "scheme", "dark" } });
    EXPECT_TRUE(dark.value("ok").toBool()) << dark.value("error").toString().toStdString();
    EXPECT_TRUE(themes.isDarkTheme());
    EXPECT_EQ(themes.getSchemeMode(), 1);
    EXPECT_TRUE(call(socket, { { "cmd", "scheme" }, { "scheme", "light" } }).value("ok").toBool());
    EXPECT_FALSE(themes.isDarkTheme());
    EXPECT_EQ(themes.getSchemeMode(), 0);

    const QJsonObject grab = call(socket, { { "cmd", "grab" }, { "window", "TestWindow" }, { "width", 640 }, { "height", 400 } });
    ASSERT_TRUE(grab.value("ok").toBool()) << grab.value("error").toString().toStdString();
    const QImage image = QImage::fromData(QByteArray::fromBase64(grab.value("png").toString().toLatin1()), "PNG");
    EXPECT_EQ(image.size(), QSize(640, 400));
    EXPECT_EQ(grab.value("dpr").toDouble(), 1.0);
    EXPECT_EQ(window.size(), QSize(640, 400));

    // A line that is not JSON gets an error and the channel goes on.
    EXPECT_FALSE(send(socket, "not json\n").value("ok").toBool());
    EXPECT_TRUE(call(socket, { { "id", 7 }, { "cmd", "hello" } }).value("ok").toBool());

    control.reset();
    EXPECT_FALSE(QFileInfo::exists(runtime_ + QStringLiteral("/control"))) << "the socket goes with the channel";
}
