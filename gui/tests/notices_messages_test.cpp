#include "gui/tests/dispatcher_fixture.h"

#include "gui/data/my_info.h"
#include "gui/utils/inter_connector.h"
#include "gui/utils/proxy_settings.h"

#include <QtNetwork/QNetworkProxy>

#include <QtCore/QJsonObject>

namespace
{
    using Fill = std::function<void(core::coll_helper&)>;

    class NoticesMessagesTest : public DispatcherFixture
    {
    protected:
        void SetUp() override
        {
            DispatcherFixture::SetUp();
            Ui::typingFiresList().clear();
            core_->posts.clear();
        }

        void TearDown() override
        {
            Ui::typingFiresList().clear();
            DispatcherFixture::TearDown();
        }

        static void addCollection(core::coll_helper& h, core::iarray* array, const Fill& fill)
        {
            core::ibase_ptr<core::icollection> element(h->create_collection());
            core::coll_helper e(element.get(), false);
            fill(e);
            core::ibase_ptr<core::ivalue> value(h->create_value());
            value->set_as_collection(element.get());
            array->push_back(value.get());
        }

        void typing(const char* name, const char* chat, const char* member, const char* memberName)
        {
            send(name, 0, [&](core::coll_helper& h)
            {
                h.set_value_as_string("aimId", chat);
                h.set_value_as_string("chatterAimId", member);
                h.set_value_as_string("chatterName", memberName);
            });
            deliver();
        }

        static QStringList typingList()
        {
            QStringList out;
            for (const auto& entry : std::as_const(Ui::typingFiresList()))
                out << entry.aimId + u'/' + entry.chatterAimId + u'/' + entry.chatterName;
            return out;
        }

        core::coll_helper lastPost(const std::string& name) const
        {
            const auto posts = core_->postsNamed(name);
            return core::coll_helper(posts.isEmpty() ? nullptr : posts.back().collection, false);
        }
    };

    const std::string hugeText(2 * 1024 * 1024, 'x');
}

TEST_F(NoticesMessagesTest, TypingKeepsOneEntryPerChatAndMember)
{
    QStringList emitted;
    QObject::connect(dispatcher_, &Ui::core_dispatcher::typingStatus, [&](const Logic::TypingFires& t, bool isTyping)
    {
        emitted << t.aimId + u'/' + t.chatterAimId + u'/' + t.chatterName + (isTyping ? u'+' : u'-');
    });

    typing("typing", "chat", "ann", "Ann");
    const qint64 firstTime = Ui::typingFiresList().front().time;
    typing("typing", "chat", "ann", "Ann Renamed");
    typing("typing", "other", "ann", "Ann");
    EXPECT_EQ(typingList(), (QStringList{"chat/ann/Ann", "other/ann/Ann"})) << "the first name stays; two chats, two entries";
    EXPECT_GE(Ui::typingFiresList().front().time, firstTime);

    typing("typing/stop", "chat", "nobody", "N");
    EXPECT_EQ(typingList().size(), 2) << "a stop for an unknown pair changes nothing";
    typing("typing/stop", "chat", "ann", "Ann");
    EXPECT_EQ(typingList(), (QStringList{"other/ann/Ann"}));

    EXPECT_EQ(emitted, (QStringList{"chat/ann/Ann+", "chat/ann/Ann Renamed+", "other/ann/Ann+", "chat/nobody/N-", "chat/ann/Ann-"}))
        << "every message is signalled with its own record";
}

