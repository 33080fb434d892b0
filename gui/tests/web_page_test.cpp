#include "gui/tests/log_capture.h"

#include "gui/controls/web/web_page.h"
#include "common/config/configuration.h"
#include "gui/controls/general_dialog.h"
#include "gui/url_config.h"
#include "gui/utils/inter_connector.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QTemporaryDir>
#include <QtCore/QScopeGuard>
#include <QtCore/QStandardPaths>
#include <QtCore/QTimer>
#include <QtGui/QDesktopServices>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>
#include <QtPrintSupport/QPrintDialog>
#include <QtPrintSupport/QPrinter>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWebChannel/QWebChannel>
#include <QtWebEngineCore/QWebEngineProfile>
#include <QtWebEngineCore/QWebEngineScriptCollection>
#include <QtWebEngineWidgets/QWebEngineView>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

#include <memory>

#define WAIT_UNTIL(cond) ASSERT_TRUE(QTest::qWaitFor([&] { return bool(cond); }, 30000)) << #cond

// The program's end of the bridge as a page sees it: the channel object "client".
class BridgeClient : public QObject
{
    Q_OBJECT

public Q_SLOTS:
    void postEvent(const QJsonObject& action) { received << action; }

public:
    QList<QJsonObject> received;
};

// Stands in for the desktop's default handlers: records what would have been opened.
class OpenedUrls : public QObject
{
    Q_OBJECT

public Q_SLOTS:
    void open(const QUrl& url) { urls << url; }

public:
    QList<QUrl> urls;
};

// Opens the page's window requests to the test.
class TestWebPage : public Ui::WebPage
{
public:
    using Ui::WebPage::WebPage;
    using Ui::WebPage::chooseFiles;
    using Ui::WebPage::createWindow;
};

