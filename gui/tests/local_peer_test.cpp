#include "gui/utils/local_peer.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <QtCore/QTimer>
#include <QtCore/QtEndian>
#include <QtCore/qtestsupport_core.h>
#include <QtNetwork/QLocalSocket>
#include <QtTest/QSignalSpy>
#include <QtWidgets/QWidget>

#include <memory>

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
