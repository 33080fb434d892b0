#include "gui/utils/local_peer.h"
#include "gui/utils/single_instance_guard.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <QtCore/QTimer>
#include <QtCore/QtEndian>
#include <QtCore/qtestsupport_core.h>
#include <QtNetwork/QLocalSocket>
#include <QtTest/QSignalSpy>
#include <QtWidgets/QWidget>

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
    // Sends raw bytes to the main instance in the given pieces and collects its reply until it
    // closes the connection (or the time-out passes).
    QByteArray exchangeRaw(const QList<QByteArray>& pieces, int waitMs = 1000)
    {
        QLocalSocket socket;
        socket.connectToServer(Utils::LocalPeer::serverPath());
        if (!socket.waitForConnected(2000))
            return "not connected";
        for (const auto& piece : pieces)
        {
            socket.write(piece);
            socket.flush();
            QTest::qWait(20);
        }
        QByteArray reply;
        (void)QTest::qWaitFor([&]()
        {
            reply += socket.readAll();
            return socket.state() == QLocalSocket::UnconnectedState;
        }, waitMs);
        return reply + socket.readAll();
    }

    QByteArray framed(const QByteArray& text)
    {
        char prefix[4];
        qToBigEndian<quint32>(quint32(text.size()), prefix);
        return QByteArray(prefix, 4) + text;
    }

    class LocalPeerTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            main_ = std::make_unique<Utils::LocalPeer>(nullptr, true);
            ASSERT_TRUE(main_->isListening());
        }

        std::unique_ptr<Utils::LocalPeer> main_;
        Utils::LocalPeer second_{nullptr, false};
    };
}

TEST_F(LocalPeerTest, UrlAndFileCommandsReachTheMainInstance)
{
    QSignalSpy urls(main_.get(), &Utils::LocalPeer::schemeUrl);
    QSignalSpy files(main_.get(), &Utils::LocalPeer::schemeFile);
    QSignalSpy sent(&second_, &Utils::LocalPeer::commandSent);

    second_.sendUrlCommand(QStringLiteral("pellum-messenger://chat?id=ü"));
    ASSERT_TRUE(QTest::qWaitFor([&]() { return urls.size() == 1 && sent.size() == 1; }, 3000));
    EXPECT_EQ(urls.at(0).at(0).toString(), QStringLiteral("pellum-messenger://chat?id=ü"));

    second_.sendFileCommand(QStringLiteral("/tmp/a b.eml"));
    ASSERT_TRUE(QTest::qWaitFor([&]() { return files.size() == 1 && sent.size() == 2; }, 3000));
    EXPECT_EQ(files.at(0).at(0).toString(), QStringLiteral("/tmp/a b.eml"));
    EXPECT_EQ(urls.size(), 1);
}

TEST_F(LocalPeerTest, WindowHandleAndProcessIdRequests)
{
    QSignalSpy activate(main_.get(), &Utils::LocalPeer::needActivate);
    QSignalSpy hwnds(&second_, &Utils::LocalPeer::hwndReceived);
    QSignalSpy pids(&second_, &Utils::LocalPeer::processIdReceived);

    // No main window yet: a zero handle and no activation.
    second_.requestHwndAndActivate();
    ASSERT_TRUE(QTest::qWaitFor([&]() { return hwnds.size() == 1; }, 3000));
    EXPECT_EQ(hwnds.at(0).at(0).value<uintptr_t>(), 0u);
    EXPECT_EQ(activate.size(), 0);

    QWidget window;
    main_->setMainWindow(&window);
    second_.requestHwndAndActivate();
    ASSERT_TRUE(QTest::qWaitFor([&]() { return hwnds.size() == 2; }, 3000));
    EXPECT_EQ(hwnds.at(1).at(0).value<uintptr_t>(), uintptr_t(window.winId()));
    EXPECT_EQ(activate.size(), 1);

    second_.requestProcessId();
    ASSERT_TRUE(QTest::qWaitFor([&]() { return pids.size() == 1; }, 3000));
    EXPECT_EQ(pids.at(0).at(0).value<quint32>(), quint32(QCoreApplication::applicationPid()));
}

