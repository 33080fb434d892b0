#include "gui/tests/dispatcher_fixture.h"

#include "gui/cache/federation_info.h"
#include "gui/gui_settings.h"
#include "gui/main_window/local_pin.h"
#include "gui/data/my_info.h"
#include "gui/utils/inter_connector.h"

#include <QtCore/QFile>
#include <QtTest/QSignalSpy>

using LoginMessagesTest = DispatcherFixture;

TEST_F(LoginMessagesTest, ResultsAndPromptsBecomeSignals)
{
    QStringList seen;
    auto d = dispatcher_;
    QObject::connect(d, &Ui::core_dispatcher::loginResult, [&](int64_t seq, int code) { seen << QStringLiteral("loginResult %1 %2").arg(seq).arg(code); });
    QObject::connect(d, &Ui::core_dispatcher::loginResultAttachPhone, [&](int64_t seq, int code) { seen << QStringLiteral("attach %1 %2").arg(seq).arg(code); });
    QObject::connect(d, &Ui::core_dispatcher::getSmsResult, [&](int64_t, int error, int length, const QString& url, const QString& checks)
    {
        seen << QStringLiteral("sms %1 %2 %3 %4").arg(error).arg(length).arg(url, checks);
    });
    QObject::connect(d, &Ui::core_dispatcher::oauthRequired, [&](const QString& url, const QString& login) { seen << QStringLiteral("oauth %1 [%2]").arg(url, login); });
    QObject::connect(d, &Ui::core_dispatcher::providerAuthRequired, [&](const QString& login) { seen << QStringLiteral("provider ") + login; });
    QObject::connect(d, &Ui::core_dispatcher::needLogin, [&](bool authError) { seen << QStringLiteral("needLogin %1").arg(authError); });
    QObject::connect(d, &Ui::core_dispatcher::needExternalGDPR, [&](const QString& t, const QString& l, const QString& p) { seen << QStringLiteral("gdpr %1 %2 %3").arg(t, l, p); });
    QObject::connect(d, &Ui::core_dispatcher::forceLogout, [&](bool clear) { seen << QStringLiteral("forceLogout %1").arg(clear); });
    QObject::connect(d, &Ui::core_dispatcher::authQrMasterPollResult, [&](int64_t, int e, int http, const QString& json) { seen << QStringLiteral("qrPoll %1 %2 %3").arg(e).arg(http).arg(json); });
    QObject::connect(d, &Ui::core_dispatcher::authQrMasterInitResult, [&](int64_t, int e, const QString& token) { seen << QStringLiteral("qrInit %1 [%2]").arg(e).arg(token); });
    QObject::connect(d, &Ui::core_dispatcher::getSuperappAccessTokenExistsResult, [&](int64_t, bool exists) { seen << QStringLiteral("token %1").arg(exists); });

    struct Case
    {
        const char* name;
        int64_t seq;
        std::function<void(core::coll_helper&)> fill;
        QString expected;
    };
    const Case cases[] = {
        {"login_result", 11, [](core::coll_helper& h) { h.set_value_as_bool("result", true); h.set_value_as_int("error", 5); }, QStringLiteral("loginResult 11 0")},
        {"login_result", 12, [](core::coll_helper& h) { h.set_value_as_int("error", 5); }, QStringLiteral("loginResult 12 5")},
        {"login_result_attach_phone", 13, [](core::coll_helper& h) { h.set_value_as_bool("result", false); h.set_value_as_int("error", 9); }, QStringLiteral("attach 13 9")},
        {"login_get_sms_code_result", 1, [](core::coll_helper& h) { h.set_value_as_bool("result", true); h.set_value_as_int("error", 4); h.set_value_as_string("ivr_url", "https://ivr"); },
         QStringLiteral("sms 0 0 https://ivr ")},
        {"login_get_sms_code_result", 1, [](core::coll_helper& h) { h.set_value_as_int("error", 4); h.set_value_as_int("code_length", 6); h.set_value_as_string("checks", "c"); },
         QStringLiteral("sms 4 6  c")},
        {"login/require_oauth", 0, [](core::coll_helper& h) { h.set_value_as_string("auth_url", "https://a"); h.set_value_as_string("login", "u"); }, QStringLiteral("oauth https://a [u]")},
        {"login/require_oauth_no_login", 0, [](core::coll_helper& h) { h.set_value_as_string("auth_url", "https://a"); h.set_value_as_string("login", "u"); }, QStringLiteral("oauth https://a []")},
        {"login/require_provider_login", 0, [](core::coll_helper& h) { h.set_value_as_string("login", "p"); }, QStringLiteral("provider p")},
        {"need_login", 0, {}, QStringLiteral("needLogin 0")},
        {"need_login", 0, [](core::coll_helper& h) { h.set_value_as_bool("is_auth_error", true); }, QStringLiteral("needLogin 1")},
        {"need_external_gdpr", 0, [](core::coll_helper& h)
            {
                h.set_value_as_string("legal_privacy_policy", "P");
                h.set_value_as_string("legal_license_agreement", "L");
                h.set_value_as_string("legal_terms", "T");
            }, QStringLiteral("gdpr T L P")},
        {"force_logout", 0, [](core::coll_helper& h) { h.set_value_as_bool("clear_data", true); }, QStringLiteral("forceLogout 1")},
        {"auth/qr/master/poll/result", 3, {}, QStringLiteral("qrPoll 0 0 ")},
        {"auth/qr/master/init/result", 3, [](core::coll_helper& h) { h.set_value_as_int("error", 2); }, QStringLiteral("qrInit 2 []")},
        {"auth/has_superapp_access_token/result", 3, [](core::coll_helper& h) { h.set_value_as_bool("exists", true); }, QStringLiteral("token 1")},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        seen.clear();
        send(c.name, c.seq, c.fill);
        deliver();
        EXPECT_EQ(seen, QStringList{c.expected});
    }
    sendNull("need_login", 0);
    deliver();
    EXPECT_EQ(seen.back(), QStringLiteral("needLogin 0"));
}

