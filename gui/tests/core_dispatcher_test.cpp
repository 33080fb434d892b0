#include "gui/tests/dispatcher_fixture.h"

#include "gui/gui_settings.h"
#include "gui/utils/application.h"
#include "gui/utils/autostart.h"
#include "gui/voip/voip_proxy.h"

#include "common/app_config/app_config.h"

#include <QtCore/QTemporaryDir>
#include <QtNetwork/QNetworkProxy>

#include <QtCore/QDateTime>
#include <QtCore/QPointer>
#include <QtTest/QSignalSpy>

#include <thread>

TEST(DispatcherRealCore, LinksTheCoreAndReceivesSettingsThenLogins)
{
    Ui::createDispatcher();
    auto dispatcher = Ui::GetDispatcher();
    ASSERT_NE(dispatcher, nullptr);
    QStringList order;
    QObject::connect(dispatcher, &Ui::core_dispatcher::guiSettings, [&order]() { order << QStringLiteral("gui_settings"); });
    QObject::connect(dispatcher, &Ui::core_dispatcher::coreLogins, [&order](bool valid, bool locked, const QString&)
    {
        order << QStringLiteral("core/logins %1 %2").arg(valid).arg(locked);
    });
    ASSERT_TRUE(QTest::qWaitFor([&]() { return order.size() == 2; }, 5000));
    EXPECT_EQ(order, (QStringList{QStringLiteral("gui_settings"), QStringLiteral("core/logins 0 0")}));
    EXPECT_TRUE(Ui::get_gui_settings()->isLoaded());

    // Requests reach the real core; a collection made by the dispatcher is the core's own.
    Ui::gui_coll_helper collection(dispatcher->createCollection(), true);
    ASSERT_NE(collection.get(), nullptr);
    collection.set_value_as_qstring("contact", QStringLiteral("someone@x"));
    const qint64 seq = dispatcher->postMessageToCore("contact/switched", collection.get());
    EXPECT_GT(seq, 0);

    Ui::destroyDispatcher();
    EXPECT_EQ(Ui::GetDispatcher(), nullptr);
}

using DispatcherTest = DispatcherFixture;

TEST_F(DispatcherTest, LinksWithTheGuiSettingsAndUnlinksAtTheEnd)
{
    EXPECT_NE(core_->gui, nullptr);
    EXPECT_EQ(core_->linkedSettings.recents_avatars_size, 52u);
    EXPECT_FALSE(core_->linkedSettings.locale.contains(QLatin1Char('_')));
    EXPECT_EQ(core_->linkedSettings.locale, core_->linkedSettings.locale.toLower());
    Ui::destroyDispatcher();
    EXPECT_EQ(core_->unlinks, 1);
    EXPECT_EQ(core_->gui, nullptr);
    Ui::createDispatcher(new FakeCore()); // TearDown destroys a dispatcher again
}

TEST_F(DispatcherTest, SecondCreateReplacesTheGlobalDispatcher)
{
    QPointer<Ui::core_dispatcher> first = dispatcher_;
    auto other = new FakeCore();
    Ui::createDispatcher(other);
    EXPECT_TRUE(first.isNull());
    EXPECT_NE(Ui::GetDispatcher(), nullptr);
    Ui::destroyDispatcher();
    Ui::createDispatcher(new FakeCore());
}

TEST_F(DispatcherTest, SequenceNumbersCountUpAcrossMessageNames)
{
    Ui::gui_coll_helper a(dispatcher_->createCollection(), true);
    const qint64 first = dispatcher_->postMessageToCore("one", a.get());
    const qint64 second = dispatcher_->postMessageToCore("two", a.get());
    const qint64 third = dispatcher_->postMessageToCore("one", a.get());
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(third, first + 2);
    ASSERT_GE(core_->posts.size(), 3);
    EXPECT_EQ(core_->posts.back().seq, third);
}