namespace
{
    // Serves fixed pages over HTTP on 127.0.0.1, so that test pages have a real web origin.
    class PageServer
    {
    public:
        PageServer()
        {
            QObject::connect(&server_, &QTcpServer::newConnection, [this]() {
                while (auto socket = server_.nextPendingConnection())
                {
                    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                    QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket]() { answer(socket); });
                }
            });
            server_.listen(QHostAddress::LocalHost);
        }

        void setPage(const QString& path, const QByteArray& html) { pages_.insert(path, html); }
        void setRedirect(const QString& path, const QUrl& target) { redirects_.insert(path, target); }
        QUrl url(const QString& path) const { return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path)); }
        QString origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()); }

    private:
        void answer(QTcpSocket* socket)
        {
            QByteArray& request = requests_[socket];
            request += socket->readAll();
            if (!request.contains("\r\n\r\n"))
                return;
            const QList<QByteArray> firstLine = request.left(request.indexOf("\r\n")).split(' ');
            requests_.remove(socket);
            const QString path = firstLine.size() > 1 ? QString::fromLatin1(firstLine[1]).section(u'?', 0, 0) : QString();
            if (const auto redirect = redirects_.constFind(path); redirect != redirects_.cend())
            {
                socket->write("HTTP/1.1 302 Found\r\nLocation: " + redirect->toEncoded() + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                socket->disconnectFromHost();
                return;
            }
            const auto page = pages_.constFind(path);
            const QByteArray body = page == pages_.cend() ? QByteArray("not found") : *page;
            socket->write((page == pages_.cend() ? "HTTP/1.1 404 Not Found\r\n" : "HTTP/1.1 200 OK\r\n") +
                          QByteArray("Content-Type: text/html; charset=utf-8\r\nConnection: close\r\nContent-Length: ") + QByteArray::number(body.size()) +
                          "\r\n\r\n" + body);
            socket->disconnectFromHost();
        }

        QTcpServer server_;
        QHash<QString, QByteArray> pages_;
        QHash<QString, QUrl> redirects_;
        QHash<QTcpSocket*, QByteArray> requests_;
    };

    // Posts one bridge request as soon as the page's own scripts run, before the channel is up.
    const QByteArray bridgePage = R"(<!doctype html><html><head><script>
        window.replies = [];
        window.callbacks = [];
        window.addEventListener('message', function (e) {
            if (e.data && e.data.type === 'functionCallReply') window.replies.push(e.data.data);
            if (e.data && e.data.type === 'callBack') window.callbacks.push(e.data.data);
        });
        window.postMessage({type: 'functionCall', data: {name: 'send', reqId: '7', args: ['GetLanguage', {}]}}, window.location.origin);
        </script></head><body>bridge</body></html>)";

    class WebPageTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            profile_ = std::make_unique<QWebEngineProfile>();
            page_ = new TestWebPage(profile_.get(), 0, QStringLiteral("testapp"), nullptr);
            channel_ = new QWebChannel(page_);
            channel_->registerObject(QStringLiteral("client"), &client_);
            page_->setWebChannel(channel_);
            view_ = std::make_unique<QWebEngineView>();
            view_->setPage(page_);
            view_->resize(640, 480);
            view_->show();
        }

        void TearDown() override
        {
            view_.reset();
            delete page_;
            profile_.reset();
        }

        void load(const QUrl& url)
        {
            bool finished = false;
            bool ok = false;
            auto connection = QObject::connect(page_, &QWebEnginePage::loadFinished, [&](bool success) {
                finished = true;
                ok = success;
            });
            page_->load(url);
            WAIT_UNTIL(finished);
            QObject::disconnect(connection);
            ASSERT_TRUE(ok) << qPrintable(url.toString());
        }

        QVariant eval(const QString& script)
        {
            QVariant result;
            bool done = false;
            page_->runJavaScript(script, [&](const QVariant& value) {
                result = value;
                done = true;
            });
            EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 30000)) << qPrintable(script);
            return result;
        }

        // Waits until a script's value is true in the page.
        bool pageSays(const QString& condition)
        {
            return QTest::qWaitFor([&] { return eval(condition).toBool(); }, 30000);
        }

        std::unique_ptr<QWebEngineProfile> profile_;
        TestWebPage* page_ = nullptr;
        QWebChannel* channel_ = nullptr;
        BridgeClient client_;
        std::unique_ptr<QWebEngineView> view_;
        PageServer server_;
    };
}

TEST_F(WebPageTest, BridgeScriptForwardsRequestsAndDeliversRepliesAndSubscriptionEvents)
{
    server_.setPage(QStringLiteral("/app"), bridgePage);
    page_->injectBridgeScripts(true);
    load(server_.url(QStringLiteral("/app")));

    // The request posted before the channel was ready arrives once it is.
    WAIT_UNTIL(!client_.received.isEmpty());
    const QJsonObject request = client_.received.first();
    EXPECT_EQ(request.value("type").toString(), QStringLiteral("functionCall"));
    EXPECT_EQ(request.value("data").toObject().value("args").toArray().first().toString(), QStringLiteral("GetLanguage"));

    page_->sendFunctionCallReply(QJsonObject{{"reqId", "7"}, {"language", "en"}});
    ASSERT_TRUE(pageSays(QStringLiteral("window.replies.length === 1 && window.replies[0].language === 'en'")));
    // A reply is delivered once: its request is forgotten.
    page_->sendFunctionCallReply(QJsonObject{{"reqId", "7"}, {"language", "de"}});
    page_->updateSubscription(Ui::JsBridgeSubscription::ThemeSettings, QStringLiteral("sub-1"));
    page_->sendFunctionCallBack(QJsonObject{{"subscriptionId", page_->getSubscriptionId(Ui::JsBridgeSubscription::ThemeSettings)}, {"theme", "dark"}});
    ASSERT_TRUE(pageSays(QStringLiteral("window.callbacks.length === 1 && window.callbacks[0].subscriptionId === 'sub-1' && window.callbacks[0].theme === 'dark'")));
    EXPECT_EQ(eval(QStringLiteral("window.replies.length")).toInt(), 1);

    // The page's own deliveries are never echoed back to the program.
    EXPECT_EQ(client_.received.size(), 1);
}

