#include "gui/controls/toast.h"
#include "gui/tests/dispatcher_fixture.h"
#include "gui/tests/log_capture.h"

#include "gui/controls/general_dialog.h"
#include "gui/data/kappel_mirror.h"
#include "gui/gui_settings.h"
#include "gui/url_config.h"
#include "gui/utils/inter_connector.h"
#include "gui/utils/small_dialogs.h"
#include "gui/utils/url_command.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QJsonArray>
#include <QtCore/QTimer>
#include <QtGui/QClipboard>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

namespace
{
    // What a command is and what it parsed, as one text.
    QString describe(const UrlCommand* c)
    {
        if (!c)
            return QStringLiteral("null");
        QString text;
        if (auto x = dynamic_cast<const PhoneAttachedCommand*>(c))
            text = QStringLiteral("PhoneAttached:%1").arg(x->isCancelled());
        else if (auto x = dynamic_cast<const OpenIdCommand*>(c))
            text = QStringLiteral("OpenId:%1|%2|%3").arg(x->id(), x->botParams() ? u'"' + *x->botParams() + u'"' : QStringLiteral("none")).arg(x->inApp());
        else if (dynamic_cast<const CreateChatCommand*>(c))
            text = QStringLiteral("CreateChat");
        else if (dynamic_cast<const CreateChannelCommand*>(c))
            text = QStringLiteral("CreateChannel");
        else if (auto x = dynamic_cast<const OpenChatCommand*>(c))
            text = QStringLiteral("OpenChat:%1|%2").arg(x->stamp()).arg(x->join());
        else if (auto x = dynamic_cast<const OpenContactCommand*>(c))
            text = QStringLiteral("OpenContact:%1").arg(x->id());
        else if (dynamic_cast<const ShowcaseSectionCommand*>(c))
            text = QStringLiteral("Showcase");
        else if (auto x = dynamic_cast<const OpenAppCommand*>(c))
            text = QStringLiteral("OpenApp:%1|%2|%3|%4").arg(x->appId(), x->parameters().path, x->parameters().query, x->parameters().fragment);
        else if (auto x = dynamic_cast<const OpenSurveyCommand*>(c))
            text = QStringLiteral("Survey:%1").arg(x->surveyId());
        else if (auto x = dynamic_cast<const ShowStickerpackCommand*>(c))
            text = QStringLiteral("Stickers:%1").arg(x->storeId());
        else if (auto x = dynamic_cast<const UloCallsCommand*>(c))
            text = QStringLiteral("UloCalls:%1|%2|%3|%4|guest=%5|%6").arg(x->command(), x->linkId(), x->link(), x->domain()).arg(x->isGuest()).arg(x->origin());
        else if (auto x = dynamic_cast<const ZMSCommand*>(c))
            text = QStringLiteral("ZMS:%1|%2|%3|%4").arg(x->scope(), x->domain()).arg(x->callKind()).arg(x->origin());
        else if (dynamic_cast<const AuthModalResult*>(c))
            text = QStringLiteral("AuthModal");
        else if (dynamic_cast<const AuthBrowserResult*>(c))
            text = QStringLiteral("AuthBrowser");
        else if (auto x = dynamic_cast<const CopyToClipboardCommand*>(c))
            text = QStringLiteral("Copy:%1").arg(x->text());
        else if (dynamic_cast<const OpenMessageCommand*>(c))
            text = QStringLiteral("OpenMessage");
        else
            text = QStringLiteral("Plain");
        return text + (c->isValid() ? QString() : QStringLiteral(" (invalid)"));
    }

    class UrlCommandTest : public DispatcherFixture
    {
    protected:
        void SetUp() override
        {
            DispatcherFixture::SetUp();
            dispatcher_->setMessengerShown(true);
            Utils::InterConnector::instance().setLoginComplete(true);
            Ui::getUrlConfig().updateUrls(QJsonObject{
                {"base", "u.tessary.example"},
                {"stickers", "stickers.tessary.example"},
                {"webView", "https://web.tessary.example"},
                {"survey", "https://survey.tessary.example"},
                {"callsParsing", QJsonArray{"calls.tessary.example"}},
                {"zmsRoomParsing", QJsonArray{"rooms.tessary.example/r/"}},
            });
            ASSERT_TRUE(Utils::KappelMirror::instance().updateFromText(R"({"ulo-calls-enabled": true})"));
            core_->posts.clear();
        }