TEST_F(DispatcherTest, ReplyRunsTheCallbackOnceThenTheHandler)
{
    QStringList events;
    Ui::gui_coll_helper request(dispatcher_->createCollection(), true);
    core::icollection* seenByCallback = nullptr;
    const qint64 seq = dispatcher_->postMessageToCore("login", request.get(), nullptr, [&](core::icollection* reply)
    {
        seenByCallback = reply;
        events << QStringLiteral("callback %1").arg(core::coll_helper(reply, false).get_value_as_int("error"));
    });
    QObject::connect(dispatcher_, &Ui::core_dispatcher::loginResult, [&](int64_t replySeq, int code)
    {
        events << QStringLiteral("handler %1 %2").arg(replySeq == seq).arg(code);
    });

    // Delivered from another thread, as the core does.
    std::thread coreThread([&]() { send("login_result", seq, [](core::coll_helper& h) { h.set_value_as_int("error", 5); }); });
    coreThread.join();
    deliver();
    send("login_result", seq, [](core::coll_helper& h) { h.set_value_as_int("error", 6); });
    deliver();

    EXPECT_EQ(events, (QStringList{QStringLiteral("callback 5"), QStringLiteral("handler 1 5"), QStringLiteral("handler 1 6")}));
    EXPECT_NE(seenByCallback, nullptr);
}

TEST_F(DispatcherTest, CallbackOfADestroyedReceiverNeverRuns)
{
    bool called = false;
    auto receiver = new QObject();
    Ui::gui_coll_helper request(dispatcher_->createCollection(), true);
    const qint64 seq = dispatcher_->postMessageToCore("x", request.get(), receiver, [&](core::icollection*) { called = true; });
    delete receiver;
    send("x/result", seq);
    deliver();
    EXPECT_FALSE(called);
}

TEST_F(DispatcherTest, VariantMapReplyDropsTheRecordAndRunsItsHandler)
{
    bool called = false;
    QStringList agreement;
    QObject::connect(dispatcher_, &Ui::core_dispatcher::needExternalUserAgreement, [&](const QString& terms, const QString& privacy)
    {
        agreement << terms << privacy;
    });
    Ui::gui_coll_helper request(dispatcher_->createCollection(), true);
    const qint64 seq = dispatcher_->postMessageToCore("x", request.get(), nullptr, [&](core::icollection*) { called = true; });
    core_->gui->receive_qt_message("need_external_user_agreement", seq, QVariantMap{{QStringLiteral("privacy_policy_url"), QStringLiteral("https://p")}});
    deliver();
    // The same name on the collection path runs no handler; the record is gone either way.
    send("need_external_user_agreement", seq);
    deliver();
    EXPECT_FALSE(called);
    EXPECT_EQ(agreement, (QStringList{QString(), QStringLiteral("https://p")}));
}

TEST_F(DispatcherTest, CollectionStaysValidUntilTheHandlerReturns)
{
    QString login;
    QObject::connect(dispatcher_, &Ui::core_dispatcher::coreLogins, [&](bool, bool, const QString& l) { login = l; });
    {
        core::ibase_ptr<core::icollection> collection(core_->create_collection());
        core::coll_helper(collection.get(), false).set_value_as_string("login", "user@x");
        core_->gui->receive_message("core/logins", 0, collection.get());
    } // the core's own reference is gone before delivery
    deliver();
    EXPECT_EQ(login, QStringLiteral("user@x"));
}