TEST_F(WebPageTest, RequestsFromAFrameOfAnotherOriginAreIgnored)
{
    PageServer other;
    other.setPage(QStringLiteral("/frame"), R"(<!doctype html><script>
        window.parent.postMessage({type: 'functionCall', data: {name: 'send', reqId: 'foreign', args: ['ReadFile', {path: '/etc/passwd'}]}}, '*');
        </script>)");
    server_.setPage(QStringLiteral("/app"), QStringLiteral(R"(<!doctype html><body>
        <iframe id="f" src="%1"></iframe><script>
        document.getElementById('f').addEventListener('load', function () {
            window.postMessage({type: 'functionCall', data: {name: 'send', reqId: 'own', args: ['GetLanguage', {}]}}, window.location.origin);
        });
        </script></body>)").arg(other.url(QStringLiteral("/frame")).toString()).toUtf8());
    page_->injectBridgeScripts(true);
    load(server_.url(QStringLiteral("/app")));

    WAIT_UNTIL(!client_.received.isEmpty());
    // The page's own request came after the frame's, which never reached the program.
    ASSERT_EQ(client_.received.size(), 1);
    EXPECT_EQ(client_.received.first().value("data").toObject().value("reqId").toString(), QStringLiteral("own"));
}

TEST_F(WebPageTest, ServiceWorkersAreRefusedWhenDisabled)
{
    server_.setPage(QStringLiteral("/app"), bridgePage);
    const QString tryRegister = QStringLiteral("window.swResult = 'pending'; navigator.serviceWorker.register('/sw.js').then("
                                               "function () { window.swResult = 'registered'; }, function () { window.swResult = 'refused'; }); true");

    // At injection.
    LogCapture log;
    page_->injectBridgeScripts(false);
    EXPECT_TRUE(log.lines().contains(QStringLiteral("info miniapp.testapp: [SERVICE WORKER]: disable registration")));
    load(server_.url(QStringLiteral("/app")));
    eval(tryRegister);
    ASSERT_TRUE(pageSays(QStringLiteral("window.swResult === 'refused'")));

    // Later, in a page whose scripts allowed them.
    page_->scripts().clear();
    page_->injectBridgeScripts(true);
    load(server_.url(QStringLiteral("/app")));
    log.clear();
    page_->disableServiceWorkers();
    EXPECT_TRUE(log.lines().contains(QStringLiteral("info miniapp.testapp: [SERVICE WORKER]: disable registration")));
    eval(tryRegister);
    ASSERT_TRUE(pageSays(QStringLiteral("window.swResult === 'refused'")));
}

TEST_F(WebPageTest, LoadingAndConsoleAreLoggedInTheAppsCategoryWithSessionIdsMasked)
{
    server_.setPage(QStringLiteral("/app"), "<!doctype html><body>log</body>");
    LogCapture log;
    load(server_.url(QStringLiteral("/app?aimsid=SECRETSESSION")));
    WAIT_UNTIL(log.lines().filter(QStringLiteral("load success")).size() == 1);
    const QString joined = log.lines().join(u'\n');
    EXPECT_TRUE(joined.contains(QStringLiteral("info miniapp.testapp: [LOADING]: QWebEnginePage load success; loading time: ")));
    EXPECT_TRUE(joined.contains(QStringLiteral(" ms. Url: %1/app?aimsid=").arg(server_.origin())));
    EXPECT_FALSE(joined.contains(QStringLiteral("SECRETSESSION")));

    log.clear();
    eval(QStringLiteral("console.warn('first \\n   line'); console.error('second'); true"));
    WAIT_UNTIL(log.lines().contains(QStringLiteral("critical miniapp.testapp: [WEBCONSOLE]: second")));
    EXPECT_TRUE(log.lines().contains(QStringLiteral("warning miniapp.testapp: [WEBCONSOLE]: first line")));

    page_->setJavaScriptLogEnabled(false);
    page_->setJavaScriptLogEnabled(false);
    EXPECT_EQ(log.lines().filter(QStringLiteral("javascript message log disabled")).size(), 1);
    log.clear();
    eval(QStringLiteral("console.error('hidden'); true"));
    page_->setJavaScriptLogEnabled(true);
    eval(QStringLiteral("console.error('shown'); true"));
    WAIT_UNTIL(log.lines().contains(QStringLiteral("critical miniapp.testapp: [WEBCONSOLE]: shown")));
    EXPECT_FALSE(log.lines().join(u'\n').contains(QStringLiteral("hidden")));

    // A page that cannot be reached is a failure.
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost);
    const QUrl unreachable(QStringLiteral("http://127.0.0.1:%1/gone").arg(closed.serverPort()));
    closed.close();
    log.clear();
    page_->load(unreachable);
    WAIT_UNTIL(!log.lines().filter(QStringLiteral("warning miniapp.testapp: [LOADING]: QWebEnginePage load failed; code ")).isEmpty());
}