TEST_F(NoticesMessagesTest, TypedRequestsWriteTheirKeys)
{
    const qint64 seqReaders = dispatcher_->getMessageReaders(QStringLiteral("12345678901234"), QStringLiteral("chat@x"));
    EXPECT_GT(seqReaders, 0);
    EXPECT_EQ(lastPost("message/readers").get_value_as_qstring("messageId"), QStringLiteral("12345678901234"));
    EXPECT_EQ(lastPost("message/readers").get_value_as_qstring("chatSn"), QStringLiteral("chat@x"));
    dispatcher_->getMessageStatus(QStringLiteral("1"), QStringLiteral("c"));
    dispatcher_->getMessageCsvReadReport(QStringLiteral("2"), QStringLiteral("c"));
    dispatcher_->getUnreads(QStringLiteral("ann"));
    EXPECT_EQ(lastPost("message/csvReadReport").get_value_as_qstring("messageId"), QStringLiteral("2"));
    EXPECT_EQ(lastPost("unreads/get").get_value_as_qstring("contact"), QStringLiteral("ann"));

    dispatcher_->localPinEntered(QStringLiteral("1234"));
    EXPECT_EQ(lastPost("localpin/entered").get_value_as_qstring("password"), QStringLiteral("1234"));
    dispatcher_->disableLocalPin();
    ASSERT_EQ(core_->postsNamed("localpin/disable").size(), 1);
    EXPECT_TRUE(core_->postsNamed("localpin/disable").front().collection) << "an empty collection is sent";
    dispatcher_->getSessions();
    dispatcher_->requestProviders();
    EXPECT_FALSE(core_->postsNamed("sessions/get").front().collection);
    EXPECT_FALSE(core_->postsNamed("plexa/providers").front().collection);
    dispatcher_->providerEditCallback(QStringLiteral("code"), QStringLiteral("state"), QStringLiteral("linked"), QStringLiteral("esia"));
    EXPECT_EQ(lastPost("plexa/auth/provider_edit/callback").get_value_as_qstring("action"), QStringLiteral("linked"));
    EXPECT_EQ(lastPost("plexa/auth/provider_edit/callback").get_value_as_qstring("state"), QStringLiteral("state"));
}