TEST_F(LocalPeerTest, RawRequestsAreFramedAndAnswered)
{
    QSignalSpy urls(main_.get(), &Utils::LocalPeer::schemeUrl);
    const QByteArray ack("zibbo");
    const QByteArray zeroHandle(8, '\0');

    struct Case
    {
        const char* name;
        QList<QByteArray> pieces;
        QByteArray reply;
        int urlCount;
    };
    const QByteArray url = framed("execute_url_command:pellum-messenger://x");
    const Case cases[] = {
        {"length first, text later", {url.left(4), url.mid(4)}, {}, 1},
        {"text split", {url.left(2), url.mid(2, 9), url.mid(11)}, {}, 1},
        {"prefix alone", {framed("execute_url_command:")}, ack, 0},
        {"prefix in other case", {framed("EXECUTE_URL_COMMAND:pellum-messenger://x")}, ack, 0},
        {"unknown command", {framed("hello")}, ack, 0},
        {"window handle without window", {framed("get_hwnd_and_activate")}, zeroHandle, 0},
    };
    int expectedUrls = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const QByteArray reply = exchangeRaw(c.pieces, c.reply.isEmpty() ? 300 : 2000);
        EXPECT_EQ(reply, c.reply);
        expectedUrls += c.urlCount;
        EXPECT_TRUE(QTest::qWaitFor([&]() { return urls.size() == expectedUrls; }, 1000));
    }
}

TEST_F(LocalPeerTest, ShutdownIsAcknowledgedAndEndsTheEventLoop)
{
    QSignalSpy sent(&second_, &Utils::LocalPeer::commandSent);
    QEventLoop loop;
    QTimer::singleShot(5000, &loop, [&loop]() { loop.exit(1); });
    QTimer::singleShot(0, &second_, &Utils::LocalPeer::requestShutdown);
    EXPECT_EQ(loop.exec(), 0);
    EXPECT_TRUE(QTest::qWaitFor([&]() { return sent.size() == 1; }, 1000));
}

TEST(LocalPeerNoServer, RequesterReportsErrorWhenNoMainInstanceAnswers)
{
    Utils::LocalPeer second(nullptr, false);
    QSignalSpy errors(&second, &Utils::LocalPeer::error);
    QSignalSpy sent(&second, &Utils::LocalPeer::commandSent);
    second.sendUrlCommand(QStringLiteral("pellum-messenger://x"));
    ASSERT_TRUE(QTest::qWaitFor([&]() { return errors.size() >= 1; }, 5000));
    EXPECT_EQ(sent.size(), 0);
}

TEST(LocalPeerNoServer, SecondStartWaitsForAMainInstanceThatIsStillStarting)
{
    Utils::LocalPeer second(nullptr, false);
    QSignalSpy pids(&second, &Utils::LocalPeer::processIdReceived);
    second.requestProcessId();
    std::unique_ptr<Utils::LocalPeer> late;
    QTimer::singleShot(500, [&late]() { late = std::make_unique<Utils::LocalPeer>(nullptr, true); });
    EXPECT_TRUE(QTest::qWaitFor([&]() { return pids.size() == 1; }, 5000));
}

TEST(UserHash, FirstEightHexDigitsOfTheUserNameDigest)
{
    const QByteArray savedUser = qgetenv("USER");
    const QByteArray savedUserName = qgetenv("USERNAME");
    qputenv("USER", "alice");
    EXPECT_EQ(Utils::getUserHash(), QStringLiteral("6384e2b2")); // md5("alice") = 6384e2b2...
    qputenv("USER", "");
    qputenv("USERNAME", "alice");
    EXPECT_EQ(Utils::getUserHash(), QStringLiteral("6384e2b2"));
    qunsetenv("USERNAME");
    EXPECT_EQ(Utils::getUserHash(), QStringLiteral("d41d8cd9"));
    qputenv("USER", "bob");
    EXPECT_NE(Utils::getUserHash(), QStringLiteral("6384e2b2"));
    qputenv("USER", savedUser);
    qputenv("USERNAME", savedUserName);
}