TEST_F(WebPageTest, LocalPageTalksThroughTheBridge)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("local.html"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bridgePage);
    file.close();
    page_->injectBridgeScripts(true);
    load(QUrl::fromLocalFile(path));

    WAIT_UNTIL(!client_.received.isEmpty());
    page_->sendFunctionCallReply(QJsonObject{{"reqId", "7"}, {"language", "en"}});
    ASSERT_TRUE(pageSays(QStringLiteral("window.replies.length === 1 && window.replies[0].language === 'en'")));
    page_->sendFunctionCallBack(QJsonObject{{"subscriptionId", "s"}});
    ASSERT_TRUE(pageSays(QStringLiteral("window.callbacks.length === 1")));
}

TEST(WebPageSubscriptions, OneIdPerKindNamedInLogs)
{
    QWebEngineProfile profile;
    Ui::WebPage page(&profile, 1, QStringLiteral("tasks"), nullptr);
    LogCapture log;
    using S = Ui::JsBridgeSubscription;

    EXPECT_FALSE(page.subscriptionExists(S::Language));
    page.updateSubscription(S::Language, QStringLiteral("a"));
    page.updateSubscription(S::Language, QStringLiteral("b"));
    page.updateSubscription(S::ButtonPressed, QStringLiteral("c"));
    EXPECT_EQ(page.getSubscriptionId(S::Language), QStringLiteral("b"));
    page.removeSubscription(S::Language);
    page.removeSubscription(S::Language);
    EXPECT_FALSE(page.subscriptionExists(S::Language));
    EXPECT_EQ(page.getSubscriptionId(S::Language), QString());
    EXPECT_TRUE(page.subscriptionExists(S::ButtonPressed));

    EXPECT_EQ(log.lines(), (QStringList{
        QStringLiteral("info miniapp.tasks: update web page subscription, page_id: tasks, subscription: Language, id: a"),
        QStringLiteral("info miniapp.tasks: update web page subscription, page_id: tasks, subscription: Language, id: b"),
        QStringLiteral("info miniapp.tasks: update web page subscription, page_id: tasks, subscription: ButtonPressed, id: c"),
        QStringLiteral("info miniapp.tasks: remove web page subscription, page_id: tasks, subscription: Language, id: b"),
        QStringLiteral("info miniapp.tasks: remove web page subscription, page_id: tasks, subscription: Language, id: "),
    }));

    const std::pair<int, const char*> names[] = {{0, "ThemeSettings"}, {1, "BackButtonPressed"}, {2, "Language"}, {3, "ButtonPressed"}, {4, "UnknownSubscription"}, {-1, "UnknownSubscription"}};
    for (const auto& [value, name] : names)
        EXPECT_EQ(Ui::WebPage::subscriptionName(static_cast<S>(value)), QLatin1String(name)) << value;
}