// Each message with good, missing, wrong-typed and huge input: the handler's fallback, never a crash.
TEST_F(NoticesMessagesTest, HandlersFallBackOnBadInput)
{
    QStringList got;
    QObject::connect(dispatcher_, &Ui::core_dispatcher::unreads, [&](const QString& c, int u, int m, bool a)
    {
        got << QStringLiteral("unreads %1 %2 %3 %4").arg(c.size()).arg(u).arg(m).arg(a);
    });
    QObject::connect(dispatcher_, &Ui::core_dispatcher::messageReadersResult, [&](int64_t seq, int error, const QList<Ui::ViewerData>& v)
    {
        QStringList readers;
        for (const auto& r : v)
            readers << r.sn + u'@' + QString::number(r.readAt);
        got << QStringLiteral("readers %1 %2 [%3]").arg(seq).arg(error).arg(readers.join(u','));
    });
    QObject::connect(dispatcher_, &Ui::core_dispatcher::messageStatusResult, [&](int64_t seq, int error, int views)
    {
        got << QStringLiteral("status %1 %2 %3").arg(seq).arg(error).arg(views);
    });
    QObject::connect(dispatcher_, &Ui::core_dispatcher::messageCsvReadReportResult, [&](int64_t seq, int error, const QString& bot)
    {
        got << QStringLiteral("csv %1 %2 %3").arg(seq).arg(error).arg(bot);
    });
    QObject::connect(dispatcher_, &Ui::core_dispatcher::mentionMe, [&](const QString& c, Data::MessageBuddySptr m, bool parent)
    {
        got << QStringLiteral("mention %1 %2 %3").arg(c).arg(m ? m->id : -2).arg(parent);
    });
    QObject::connect(dispatcher_, &Ui::core_dispatcher::localPINChecked, [&](int64_t seq, bool ok) { got << QStringLiteral("pin %1 %2").arg(seq).arg(ok); });
    QObject::connect(dispatcher_, &Ui::core_dispatcher::activeSessionsList, [&](const std::vector<Data::SessionInfo>& s)
    {
        QStringList items;
        for (const auto& i : s)
            items << i.name + u'|' + i.sessionId + u'|' + QString::number(i.started.toSecsSinceEpoch()) + u'|' + (i.current ? u'c' : u'-');
        got << QStringLiteral("sessions [%1]").arg(items.join(u','));
    });
    QObject::connect(dispatcher_, &Ui::core_dispatcher::sessionResetResult, [&](const QString& id, bool ok) { got << QStringLiteral("reset %1 %2").arg(id).arg(ok); });
    QObject::connect(dispatcher_, &Ui::core_dispatcher::receivedProvidersList, [&](const QList<Data::ProviderInfo>& p)
    {
        QStringList items;
        for (const auto& i : p)
            items << i.type + u'=' + i.name;
        got << QStringLiteral("providers [%1]").arg(items.join(u','));
    });
    QObject::connect(dispatcher_, &Ui::core_dispatcher::connectionStateChanged, [&](const Ui::ConnectionState& s) { got << QStringLiteral("connection %1").arg(int(s)); });
    QObject::connect(dispatcher_, &Ui::core_dispatcher::myInfo, [&] { got << QStringLiteral("myInfo %1").arg(Ui::MyInfo()->aimId()); });
    QObject::connect(dispatcher_, &Ui::core_dispatcher::updatesNotReady, [&](int64_t seq, bool net, bool upd) { got << QStringLiteral("notReady %1 %2 %3").arg(seq).arg(net).arg(upd); });
    QObject::connect(dispatcher_, &Ui::core_dispatcher::vuziStatus, [&](const QString& e, uint u, bool i) { got << QStringLiteral("vuzi %1 %2 %3").arg(e).arg(u).arg(i); });
    QObject::connect(dispatcher_, &Ui::core_dispatcher::silentToken, [&](const QVariantMap& r)
    {
        got << QStringLiteral("token %1 %2").arg(r.value(QStringLiteral("seq")).toLongLong()).arg(r.value(QStringLiteral("result")).toMap().size());
    });
    QObject::connect(dispatcher_, &Ui::core_dispatcher::miniAppsSettingsReceived, [&](const QJsonObject& o) { got << QStringLiteral("apps %1").arg(o.size()); });
    QObject::connect(dispatcher_, &Ui::core_dispatcher::migrateUnimportant, [&](const QStringList& ids, const QString& path)
    {
        got << QStringLiteral("unimportant [%1] %2").arg(ids.join(u',')).arg(path);
    });
    QObject::connect(dispatcher_, &Ui::core_dispatcher::chatJoinResultBlocked, [&](const QString& stamp) { got << QStringLiteral("blocked %1").arg(stamp); });

    struct Case
    {
        const char* message;
        int64_t seq;
        std::optional<Fill> fill; // no value: the message comes without a collection
        const char* expected;     // what the listeners saw, lines joined by ";"
    };
    const auto readers = [](core::coll_helper& h, int error)
    {
        h.set_value_as_int("error", error);
        core::ibase_ptr<core::iarray> items(h->create_array());
        addCollection(h, items.get(), [](core::coll_helper& r) { r.set_value_as_string("sn", "ann"); r.set_value_as_int64("readAt", 17); });
        addCollection(h, items.get(), [](core::coll_helper& r) { r.set_value_as_int("sn", 5); r.set_value_as_string("readAt", "x"); });
        h.set_value_as_array("items", items.get());
    };
    const std::vector<Case> cases = {
        {"unreads", 0, Fill([](core::coll_helper& h) { h.set_value_as_string("contact", "ann"); h.set_value_as_int("unreads", 3); h.set_value_as_int("unreads_mentions", 1); h.set_value_as_int("attention", 2); }), "unreads 3 3 1 1"},
        {"unreads", 0, Fill([](core::coll_helper& h) { h.set_value_as_int("contact", 1); h.set_value_as_string("unreads", "many"); }), "unreads 0 0 0 0"},
        {"unreads", 0, Fill([](core::coll_helper& h) { h.set_value_as_string("contact", hugeText); }), "unreads 2097152 0 0 0"},
        {"unreads", 0, std::nullopt, "unreads 0 0 0 0"},
        {"message/readers/result", 7, Fill([&](core::coll_helper& h) { readers(h, 0); }), "readers 7 0 [ann@17,@0]"},
        {"message/readers/result", 8, Fill([&](core::coll_helper& h) { readers(h, 5); }), "readers 8 5 []"},
        {"message/readers/result", 9, Fill([](core::coll_helper& h) { h.set_value_as_string("items", "ann"); }), "readers 9 0 []"},
        {"message/readers/result", 10, std::nullopt, "readers 10 0 []"},
        {"message/status/result", 11, Fill([](core::coll_helper& h) { h.set_value_as_int("viewsCount", 42); }), "status 11 0 42"},
        {"message/status/result", 12, Fill([](core::coll_helper& h) { h.set_value_as_int("error", 3); h.set_value_as_int("viewsCount", 42); }), "status 12 3 0"},
        {"message/csvReadReport/result", 13, Fill([](core::coll_helper& h) { h.set_value_as_string("bot_friendly", "Reporter"); }), "csv 13 0 Reporter"},
        {"message/csvReadReport/result", 14, Fill([](core::coll_helper& h) { h.set_value_as_int("error", 10415); h.set_value_as_string("bot_friendly", "Reporter"); }), "csv 14 10415 "},
        {"message/csvReadReport/result", 15, Fill([](core::coll_helper& h) { h.set_value_as_int64("error", 1); }), "csv 15 0 "},
        {"mentions/me/received", 0, Fill([](core::coll_helper& h) { h.set_value_as_string("contact", "chat"); h.set_value_as_bool("has_parent_topic", true); h.set_value_as_string("message", "not a collection"); }), "mention chat -1 1"},
        {"mentions/me/received", 0, std::nullopt, "mention  -1 0"},
        {"archive/mentions/get/result", 0, Fill([](core::coll_helper& h) { h.set_value_as_string("contact", "chat"); h.set_value_as_int("messages", 3); }), ""},
        {"archive/mentions/get/result", 0, Fill([](core::coll_helper& h)
            {
                h.set_value_as_string("contact", "chat");
                core::ibase_ptr<core::iarray> messages(h->create_array());
                addCollection(h, messages.get(), [](core::coll_helper& m) { m.set_value_as_int64("id", 5); });
                addCollection(h, messages.get(), [](core::coll_helper& m) { m.set_value_as_int64("id", 6); });
                h.set_value_as_array("messages", messages.get());
                core::ibase_ptr<core::iarray> pending(h->create_array());
                addCollection(h, pending.get(), [](core::coll_helper& m) { m.set_value_as_int64("id", 7); });
                h.set_value_as_array("pending_messages", pending.get());
            }), "mention chat 5 0;mention chat 6 0;mention chat 7 0"},
        {"localpin/checked", 16, Fill([](core::coll_helper& h) { h.set_value_as_bool("result", true); }), "pin 16 1"},
        {"localpin/checked", 17, Fill([](core::coll_helper& h) { h.set_value_as_string("result", "true"); }), "pin 17 0"},
        {"sessions/get/result", 0, Fill([](core::coll_helper& h)
            {
                core::ibase_ptr<core::iarray> items(h->create_array());
                addCollection(h, items.get(), [](core::coll_helper& s) { s.set_value_as_string("name", "  Desktop "); s.set_value_as_string("session_id", " h1 "); s.set_value_as_bool("current", true); });
                addCollection(h, items.get(), [](core::coll_helper& s) { s.set_value_as_int("name", 3); s.set_value_as_int64("started", 60); });
                h.set_value_as_array("sessions", items.get());
            }), "sessions [Desktop|h1|0|c,||60|-]"},
        {"sessions/get/result", 0, Fill([](core::coll_helper& h) { h.set_value_as_int("error", 0); h.set_value_as_int("sessions", 1); }), "sessions []"},
        {"sessions/get/result", 0, std::nullopt, "sessions []"},
        {"sessions/reset/result", 0, Fill([](core::coll_helper& h) { h.set_value_as_string("session_id", "h1"); h.set_value_as_int("error", 1); }), "reset h1 0"},
        {"plexa/providers/result", 0, Fill([](core::coll_helper& h)
            {
                core::ibase_ptr<core::iarray> items(h->create_array());
                addCollection(h, items.get(), [](core::coll_helper& p) { p.set_value_as_string("type", "esia"); });
                addCollection(h, items.get(), [](core::coll_helper& p) { p.set_value_as_string("type", "corp"); });
                h.set_value_as_array("providers", items.get());
            }), "providers [esia=esia,corp=corp]"},
        {"plexa/providers/result", 0, Fill([](core::coll_helper& h) { h.set_value_as_string("providers", "esia"); }), "providers []"},
        {"connection/state", 0, Fill([](core::coll_helper& h) { h.set_value_as_string("state", "connecting"); }), ""},
        {"connection/state", 0, Fill([](core::coll_helper& h) { h.set_value_as_string("state", "online"); }), "connection 3"},
        {"connection/state", 0, Fill([](core::coll_helper& h) { h.set_value_as_string("state", "Online"); }), "connection 0"},
        {"connection/state", 0, Fill([](core::coll_helper& h) { h.set_value_as_string("state", hugeText); }), ""},
        {"connection/state", 0, Fill([](core::coll_helper& h) { h.set_value_as_string("state", "updating"); }), "connection 2"},
        {"my_info", 0, Fill([](core::coll_helper& h) { h.set_value_as_string("aimId", "me@x"); }), "myInfo me@x"},
        {"my_info", 0, Fill([](core::coll_helper& h) { h.set_value_as_int("aimId", 3); h.set_value_as_string("status", "busy"); }), "myInfo "},
        {"time/offset", 0, Fill([](core::coll_helper& h) { h.set_value_as_int64("time_offset", -7); }), ""},
        {"updates/not_ready", 18, Fill([](core::coll_helper& h) { h.set_value_as_bool("network_error", true); }), "notReady 18 1 0"},
        {"mailboxes/status", 0, Fill([](core::coll_helper& h)
            {
                core::ibase_ptr<core::iarray> items(h->create_array());
                addCollection(h, items.get(), [](core::coll_helper& m) { m.set_value_as_string("email", "a@b"); m.set_value_as_uint("unreads", 4); });
                addCollection(h, items.get(), [](core::coll_helper& m) { m.set_value_as_string("email", "second@b"); });
                h.set_value_as_array("mailboxes", items.get());
                h.set_value_as_bool("init", true);
            }), "vuzi a@b 4 1"},
        {"mailboxes/status", 0, Fill([](core::coll_helper& h) { core::ibase_ptr<core::iarray> items(h->create_array()); h.set_value_as_array("mailboxes", items.get()); }), ""},
        {"mailboxes/status", 0, Fill([](core::coll_helper& h)
            {
                core::ibase_ptr<core::iarray> items(h->create_array());
                core::ibase_ptr<core::ivalue> text(h->create_value());
                text->set_as_string(std::string("not a mailbox"));
                items->push_back(text.get());
                h.set_value_as_array("mailboxes", items.get());
            }), "vuzi  0 0"},
        {"silent_token/get/result", 19, Fill([](core::coll_helper& h) { h.set_value_as_string("silent_token_result", R"({"token": "t", "expires": 5})"); }), "token 19 2"},
        {"silent_token/get/result", 20, Fill([](core::coll_helper& h) { h.set_value_as_string("silent_token_result", "[1,2"); }), "token 20 0"},
        {"mini_apps/settings", 0, Fill([](core::coll_helper& h) { h.set_value_as_string("miniAppsSettings", R"({"a": 1})"); }), "apps 1"},
        {"mini_apps/settings", 0, Fill([](core::coll_helper& h) { h.set_value_as_string("miniAppsSettings", "{broken"); }), ""},
        {"mini_apps/settings", 0, Fill([](core::coll_helper& h) { h.set_value_as_string("miniAppsSettings", "[1]"); }), "apps 0"},
        {"migrate_unimportant", 0, Fill([](core::coll_helper& h) { setStrings(h, "unimportant", {"a", "b"}); h.set_value_as_string("unimportant_file_name", "/f"); }), "unimportant [a,b] /f"},
        {"migrate_unimportant", 0, Fill([](core::coll_helper& h) { h.set_value_as_string("unimportant", "a"); }), ""},
        {"livechat/join/result", 0, Fill([](core::coll_helper& h) { h.set_value_as_bool("blocked", true); h.set_value_as_string("stamp", "s"); }), "blocked s"},
        {"livechat/join/result", 0, Fill([](core::coll_helper& h) { h.set_value_as_string("stamp", "s"); }), ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.message) + " -> " + c.expected);
        got.clear();
        if (c.fill)
            send(c.message, c.seq, *c.fill);
        else
            sendNull(c.message, c.seq);
        deliver();
        EXPECT_EQ(got.join(u';'), QString::fromUtf8(c.expected));
    }
    EXPECT_EQ(Ui::MyInfo()->timeOffset(), -7);
    EXPECT_EQ(dispatcher_->getConnectionState(), Ui::ConnectionState::stateUpdating);
}