        void TearDown() override
        {
            Utils::InterConnector::instance().setLoginComplete(false);
            Utils::InterConnector::instance().setMainWindow(nullptr);
            Ui::getUrlConfig().clear();
            Utils::KappelMirror::instance().clear();
            DispatcherFixture::TearDown();
        }

        static QString parsed(const QString& link, bool inApp = true, const QString& origin = {})
        {
            return describe(UrlCommandBuilder::parse(link, inApp, origin).get());
        }
    };
}

TEST_F(UrlCommandTest, OwnSchemeLinks)
{
    struct Case
    {
        const char* link;
        const char* expected;
    };
    const Case cases[] = {
        {"tessary://someone", "OpenId:someone|none|1"},
        {"TESSARY://someone/", "OpenId:someone|none|1"},
        {"tessary://bot?start=abc", "OpenId:bot|\"abc\"|1"},
        {"tessary://bot/?start=", "OpenId:bot|\"\"|1"},
        {"tessary://app", "OpenId:app|none|1"},
        {"tessary://people", "OpenId:people|none|1"},
        {"tessary://chat/x?start=1", "OpenId:chat/x|\"1\"|1"},
        {"tessary://copy_to_buffer?text=Hello", "Copy:Hello"},
        {"tessary://copy_to_buffer", "Copy: (invalid)"},
        {"tessary://copy_to_buffer/?x=1", "Copy:x=1"},
        {"tessary://copy_to_buffer/", "Copy: (invalid)"},
        {"tessary://x/attach_phone_result", "PhoneAttached:0"},
        {"corvex://attach_phone_result?cancel=1", "PhoneAttached:1"},
        {"tessary://app/newchat", "CreateChat"},
        {"tessary://app/newchannel", "CreateChannel"},
        {"tessary://app/livechats", "Showcase (invalid)"},
        {"tessary://chat/stamp1?join=1", "OpenChat:stamp1|1"},
        {"tessary://chat/stamp1?join=2&join=1", "OpenChat:stamp1|1"},
        {"tessary://chat/stamp1?Join=1", "OpenChat:stamp1|0"},
        {"tessary://people/p@example.org", "OpenContact:p@example.org"},
        {"tessary://miniapp/tasks/list/1?x=1#top", "OpenApp:tasks|/list/1|x=1|top"},
        {"tessary://miniapp/tasks", "OpenApp:tasks|||"},
        {"tessary://vuzi/compose?to=a@b.example", "OpenApp:vuzi|/compose|to=a@b.example|"},
        {"tessary://survey/12?a=b", "Survey:12"},
        {"tessary://s/pack7", "Stickers:pack7"},
        {"tessary://profile/alice", "OpenId:alice|none|1"},
        {"tessary://authmodal/req1?x=1", "AuthModal"},
        {"tessary://authmodal/req1", "AuthModal (invalid)"},
        {"tessary://authbrowser/?code=1", "AuthBrowser"},
        {"tessary://authbrowser/x", "AuthBrowser (invalid)"},
        {"tessary://unknown/path", "Plain (invalid)"},
        {"tessary://unknown/message/vXYZ", "OpenMessage"},
        {"pellum-messenger://chat/s", "OpenChat:s|0"},
        {"zibbo://someone", "Plain (invalid)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parsed(QString::fromUtf8(c.link)).toStdString(), c.expected) << c.link;
}

TEST_F(UrlCommandTest, MailAndWebLinks)
{
    struct Case
    {
        const char* link;
        const char* expected;
    };
    const Case cases[] = {
        {"mailto:a@b.example?subject=Hi", "OpenApp:vuzi|/compose|to=a@b.example&subject=Hi|"},
        {"mailto:a@b.example", "OpenApp:vuzi|/compose|to=a@b.example&|"},
        {"https://tessary.example/profile/alice", "OpenId:alice|none|1"},
        {"https://tessary.example/other", "Plain (invalid)"},
        {"https://stickers.tessary.example/s/pack9", "Stickers:pack9"},
        {"https://stickers.tessary.example/x/pack9", "Plain (invalid)"},
        {"https://rooms.tessary.example/r/room1?domain=example", "ZMS:r/room1|u.example|5|"},
        {"https://rooms.tessary.example/r/room1?domain=u.tessary.example", "ZMS:r/room1|u.tessary.example|3|"},
        {"https://calls.tessary.example/join/abc", "UloCalls:join|abc|https://calls.tessary.example/join/abc||guest=0|"},
        {"https://calls.tessary.example/join/abc?domain=uexample", "UloCalls:join|abc|https://calls.tessary.example/join/abc?domain=uexample|uexample|guest=1|"},
        {"https://calls.tessary.example/join", "UloCalls:join||https://calls.tessary.example/join||guest=0| (invalid)"},
        {"https://anything.example/message/v1/c3RhbXAxLzQy", "OpenMessage"},
        {"https://anything.example/page", "Plain (invalid)"},
        {"", "Plain (invalid)"},
        {"::::", "Plain (invalid)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parsed(QString::fromUtf8(c.link)).toStdString(), c.expected) << c.link;

    // Calls from outside carry the "deeplink" origin; own-scheme call links build the join link.
    EXPECT_EQ(parsed(QStringLiteral("tessary://calls/join/abc"), false).toStdString(),
              "UloCalls:join|abc|https://calls.tessary.example/join/abc||guest=0|deeplink");
    EXPECT_EQ(parsed(QStringLiteral("tessary://call/r/room?domain=u.tessary.example"), false, QStringLiteral("chat")).toStdString(),
              "ZMS:r/room|u.tessary.example|3|chat");

    // Without sign-in every call is a guest call.
    Utils::InterConnector::instance().setLoginComplete(false);
    EXPECT_EQ(parsed(QStringLiteral("tessary://calls/join/abc")).toStdString(), "UloCalls:join|abc|||guest=1|");
    Ui::getUrlConfig().updateUrls({});
    ASSERT_TRUE(Utils::KappelMirror::instance().updateFromText(R"({"ulo-calls-enabled": false})"));
    EXPECT_EQ(parsed(QStringLiteral("https://calls.tessary.example/join/abc")).toStdString(), "Plain (invalid)");
}

TEST_F(UrlCommandTest, LinksIntoChatsWaitForTheMessenger)
{
    dispatcher_->setMessengerShown(false);
    for (const char* link : {"tessary://someone", "tessary://chat/s", "tessary://people/p", "tessary://app/newchat",
                             "tessary://app/newchannel", "tessary://x/message/vAA"})
    {
        EXPECT_FALSE(UrlCommandBuilder::parse(QString::fromLatin1(link), true, {})->isValid()) << link;
    }
    auto call = UrlCommandBuilder::parse(QStringLiteral("tessary://calls/join/abc"), false, {});
    EXPECT_TRUE(call->isValid());
    EXPECT_FALSE(call->requiresMainPage());
    EXPECT_TRUE(UrlCommandBuilder::parse(QStringLiteral("tessary://someone"), true, {})->requiresMainPage());
}

TEST_F(UrlCommandTest, BuilderHelpers)
{
    EXPECT_TRUE(UrlCommandBuilder::isCallUrlCommand(QStringLiteral("tessary://CALLS/join/a?domain=d")));
    EXPECT_TRUE(UrlCommandBuilder::isCallUrlCommand(QStringLiteral("corvex://call/r?domain=d")));
    EXPECT_FALSE(UrlCommandBuilder::isCallUrlCommand(QStringLiteral("tessary://calls/join/a")));
    EXPECT_FALSE(UrlCommandBuilder::isCallUrlCommand(QStringLiteral("https://calls/join/a?domain=d")));
    EXPECT_EQ(UrlCommandBuilder::composeEmailUrl(QStringLiteral("a@b")), QStringLiteral("pellum-messenger://miniapp/vuzi/compose?to=a@b"));
    EXPECT_EQ(UrlCommandBuilder::prefixUloDomain(QStringLiteral("example")), QStringLiteral("u.example"));
    EXPECT_EQ(UrlCommandBuilder::prefixUloDomain(QStringLiteral("uexample")), QStringLiteral("uexample"));
    EXPECT_EQ(UrlCommandBuilder::prefixUloDomain(QString()), QString());
    EXPECT_EQ(UrlCommandBuilder::ownSchemePrefixes(), (QStringList{"corvex://", "tessary://", "pellum-messenger://"}));

    const auto params = UrlCommandBuilder::messageLinkParams(QStringLiteral("https://h/message/v1/") + QString::fromLatin1(QByteArray("stamp1/42/7").toBase64()));
    EXPECT_EQ(params.value("version").toInt(), 1);
    EXPECT_EQ(params.value("stamp").toString(), QStringLiteral("stamp1"));
    EXPECT_EQ(params.value("messageId").toString(), QStringLiteral("42"));
    EXPECT_EQ(params.value("threadMsgId").toString(), QStringLiteral("7"));
    EXPECT_TRUE(UrlCommandBuilder::messageLinkParams(QStringLiteral("https://h/message/vX/abc")).isEmpty());
    EXPECT_TRUE(UrlCommandBuilder::messageLinkParams(QStringLiteral("https://h/message/v1/abc/")).isEmpty());
    EXPECT_EQ(UrlCommandBuilder::messageLinkParams(QStringLiteral("message/v9/!!!")).size(), 1) << "undecodable payload: only the version";
}

TEST_F(UrlCommandTest, CommandsActThroughTheHub)
{
    auto& hub = Utils::InterConnector::instance();
    QSignalSpy byId(&hub, &Utils::InterConnector::openDialogOrProfileById);
    QSignalSpy group(&hub, &Utils::InterConnector::createGroupChat);
    QSignalSpy cancelled(&hub, &Utils::InterConnector::phoneAttachmentCancelled);
    QSignalSpy modal(&hub, &Utils::InterConnector::onOpenAuthModalResponse);
    QSignalSpy browser(&hub, &Utils::InterConnector::onAuthBrowserResponse);
    QSignalSpy provider(&hub, &Utils::InterConnector::onProviderAuthBrowserResponse);

    UrlCommandBuilder::parse(QStringLiteral("tessary://bot?start=go"), false, {})->execute();
    ASSERT_EQ(byId.size(), 1);
    EXPECT_EQ(byId[0][0].toString(), QStringLiteral("bot"));
    EXPECT_TRUE(byId[0][1].toBool()) << "links from outside force the chat open";
    EXPECT_EQ(byId[0][2].value<std::optional<QString>>(), std::optional<QString>(QStringLiteral("go")));

    UrlCommandBuilder::parse(QStringLiteral("tessary://app/newchat"), true, {})->execute();
    EXPECT_EQ(group.size(), 1);
    UrlCommandBuilder::parse(QStringLiteral("tessary://x/attach_phone_result?cancel=1"), true, {})->execute();
    EXPECT_EQ(cancelled.size(), 1);
    UrlCommandBuilder::parse(QStringLiteral("tessary://authmodal/req9?a=1&b=2"), true, {})->execute();
    EXPECT_EQ(modal.value(0), (QVariantList{QStringLiteral("req9"), QStringLiteral("a=1&b=2")}));

    LogCapture log;
    UrlCommandBuilder::parse(QStringLiteral("tessary://authbrowser?code=17&atoken=SECRET%2BTOKEN&reason=ok"), false, {})->execute();
    ASSERT_EQ(browser.size(), 1);
    EXPECT_EQ(browser[0], (QVariantList{qlonglong(17), QStringLiteral("SECRET+TOKEN"), QStringLiteral("ok")}));
    EXPECT_FALSE(log.messages().join(u'\n').contains(QStringLiteral("SECRET"))) << "the token is never logged";
    UrlCommandBuilder::parse(QStringLiteral("tessary://authbrowser?code=x"), false, {})->execute();
    EXPECT_EQ(browser[1][0], QVariant(qlonglong(0)));

    UrlCommandBuilder::parse(QStringLiteral("tessary://providerauthbrowser?code=c1&state=s1"), false, {})->execute();
    EXPECT_EQ(provider.value(0), (QVariantList{QStringLiteral("c1"), QStringLiteral("s1")}));
    UrlCommandBuilder::parse(QStringLiteral("tessary://providerauthbrowser/google/link?code=c2&state=s2"), false, {})->execute();
    const auto edits = core_->postsNamed("plexa/auth/provider_edit/callback");
    ASSERT_EQ(edits.size(), 1);
    core::coll_helper edit(edits[0].collection, false);
    EXPECT_EQ(edit.get_value_as_qstring("type"), QStringLiteral("google"));
    EXPECT_EQ(edit.get_value_as_qstring("action"), QStringLiteral("link"));
    UrlCommandBuilder::parse(QStringLiteral("tessary://providerauthbrowser?error=denied&code=c&state=s"), false, {})->execute();
    EXPECT_EQ(provider.size(), 1);
    EXPECT_FALSE(log.messages().join(u'\n').contains(QStringLiteral("c2&"))) << "the provider code is masked";

    UrlCommandBuilder::parse(QStringLiteral("tessary://copy_to_buffer?text=Hello%20there"), true, {})->execute();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Hello there"));

    UrlCommandBuilder::parse(QStringLiteral("tessary://miniapp/tasks/list?x=1"), true, {})->execute();
    const auto apps = core_->postsNamed("miniapp/get");
    ASSERT_EQ(apps.size(), 1);
    EXPECT_EQ(core::coll_helper(apps[0].collection, false).get_value_as_qstring("path"), QStringLiteral("/list"));
}

TEST_F(UrlCommandTest, MessageLinksOpenOrSayTheyAreIncorrect)
{
    QWidget window;
    window.resize(600, 400);
    window.show();
    Utils::InterConnector::instance().setMainWindow(&window);
    ASSERT_TRUE(Utils::KappelMirror::instance().updateFromText(R"({"message-link-sharing": "{\"message-link-parsing-enabled\": true}"})"));

    const QString good = QStringLiteral("https://h.example/message/v1/") + QString::fromLatin1(QByteArray("stamp1/42").toBase64());
    UrlCommandBuilder::parse(good, true, {})->execute();
    const auto info = core_->postsNamed("chats/info/get");
    ASSERT_EQ(info.size(), 1);
    EXPECT_EQ(core::coll_helper(info[0].collection, false).get_value_as_qstring("stamp"), QStringLiteral("stamp1"));

    const QString bad = QStringLiteral("https://h.example/message/v1/") + QString::fromLatin1(QByteArray("stamp1").toBase64());
    UrlCommandBuilder::parse(bad, true, {})->execute();
    QStringList toasts;
    for (auto label : window.findChildren<Ui::Toast*>(QStringLiteral("toast")))
        toasts << label->getText();
    EXPECT_EQ(toasts, QStringList{QStringLiteral("Incorrect link")});
}

TEST_F(UrlCommandTest, CallLinksAskOnceAndAreNotRepeatedWithin100ms)
{
    // The confirmation shows inside the main window, so the window is shown.
    QWidget window;
    window.resize(800, 600);
    window.show();
    Utils::InterConnector::instance().setMainWindow(&window);
    Ui::get_gui_settings()->setValue(QStringLiteral("settings_voip_show_join_confirm"), true);
    QSignalSpy closes(&Utils::InterConnector::instance(), &Utils::InterConnector::closeAnySemitransparentWindow);

    int dialogs = 0;
    auto timer = new QTimer(&window);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [&dialogs]()
    {
        auto dialog = Ui::GeneralDialog::activeInstance();
        if (!dialog || dialog->objectName() != QLatin1String("joinConfirmation"))
            return;
        ++dialogs;
        auto box = dialog->findChild<QCheckBox*>();
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("acceptButton")), Qt::LeftButton);
    });
    timer->start();

    LogCapture log;
    QElapsedTimer sinceFirst;
    sinceFirst.start();
    auto first = UrlCommandBuilder::parse(QStringLiteral("tessary://calls/join/room42"), false, {});
    auto second = UrlCommandBuilder::parse(QStringLiteral("tessary://calls/join/room42"), false, {});
    first->execute();
    second->execute();
    first.reset(); // the task keeps its own copies
    ASSERT_TRUE(QTest::qWaitFor([&closes]() { return closes.size() >= 1; }));
    ASSERT_TRUE(QTest::qWaitFor([&dialogs]() { return dialogs == 1; }));
    EXPECT_TRUE(log.contains(QStringLiteral("duplicated call command detected: room42")));
    // "Don't show again" was ticked: the next join asks nothing.
    EXPECT_FALSE(Ui::get_gui_settings()->getValue<bool>("settings_voip_show_join_confirm", true));

    // The same link once the 100 ms window has passed runs again.
    ASSERT_TRUE(QTest::qWaitFor([&sinceFirst]() { return sinceFirst.elapsed() > 150; }));
    UrlCommandBuilder::parse(QStringLiteral("tessary://calls/join/room42"), false, {})->execute();
    ASSERT_TRUE(QTest::qWaitFor([&closes]() { return closes.size() == 2; }));
    EXPECT_EQ(dialogs, 1);
    timer->stop();
}