TEST(WebPageLinks, RedirectingLinksGiveTheirInternalTarget)
{
    Ui::getUrlConfig().updateUrls(QJsonObject{
        {"base", "tessary.example/"},
        {"stickersParsing", QJsonArray{"stickers.tessary.example/s/"}},
        {"zmsRoomParsing", QJsonArray{"rooms.tessary.example/"}},
    });
    const std::pair<const char*, const char*> cases[] = {
        {"https://out.example/page", "https://out.example/page"},
        {"https://r.example/go?u=https%3A%2F%2Fother.example%2Fx", "https://r.example/go?u=https%3A%2F%2Fother.example%2Fx"},
        {"https://r.example/go?u=https%3A%2F%2Ftessary.example%2Fprofile%2F1", "https://tessary.example/profile/1"},
        {"https://r.example/go?a=1&u=stickers.tessary.example%2Fs%2Fpack", "http://stickers.tessary.example/s/pack"},
        // One level deeper: the inner link's own query carries the target.
        {"https://r.example/go?u=https%3A%2F%2Fmid.example%2F%3Fnext%3Dhttps%253A%252F%252Frooms.tessary.example%252Fr1", "https://rooms.tessary.example/r1"},
    };
    for (const auto& [link, expected] : cases)
        EXPECT_EQ(Ui::WebPage::extractExternalUrl(QString::fromLatin1(link)).toStdString(), expected) << link;

    // Without a configured base address no link counts as the client's own.
    Ui::getUrlConfig().clear();
    EXPECT_EQ(Ui::WebPage::extractExternalUrl(QStringLiteral("https://r.example/go?u=https%3A%2F%2Fany.example")).toStdString(), "https://r.example/go?u=https%3A%2F%2Fany.example");
}

TEST_F(WebPageTest, NewWindowsOpenOutsideAndMiddleClicksOpenOnlyWebAddresses)
{
    OpenedUrls opened;
    for (const auto scheme : {"http", "https", "file", "smb"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &opened, "open");
    auto cleanup = qScopeGuard([] {
        for (const auto scheme : {"http", "https", "file", "smb"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    });

    // A tab for a hovered link: the link opens outside and no page is made.
    page_->onLinkHovered(QStringLiteral("https://out.example/a"));
    EXPECT_EQ(page_->createWindow(QWebEnginePage::WebBrowserTab), nullptr);
    ASSERT_EQ(opened.urls.size(), 1);
    EXPECT_EQ(opened.urls.first(), QUrl(QStringLiteral("https://out.example/a")));
    EXPECT_TRUE(page_->hoveredLink().isEmpty());

    // A tab opened by a script: its first address opens outside, a print view stays.
    server_.setPage(QStringLiteral("/print/doc"), "<!doctype html><body>print</body>");
    server_.setPage(QStringLiteral("/other"), "<!doctype html><body>other</body>");
    QWebEnginePage* tab = page_->createWindow(QWebEnginePage::WebBrowserTab);
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(page_->backgroundPage(), tab);
    tab->load(server_.url(QStringLiteral("/print/doc")));
    WAIT_UNTIL(tab->url() == server_.url(QStringLiteral("/print/doc")));
    EXPECT_EQ(page_->backgroundPage(), tab);
    tab->load(server_.url(QStringLiteral("/other")));
    WAIT_UNTIL(page_->backgroundPage() == nullptr);
    ASSERT_EQ(opened.urls.size(), 2);
    EXPECT_EQ(opened.urls.last(), server_.url(QStringLiteral("/other")));

    // Middle clicks: nothing without a hovered link; only web addresses reach the browser.
    EXPECT_EQ(page_->createWindow(QWebEnginePage::WebBrowserBackgroundTab), nullptr);
    const std::pair<const char*, bool> links[] = {{"https://out.example/b", true}, {"file:///etc/passwd", false}, {"smb://host/share", false}};
    for (const auto& [link, opens] : links)
    {
        opened.urls.clear();
        page_->onLinkHovered(QString::fromLatin1(link));
        EXPECT_EQ(page_->createWindow(QWebEnginePage::WebBrowserBackgroundTab), nullptr);
        EXPECT_EQ(opened.urls.size(), opens ? 1 : 0) << link;
    }
}

TEST_F(WebPageTest, CancelledPrintDialogUnloadsTheBackgroundPage)
{
    server_.setPage(QStringLiteral("/doc"), "<!doctype html><body>document</body>");
    load(server_.url(QStringLiteral("/doc")));
    LogCapture log;

    // A second request replaces the first background page.
    page_->onPrintRequested();
    QPointer<QWebEnginePage> first = page_->backgroundPage();
    ASSERT_TRUE(first);
    bool dialogSeen = false;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget()))
        {
            dialogSeen = dialog->windowTitle() == QStringLiteral("Print");
            dialog->reject();
        }
    });
    closer.start(10);
    page_->onPrintRequested();
    EXPECT_NE(page_->backgroundPage(), first.data());
    WAIT_UNTIL(first.isNull());

    WAIT_UNTIL(log.lines().contains(QStringLiteral("info miniapp.testapp: printer dialog rejected")));
    EXPECT_TRUE(dialogSeen);
    EXPECT_TRUE(log.lines().contains(QStringLiteral("info miniapp.testapp: HTML document detected for printing")));
    EXPECT_EQ(page_->backgroundPage(), nullptr);
}