TEST_F(NoticesMessagesTest, ProxyChangesFollowTheLocalGostProxy)
{
    int userProxySignals = 0;
    int gostSignals = 0;
    QObject::connect(dispatcher_, &Ui::core_dispatcher::getUserProxy, [&] { ++userProxySignals; });
    QObject::connect(dispatcher_, &Ui::core_dispatcher::uloGostProxyConfigChanged, [&] { ++gostSignals; });
    const auto proxy = [this](bool system, const char* server)
    {
        send("proxy_change", 0, [&](core::coll_helper& h)
        {
            h.set_value_as_int("settings_proxy_type", 0);
            h.set_value_as_string("settings_proxy_server", server);
            h.set_value_as_int("settings_proxy_port", 3128);
            h.set_value_as_string("settings_proxy_port_text", "ignored");
            if (system)
                h.set_value_as_bool("is_system", true);
        });
        deliver();
    };

    proxy(true, "system.example");
    EXPECT_EQ(userProxySignals, 0) << "the system's own proxy is neither applied nor stored";
    proxy(false, "user.example");
    EXPECT_EQ(userProxySignals, 1);
    EXPECT_EQ(Utils::getProxySettings().proxyServer, QStringLiteral("user.example"));
    EXPECT_EQ(QNetworkProxy::applicationProxy().hostName(), QStringLiteral("user.example"));

    // The GOST proxy starts: the application goes through it; a user change is only stored.
    send("ulogostproxy/config_changed", 0, [](core::coll_helper& h)
    {
        h.set_value_as_string("config", R"({"isRunning": true, "port": 4443, "gostHostsRegex": [".*\\.gov"], "certificatePem": "junk"})");
    });
    deliver();
    EXPECT_EQ(gostSignals, 1);
    EXPECT_TRUE(dispatcher_->getGostProxyConfig().isRunning);
    EXPECT_TRUE(dispatcher_->getGostProxyConfig().certificate.isNull());
    EXPECT_EQ(dispatcher_->getGostProxyConfig().gostHostsRegex, QStringList{QStringLiteral(".*\\.gov")});
    EXPECT_EQ(QNetworkProxy::applicationProxy().hostName(), QStringLiteral("localhost"));
    EXPECT_EQ(QNetworkProxy::applicationProxy().port(), 4443);
    proxy(false, "second.example");
    EXPECT_EQ(userProxySignals, 2);
    EXPECT_EQ(Utils::getProxySettings().proxyServer, QStringLiteral("second.example"));
    EXPECT_EQ(QNetworkProxy::applicationProxy().hostName(), QStringLiteral("localhost"));

    // Unreadable state: the GOST proxy counts as stopped and the user's proxy is back.
    for (const char* config : {"{not json", "[]", ""})
    {
        send("ulogostproxy/config_changed", 0, [config](core::coll_helper& h) { h.set_value_as_string("config", config); });
        deliver();
        EXPECT_FALSE(dispatcher_->getGostProxyConfig().isRunning) << config;
        EXPECT_EQ(QNetworkProxy::applicationProxy().hostName(), QStringLiteral("second.example")) << config;
    }
    sendNull("ulogostproxy/config_changed", 0);
    deliver();
    EXPECT_EQ(gostSignals, 5);
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
}