TEST_F(DispatcherTest, BadInputIsIgnoredOrReadAsDefaults)
{
    int loginResults = 0;
    int lastCode = -1;
    int smsCalls = 0;
    int smsLength = -1;
    QString smsUrl = QStringLiteral("unset");
    int logins = 0;
    QString lastLogin = QStringLiteral("unset");
    QObject::connect(dispatcher_, &Ui::core_dispatcher::loginResult, [&](int64_t, int code) { ++loginResults; lastCode = code; });
    QObject::connect(dispatcher_, &Ui::core_dispatcher::getSmsResult, [&](int64_t, int, int length, const QString& url, const QString&)
    {
        ++smsCalls;
        smsLength = length;
        smsUrl = url;
    });
    QObject::connect(dispatcher_, &Ui::core_dispatcher::coreLogins, [&](bool, bool, const QString& login) { ++logins; lastLogin = login; });

    struct Case
    {
        const char* name;
        std::function<void()> send;
        std::function<void()> check;
    };
    const Case cases[] = {
        {"reply nobody waits for", [&]() { send("login_result", 987654321, [](core::coll_helper& h) { h.set_value_as_int("error", 3); }); },
         [&]() { EXPECT_EQ(lastCode, 3); }},
        {"negative sequence number", [&]() { send("login_result", -4, [](core::coll_helper& h) { h.set_value_as_bool("result", true); }); },
         [&]() { EXPECT_EQ(lastCode, 0); }},
        {"name without handler", [&]() { send("no/such/message", 1); }, [&]() { EXPECT_EQ(loginResults, 2); }},
        {"name differing in case", [&]() { send("LOGIN_RESULT", 1); }, [&]() { EXPECT_EQ(loginResults, 2); }},
        {"name with a trailing slash", [&]() { send("login_result/", 1); }, [&]() { EXPECT_EQ(loginResults, 2); }},
        {"keys missing", [&]() { send("login_get_sms_code_result", 1); },
         [&]() { EXPECT_EQ(smsCalls, 1); EXPECT_EQ(smsLength, 0); EXPECT_EQ(smsUrl, QString()); }},
        {"keys of another kind", [&]() { send("login_get_sms_code_result", 1, [](core::coll_helper& h)
            {
                h.set_value_as_string("code_length", "six");
                h.set_value_as_int("ivr_url", 7);
                h.set_value_as_int("result", 1);
            }); },
         [&]() { EXPECT_EQ(smsCalls, 2); EXPECT_EQ(smsLength, 0); EXPECT_EQ(smsUrl, QString()); }},
        {"no collection at all", [&]() { sendNull("core/logins", 0); }, [&]() { EXPECT_EQ(logins, 1); EXPECT_EQ(lastLogin, QString()); }},
        {"array where a string belongs", [&]() { send("core/logins", 0, [](core::coll_helper& h) { setStrings(h, "login", {QStringLiteral("a")}); }); },
         [&]() { EXPECT_EQ(logins, 2); EXPECT_EQ(lastLogin, QString()); }},
        {"settings without values", [&]() { send("gui_settings", 0, [](core::coll_helper& h) { h.set_value_as_int("values", 3); }); },
         [&]() { EXPECT_FALSE(Ui::get_gui_settings()->isLoaded()); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        c.send();
        deliver();
        c.check();
    }
}

TEST_F(DispatcherTest, TypingIndicationsEndAfterEightSeconds)
{
    QList<QString> ended;
    QObject::connect(dispatcher_, &Ui::core_dispatcher::typingStatus, [&](const Logic::TypingFires& fires, bool typing)
    {
        EXPECT_FALSE(typing);
        ended << fires.chatterAimId;
    });
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    auto& list = Ui::typingFiresList();
    list = {Logic::TypingFires{QStringLiteral("chat"), QStringLiteral("young"), {}, now - 7000},
            Logic::TypingFires{QStringLiteral("chat"), QStringLiteral("old"), {}, now - 8000}};
    QMetaObject::invokeMethod(dispatcher_, "onTypingTimer");
    EXPECT_EQ(ended, QList<QString>{QStringLiteral("old")});
    ASSERT_EQ(list.size(), 1);
    list.front().time = now - 9000;
    QMetaObject::invokeMethod(dispatcher_, "onTypingTimer");
    EXPECT_EQ(ended, (QList<QString>{QStringLiteral("old"), QStringLiteral("young")}));
    EXPECT_TRUE(list.isEmpty());
}

TEST_F(DispatcherTest, StartsConnectingWithCachePathsUnderSettings)
{
    EXPECT_EQ(dispatcher_->getConnectionState(), Ui::ConnectionState::stateConnecting);
    EXPECT_TRUE(Ui::core_dispatcher::getFoldersCachePath().endsWith(QLatin1String("/settings/folders.json")));
    EXPECT_TRUE(Ui::core_dispatcher::getArchivedChatsCachePath().endsWith(QLatin1String("/settings/archived_chats.json")));
    EXPECT_TRUE(Ui::core_dispatcher::getFederationInfoPath().endsWith(QLatin1String("/settings/federation_info.json")));
}

TEST_F(DispatcherTest, StaleCallbacksAreDroppedBySweepsOnly)
{
    int64_t now = 1'000'000;
    dispatcher_->setTimeSource([&now]() { return now; });
    QList<int> called;
    Ui::gui_coll_helper request(dispatcher_->createCollection(), true);
    const auto post = [&](int tag)
    {
        return dispatcher_->postMessageToCore("x", request.get(), nullptr, [&called, tag](core::icollection*) { called << tag; });
    };

    // A reply 61 s after its post still runs its callback when no sweep came in between:
    // its own arrival runs the callback before it sweeps.
    const qint64 late = post(1);
    now += 61'000;
    send("x/result", late);
    deliver();
    EXPECT_EQ(called, QList<int>{1});

    // Once a sweep has run after the record grew older than 60 s, the reply finds nothing.
    const qint64 stale = post(2);
    now += 61'000;
    send("other", 0); // any message sweeps (at most every 30 s)
    deliver();
    send("x/result", stale);
    deliver();
    EXPECT_EQ(called, QList<int>{1});

    // A young record survives a sweep.
    const qint64 young = post(3);
    now += 31'000;
    send("other", 0);
    deliver();
    send("x/result", young);
    deliver();
    EXPECT_EQ(called, (QList<int>{1, 3}));
}

TEST_F(DispatcherTest, AutoUpdatesFollowLoginWhenAllowed)
{
    QTemporaryDir dir;
    GetAppConfig().init(dir.path());
    GetAppConfig().setValue(QStringLiteral("dev/autoupdates"), false);
    send("login/complete", 0);
    send("logout/complete", 0);
    deliver();
    EXPECT_TRUE(core_->postsNamed("updates/start").isEmpty());
    EXPECT_EQ(core_->postsNamed("updates/stop").size(), 1);

    GetAppConfig().setValue(QStringLiteral("dev/autoupdates"), true);
    Utils::setRegistryValue("updates", 1);
    send("login/complete", 0);
    deliver();
    EXPECT_EQ(core_->postsNamed("updates/start").size(), 1);
    Utils::setRegistryValue("updates", 0);
    EXPECT_EQ(Utils::isAutoUpdateAllowed().reason, QStringLiteral("disabled in registry"));
}

TEST_F(DispatcherTest, SessionEndWaitsForTheCallEngineReset)
{
    auto& voip = dispatcher_->getVoipController();
    qintptr result = 7;
    EXPECT_TRUE(Utils::WindowsEventFilter::handleSessionEnd(voip, &result));
    EXPECT_EQ(result, 0);
    const auto resets = core_->postsNamed("voip_call");
    ASSERT_EQ(resets.size(), 1);
    EXPECT_EQ(core::coll_helper(resets.front().collection, false).get_value_as_string("type"), "voip_reset");

    send("voip_signal", 0, [](core::coll_helper& h) { h.set_value_as_string("sig_type", "voip_reset_complete"); });
    deliver();
    EXPECT_FALSE(Utils::WindowsEventFilter::handleSessionEnd(voip, &result));
    EXPECT_EQ(core_->postsNamed("voip_call").size(), 1);
}

TEST(ProxySettings, ApplicationProxyFollowsTheUserSettings)
{
    struct Case
    {
        int type;
        bool needAuth;
        QNetworkProxy::ProxyType expected;
    };
    for (const auto& c : {Case{0, true, QNetworkProxy::HttpProxy}, Case{4, false, QNetworkProxy::Socks5Proxy},
                          Case{5, false, QNetworkProxy::Socks5Proxy}, Case{-1, true, QNetworkProxy::NoProxy}, Case{1, true, QNetworkProxy::NoProxy}})
    {
        Utils::ProxySettings settings;
        settings.type = c.type;
        settings.proxyServer = QStringLiteral("proxy.local");
        settings.port = 3128;
        settings.needAuth = c.needAuth;
        settings.username = QStringLiteral("u");
        settings.password = QStringLiteral("p");
        Ui::applyProxySettings(settings);
        const QNetworkProxy proxy = QNetworkProxy::applicationProxy();
        EXPECT_EQ(proxy.type(), c.expected);
        if (c.expected != QNetworkProxy::NoProxy)
        {
            EXPECT_EQ(proxy.hostName(), QStringLiteral("proxy.local"));
            EXPECT_EQ(proxy.port(), 3128);
            EXPECT_EQ(proxy.user(), c.needAuth ? QStringLiteral("u") : QString());
        }
    }
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
}