TEST_F(WebPageTest, AcceptedPrintToFileWritesThePageAsPdf)
{
    server_.setPage(QStringLiteral("/doc"), "<!doctype html><body><h1>Printed document</h1></body>");
    load(server_.url(QStringLiteral("/doc")));
    QTemporaryDir dir;
    const QString output = dir.filePath(QStringLiteral("out.pdf"));
    LogCapture log;

    // Without a print system here the dialog offers printing to a PDF file: name one and accept.
    QTimer answerer;
    QObject::connect(&answerer, &QTimer::timeout, [&] {
        if (auto dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget()))
        {
            answerer.stop();
            auto fileName = dialog->findChild<QLineEdit*>(QStringLiteral("filename"));
            ASSERT_NE(fileName, nullptr);
            fileName->setText(output);
            dialog->accept();
        }
    });
    answerer.start(10);
    page_->onPrintRequested();
    WAIT_UNTIL(page_->backgroundPage() == nullptr);

    QFile pdf(output);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_TRUE(pdf.read(5).startsWith("%PDF-"));
    EXPECT_FALSE(log.lines().contains(QStringLiteral("info miniapp.testapp: printer dialog rejected")));
}

// A sign-in that leaves for another site and comes back to the app's own address tells the other
// pages that a self-authorising app signed in.
TEST(WebPageSelfAuth, ReturnToTheRequestedSiteAfterARedirectIsReported)
{
    PageServer app;
    PageServer identity;
    app.setRedirect(QStringLiteral("/start"), identity.url(QStringLiteral("/idp")));
    identity.setRedirect(QStringLiteral("/idp"), app.url(QStringLiteral("/back?code=1")));
    app.setRedirect(QStringLiteral("/back"), app.url(QStringLiteral("/home")));
    app.setPage(QStringLiteral("/home"), "<!doctype html><body>signed in</body>");

    const std::tuple<const char*, bool, int> cases[] = {{"vuzi", true, 1}, {"vuzi", false, 0}, {"testapp", true, 0}};
    for (const auto& [appId, featureOn, reports] : cases)
    {
        auto overrides = std::make_shared<config::external_configuration>();
        overrides->features = {{config::features::vuzi_self_auth, featureOn}};
        config::set_external_configuration(overrides, false);
        auto reset = qScopeGuard([] { config::reset_external_configuration(); });

        QWebEngineProfile profile;
        Ui::WebPage page(&profile, 1, QString::fromLatin1(appId), nullptr);
        QSignalSpy selfAuth(&Utils::InterConnector::instance(), &Utils::InterConnector::appSelfAuthorized);
        QSignalSpy loaded(&page, &QWebEnginePage::loadFinished);
        page.setRequestedUrl(app.url(QStringLiteral("/start")));
        page.load(app.url(QStringLiteral("/start")));
        ASSERT_TRUE(loaded.wait(30000));
        EXPECT_EQ(page.url(), app.url(QStringLiteral("/home")));
        ASSERT_EQ(selfAuth.size(), reports) << appId << featureOn;
        if (reports)
        {
            EXPECT_EQ(selfAuth.first().first().toString(), QLatin1String(appId));
        }
    }
}