TEST_F(NoticesMessagesTest, AvatarAndMailCounterNoticesReachTheInterConnector)
{
    QStringList got;
    auto& connector = Utils::InterConnector::instance();
    const auto a = QObject::connect(&connector, &Utils::InterConnector::setAvatar, [&](qlonglong seq, int error) { got << QStringLiteral("avatar %1 %2").arg(seq).arg(error); });
    const auto b = QObject::connect(&connector, &Utils::InterConnector::setAvatarId, [&](const QString& id) { got << QStringLiteral("id %1").arg(id); });
    const auto c = QObject::connect(&connector, &Utils::InterConnector::updateMiniAppCounter, [&](const QString& app, int n) { got << QStringLiteral("counter %1 %2").arg(app).arg(n); });

    send("set_avatar/result", 99, [](core::coll_helper& h) { h.set_value_as_int64("seq", 7); h.set_value_as_int("error", 3); h.set_value_as_string("id", "av"); });
    sendNull("set_avatar/result", 0);
    send("vuzi/update_counter", 0, [](core::coll_helper& h) { h.set_value_as_int("counter", 12); });
    send("vuzi/update_counter", 0, [](core::coll_helper& h) { h.set_value_as_string("counter", "12"); });
    // Without a main window the toast is skipped; the handler still runs.
    send("provider/edit/result", 0, [](core::coll_helper& h) { h.set_value_as_string("action", "Linked"); });
    sendNull("provider/edit/result", 0);
    deliver();
    EXPECT_EQ(got, (QStringList{"avatar 7 3", "id av", "avatar 0 0", "id ", "counter vuzi 12", "counter vuzi 0"}));
    QObject::disconnect(a);
    QObject::disconnect(b);
    QObject::disconnect(c);
}