TEST_F(LoginMessagesTest, CoreLoginsAndNeedLoginDrivePasscodeAndSettings)
{
    auto settings = Ui::get_gui_settings();
    auto pin = Ui::LocalPIN::instance();
    QList<QVariantList> logins;
    QObject::connect(dispatcher_, &Ui::core_dispatcher::coreLogins, [&](bool valid, bool locked, const QString& login)
    {
        logins << QVariantList{valid, locked, login};
    });

    settings->setValue<int>(QStringLiteral("local_pin_timeout"), 0);
    send("core/logins", 0, [](core::coll_helper& h) { h.set_value_as_bool("locked", true); h.set_value_as_bool("has_valid_login", true); h.set_value_as_string("login", "me@x"); });
    deliver();
    EXPECT_TRUE(pin->enabled());
    EXPECT_FALSE(pin->isActivityTimerRunning());
    EXPECT_EQ(logins.back(), (QVariantList{true, true, QStringLiteral("me@x")}));

    settings->setValue<int>(QStringLiteral("local_pin_timeout"), 5);
    send("core/logins", 0, [](core::coll_helper& h) { h.set_value_as_bool("locked", true); });
    deliver();
    EXPECT_TRUE(pin->isActivityTimerRunning());

    // need_login resets the passcode; with "keep_logged_in" false it forgets the last login and stickers.
    for (const bool keep : {true, false})
    {
        SCOPED_TRACE(keep);
        settings->setValue<QString>(QStringLiteral("login_page_last_entered_uin"), QStringLiteral("me@x"));
        settings->setValue<QString>(QStringLiteral("recents_fs_stickers"), QStringLiteral("a,b"));
        settings->setValue<QList<int>>(QStringLiteral("recents_stickers"), {1, 2});
        settings->setValue<bool>(QStringLiteral("keep_logged_in"), keep);
        QString lastUinAtSignal;
        auto connection = QObject::connect(dispatcher_, &Ui::core_dispatcher::needLogin, [&](bool)
        {
            lastUinAtSignal = settings->getValue<QString>("login_page_last_entered_uin", QStringLiteral("absent"));
        });
        pin->setLocked(true);
        send("need_login", 0);
        deliver();
        QObject::disconnect(connection);
        EXPECT_FALSE(pin->enabled());
        EXPECT_FALSE(pin->locked());
        EXPECT_FALSE(pin->isActivityTimerRunning());
        EXPECT_EQ(lastUinAtSignal, keep ? QStringLiteral("me@x") : QString());
        EXPECT_EQ(settings->getValue<QList<int>>("recents_stickers", {}), keep ? (QList<int>{1, 2}) : QList<int>{});
    }
}