namespace
{
    // Opens a raw connection to the main instance and waits until it is connected.
    std::unique_ptr<QLocalSocket> openRaw()
    {
        auto socket = std::make_unique<QLocalSocket>();
        socket->connectToServer(Utils::LocalPeer::serverPath());
        (void)QTest::qWaitFor([&]() { return socket->state() != QLocalSocket::ConnectingState; }, 2000);
        return socket;
    }

    bool closedByServer(QLocalSocket& socket, int ms = 5000)
    {
        return QTest::qWaitFor([&]()
        {
            socket.readAll();
            return socket.state() == QLocalSocket::UnconnectedState;
        }, ms);
    }
}

TEST_F(LocalPeerTest, OversizedAndSilentRequestsAreDropped)
{
    QSignalSpy urls(main_.get(), &Utils::LocalPeer::schemeUrl);
    struct Case
    {
        const char* name;
        QByteArray bytes;
    };
    char huge[4];
    qToBigEndian<quint32>(0x7ffffff0u, huge);
    const QByteArray tooLong = "execute_url_command:pellum-messenger://x/" + QByteArray(Utils::LocalPeer::maxFrameBytes, 'a');
    const Case cases[] = {
        {"length near 2 GiB", QByteArray(huge, 4) + QByteArray(1024, 'a')},
        {"whole request beyond the cap", framed(tooLong)},
        {"negative length", QByteArray("\xff\xff\xff\xf0", 4) + "execute_url_command:pellum-messenger://x"},
        {"nothing at all", {}},
        {"part of the length only", QByteArray("\0\0", 2)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto socket = openRaw();
        ASSERT_EQ(socket->state(), QLocalSocket::ConnectedState);
        socket->write(c.bytes);
        socket->flush();
        EXPECT_TRUE(closedByServer(*socket));
        EXPECT_EQ(urls.size(), 0);
    }

    // A long but bounded URL still passes.
    const QString longUrl = QStringLiteral("pellum-messenger://x/") + QString(Utils::LocalPeer::maxFrameBytes - 100, QLatin1Char('b'));
    second_.sendUrlCommand(longUrl);
    ASSERT_TRUE(QTest::qWaitFor([&]() { return urls.size() == 1; }, 3000));
    EXPECT_EQ(urls.at(0).at(0).toString(), longUrl);
}

TEST_F(LocalPeerTest, HoldsABoundedNumberOfConnections)
{
    std::vector<std::unique_ptr<QLocalSocket>> sockets;
    int most = 0;
    for (int i = 0; i < 200; ++i)
    {
        auto socket = std::make_unique<QLocalSocket>();
        socket->connectToServer(Utils::LocalPeer::serverPath());
        sockets.push_back(std::move(socket));
        QCoreApplication::processEvents();
        most = std::max(most, main_->connectionCount());
    }
    (void)QTest::qWaitFor([&]()
    {
        most = std::max(most, main_->connectionCount());
        return std::all_of(sockets.begin(), sockets.end(), [](const auto& s) { return s->state() == QLocalSocket::UnconnectedState; });
    }, 10000);
    EXPECT_LE(most, Utils::LocalPeer::maxConnections);
    EXPECT_TRUE(std::all_of(sockets.begin(), sockets.end(), [](const auto& s) { return s->state() == QLocalSocket::UnconnectedState; }))
        << "idle connections stay open";
    sockets.clear();

    // Once they are gone, the channel serves again.
    QSignalSpy pids(&second_, &Utils::LocalPeer::processIdReceived);
    second_.requestProcessId();
    EXPECT_TRUE(QTest::qWaitFor([&]() { return pids.size() == 1; }, 3000));
}

// Another user of the machine may not talk to the main instance even if the socket file and its
// folder were opened up: the server checks the peer's user id.
TEST_F(LocalPeerTest, ConnectionsOfAnotherUserAreRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "switching to another user needs root";
    QSignalSpy urls(main_.get(), &Utils::LocalPeer::schemeUrl);
    const QString path = Utils::LocalPeer::serverPath();
    const QFileInfo info(path);
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    const QByteArray name = QFile::encodeName(info.fileName());
    ASSERT_EQ(::chmod(folder.constData(), 0711), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0777), 0);
    const QByteArray request = framed("execute_url_command:pellum-messenger://x/?token=stolen");

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        // Only system calls from here on: the child of a threaded process.
        if (::chdir(folder.constData()) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(10);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
            ::_exit(11);
        if (::write(fd, request.constData(), size_t(request.size())) != request.size())
            ::_exit(12);
        pollfd wait{fd, POLLIN, 0};
        if (::poll(&wait, 1, 5000) != 1)
            ::_exit(13);
        // Closed with the request unread: an end of file or a reset, never an answer.
        char byte;
        const ssize_t got = ::read(fd, &byte, 1);
        ::_exit(got == 0 || (got < 0 && errno == ECONNRESET) ? 0 : 14);
    }
    int status = -1;
    EXPECT_TRUE(QTest::qWaitFor([&]() { return ::waitpid(child, &status, WNOHANG) == child; }, 10000));
    ::chmod(folder.constData(), 0700);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the connection was not closed at once";
    QCoreApplication::processEvents();
    EXPECT_EQ(urls.size(), 0);
}