TEST_F(WebPageTest, JavaScriptConfirmationsAskInTheStandardDialog)
{
    QWidget window;
    window.resize(800, 600);
    window.show();
    Utils::InterConnector::instance().setMainWindow(&window);
    auto reset = qScopeGuard([] { Utils::InterConnector::instance().setMainWindow(nullptr); });
    server_.setPage(QStringLiteral("/app"), "<!doctype html><body>confirm</body>");
    load(server_.url(QStringLiteral("/app")));

    for (const bool accept : {true, false})
    {
        QString shownText;
        QTimer answerer;
        QObject::connect(&answerer, &QTimer::timeout, [&] {
            auto dialog = Ui::GeneralDialog::activeInstance();
            if (!dialog || !dialog->isVisible())
                return;
            answerer.stop();
            for (auto label : dialog->findChildren<QLabel*>())
                shownText += label->text();
            QTest::mouseClick(dialog->findChild<QPushButton*>(accept ? QStringLiteral("acceptButton") : QStringLiteral("left_button")), Qt::LeftButton);
        });
        answerer.start(10);
        eval(QStringLiteral("window.answer = window.confirm('Delete the task?'); true"));
        EXPECT_EQ(eval(QStringLiteral("window.answer")).toBool(), accept);
        EXPECT_TRUE(shownText.contains(QStringLiteral("Delete the task?")));
    }
}

TEST_F(WebPageTest, FileChoosersAskWithNativeDialogs)
{
    QTemporaryDir dir;
    QFile existing(dir.filePath(QStringLiteral("in.txt")));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();

    // Answers the next file dialog: checks where it starts, then picks a file or cancels.
    auto answerNext = [](QTimer& timer, QString* title, QString* proposed, const QString& pick) {
        QObject::connect(&timer, &QTimer::timeout, [&timer, title, proposed, pick] {
            auto dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            timer.stop();
            *title = dialog->windowTitle();
            *proposed = dialog->selectedFiles().value(0);
            if (pick.isEmpty())
            {
                dialog->reject();
                return;
            }
            dialog->selectFile(pick);
            static_cast<QDialog*>(dialog)->accept();
        });
        timer.start(10);
    };

    // The user's download folder (the test's own home).
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    ASSERT_TRUE(QDir().mkpath(downloads));

    QString title;
    QString proposed;
    {
        QTimer timer;
        answerNext(timer, &title, &proposed, QString());
        EXPECT_EQ(page_->chooseFiles(QWebEnginePage::FileSelectSave, {QStringLiteral("report.pdf")}, {}), QStringList());
        EXPECT_EQ(proposed.toStdString(), QDir(downloads).filePath(QStringLiteral("report.pdf")).toStdString());
    }
    {
        QTimer timer;
        answerNext(timer, &title, &proposed, existing.fileName());
        EXPECT_EQ(page_->chooseFiles(QWebEnginePage::FileSelectOpen, {existing.fileName()}, {QStringLiteral("text/plain")}), QStringList{existing.fileName()});
    }
    {
        QTimer timer;
        answerNext(timer, &title, &proposed, QString());
        EXPECT_EQ(page_->chooseFiles(QWebEnginePage::FileSelectUploadFolder, {}, {}), QStringList());
        EXPECT_EQ(title, QStringLiteral("Select folder to upload"));
    }
}

#include "web_page_test.moc"