TEST_F(LoginMessagesTest, SessionLifeUpdatesSharedState)
{
    auto& hub = Utils::InterConnector::instance();
    hub.setLoginComplete(false);
    QStringList order;
    QObject::connect(dispatcher_, &Ui::core_dispatcher::loginComplete, [&]() { order << QStringLiteral("loginComplete %1").arg(hub.isLoginComplete()); });
    QObject::connect(&hub, &Utils::InterConnector::loginCompleted, [&]() { order << QStringLiteral("loginCompleted"); });
    QObject::connect(dispatcher_, &Ui::core_dispatcher::sessionStarted, [&](const QString& id) { order << QStringLiteral("started %1 %2").arg(id, Ui::MyInfo()->aimId()); });
    QObject::connect(dispatcher_, &Ui::core_dispatcher::authParamsChanged, [&](const Data::AuthParams& p) { order << QStringLiteral("auth %1 %2").arg(p.aimsid, p.tasksAimsid); });

    send("im/created", 0);
    send("session_started", 0, [](core::coll_helper& h) { h.set_value_as_string("aimId", "me@x"); });
    send("login/complete", 0);
    send("auth_data", 0, [](core::coll_helper& h) { h.set_value_as_string("tenantId", "t1"); h.set_value_as_string("aimsid", "s"); h.set_value_as_string("tasks_aimsid", "ts"); });
    deliver();
    EXPECT_TRUE(dispatcher_->isImCreated());
    EXPECT_EQ(Ui::MyInfo()->tenantId(), QStringLiteral("t1"));
    EXPECT_EQ(hub.authParams().aimsid, QString()); // the hub follows only once connected
    EXPECT_EQ(order, (QStringList{QStringLiteral("started me@x me@x"), QStringLiteral("loginComplete 1"),
                                  QStringLiteral("loginCompleted"), QStringLiteral("auth s ts")}));

    // Session end: the flag drops, the federation cache is emptied with a signal per id and stored.
    auto federation = dispatcher_->getFederationInfo();
    federation->setFederation(QStringLiteral("a@fed"), true);
    QSignalSpy federationChanges(federation, &FederationInfoContainer::federationChanged);
    QSignalSpy finished(dispatcher_, &Ui::core_dispatcher::sessionFinished);
    QFile::remove(Ui::core_dispatcher::getFederationInfoPath());
    send("session_finished", 0);
    deliver();
    EXPECT_FALSE(dispatcher_->isImCreated());
    EXPECT_EQ(finished.size(), 1);
    ASSERT_EQ(federationChanges.size(), 1);
    EXPECT_EQ(federationChanges.at(0).at(1).toBool(), false);
    EXPECT_TRUE(QFile::exists(Ui::core_dispatcher::getFederationInfoPath()));
}

TEST_F(LoginMessagesTest, TypedLoginRequests)
{
    dispatcher_->providerAuthCallback(QStringLiteral("code1"), QStringLiteral("state1"), QStringLiteral("me@x"));
    dispatcher_->requestCodeByPhoneCall(QStringLiteral("https://ivr"));
    const auto callback = core_->postsNamed("plexa/auth/callback");
    ASSERT_EQ(callback.size(), 1);
    core::coll_helper c(callback.front().collection, false);
    EXPECT_EQ(c.get_value_as_string("code"), "code1");
    EXPECT_EQ(c.get_value_as_string("state"), "state1");
    EXPECT_EQ(c.get_value_as_string("login"), "me@x");
    const auto call = core_->postsNamed("get_code_by_phone_call");
    ASSERT_EQ(call.size(), 1);
    EXPECT_EQ(core::coll_helper(call.front().collection, false).get_value_as_string("ivr_url"), "https://ivr");
}