// The channel and the guard's lock live in a private folder of this user, never in the shared
// temporary folder, whatever state the runtime folder is in.
TEST(LocalPeerFolder, NeverInASharedFolder)
{
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray savedTemp = qgetenv("TMPDIR");
    QTemporaryDir shared;
    ASSERT_TRUE(shared.isValid());
    ASSERT_EQ(::chmod(QFile::encodeName(shared.path()).constData(), 01777), 0);
    qputenv("TMPDIR", QFile::encodeName(shared.path()));
    const QString userName = QString::fromLocal8Bit(::getpwuid(::geteuid())->pw_name);
    const QString prepared = shared.filePath(QStringLiteral("runtime-") + userName);

    struct Case
    {
        const char* name;
        std::function<void()> arrange;
    };
    const Case cases[] = {
        {"runtime folder unset", []() { qunsetenv("XDG_RUNTIME_DIR"); }},
        {"runtime folder is a file", [&shared]()
         {
             QFile file(shared.filePath(QStringLiteral("file")));
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             qputenv("XDG_RUNTIME_DIR", QFile::encodeName(file.fileName()));
         }},
        {"fallback folder prepared by another user", [&prepared]()
         {
             qunsetenv("XDG_RUNTIME_DIR");
             if (::geteuid() != 0)
                 return;
             ASSERT_TRUE(QDir().mkpath(prepared));
             ASSERT_EQ(::chown(QFile::encodeName(prepared).constData(), 65534, 65534), 0);
             ASSERT_EQ(::chmod(QFile::encodeName(prepared).constData(), 0777), 0);
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        c.arrange();
        const QFileInfo socket(Utils::LocalPeer::serverPath());
        const QString folder = socket.absolutePath();
        EXPECT_FALSE(folder.startsWith(shared.path())) << folder.toStdString();
        struct stat status{};
        ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &status), 0) << folder.toStdString();
        EXPECT_TRUE(S_ISDIR(status.st_mode));
        EXPECT_EQ(status.st_uid, ::geteuid());
        EXPECT_EQ(status.st_mode & 0777, 0700u);

        {
            Utils::SingleInstanceGuard guard(Utils::SingleInstanceGuard::Kind::Application);
            EXPECT_TRUE(guard.isMainInstance());
            Utils::LocalPeer main(nullptr, true);
            EXPECT_TRUE(main.isListening());
            Utils::LocalPeer second(nullptr, false);
            QSignalSpy urls(&main, &Utils::LocalPeer::schemeUrl);
            second.sendUrlCommand(QStringLiteral("pellum-messenger://x"));
            EXPECT_TRUE(QTest::qWaitFor([&]() { return urls.size() == 1; }, 3000));
            // Nothing of ours lands in the shared folder or in a folder another user prepared.
            EXPECT_EQ(QDir(shared.path()).entryList({QStringLiteral("*.lock"), QStringLiteral("*_*")}, QDir::AllEntries | QDir::System | QDir::Hidden),
                      QStringList());
            EXPECT_EQ(QDir(prepared).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System | QDir::Hidden), QStringList());
        }
    }
    qputenv("XDG_RUNTIME_DIR", savedRuntime);
    qputenv("TMPDIR", savedTemp);
}
