// The service over HTTP, with a plain client: each request's reply in the service's own
// envelopes, the long poll and its timing, pause, restart, TLS and the program itself.

#include "testing/messenger_service/service.h"
#include "testing/messenger_service/tests/http_client.h"
#include "testing/tls/test_ca.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLocale>
#include <QUrlQuery>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <zlib.h>

namespace messenger_service {
namespace {

using test::form;
using test::http_client;
using test::http_result;
using test::wait_until;

const QString kAnn = QStringLiteral("ann@tessary.test");
const QString kBen = QStringLiteral("ben@tessary.test");
const QString kDevId = QStringLiteral("test-client-key1");

fixture test_fixture()
{
    const auto account = [](const QString& aimid, const QString& login, const QString& password) {
        return QJsonObject{{QStringLiteral("aimId"), aimid},
                           {QStringLiteral("login"), login},
                           {QStringLiteral("friendly"), login.toUpper()},
                           {QStringLiteral("password"), password_hash::make(password, 10).to_json()}};
    };
    const QJsonObject root{
        {QStringLiteral("accounts"), QJsonArray{account(kAnn, "ann", "ann-pw"), account(kBen, "ben", "ben-pw")}},
        {QStringLiteral("dialogs"),
         QJsonArray{QJsonObject{{QStringLiteral("members"), QJsonArray{kAnn, kBen}},
                                {QStringLiteral("messages"),
                                 QJsonArray{QJsonObject{{QStringLiteral("from"), kBen}, {QStringLiteral("text"), "first"}},
                                            QJsonObject{{QStringLiteral("from"), kAnn}, {QStringLiteral("text"), "second"}}}}}}}};
    return *fixture::parse(QJsonDocument(root).toJson(), nullptr);
}

struct started_session {
    QString aimsid;
    QString fetch_url;
};

class MessengerService : public ::testing::Test {
protected:
    explicit MessengerService(service_settings settings = quick_settings()) : svc(test_fixture(), settings) {}

    static service_settings quick_settings()
    {
        service_settings s;
        s.fetch_timeout_s = 7;
        s.time_to_next_fetch_ms = 25;
        return s;
    }

    void SetUp() override { ASSERT_NE(svc.start(), 0) << svc.error().toStdString(); }

    QUrl wim(const QString& method) const { return QUrl(svc.base_url().toString() + "/api/v151/wim/" + method); }
    QUrl zendi(const QString& method) const { return QUrl(svc.base_url().toString() + "/api/v151/zendi/" + method); }

    http_result post_form(const QString& method, const QList<std::pair<QString, QString>>& fields)
    {
        return client.post(wim(method), form(fields), "application/x-www-form-urlencoded");
    }

    http_result sign_in(const QString& login, const QString& password)
    {
        return post_form("auth/clientLogin", {{"f", "json"}, {"devId", kDevId}, {"s", login}, {"pwd", password},
                                              {"tokenType", "longterm"}, {"r", "5b0a3c5e-0000-4000-8000-000000000001"}});
    }

    http_result start_session(const QString& token, qint64 ts = QDateTime::currentSecsSinceEpoch(),
                              const QString& key = kDevId)
    {
        return post_form("aim/startSession", {{"f", "json"}, {"k", key}, {"a", token}, {"ts", QString::number(ts)},
                                              {"events", "myInfo,buddylist,hist"}, {"language", "en-us"}});
    }

    started_session session_for(const QString& login, const QString& password)
    {
        const QString token = sign_in(login, password).data()["token"].toObject()["a"].toString();
        const QJsonObject data = start_session(token).data();
        return {data["aimsid"].toString(), data["fetchBaseURL"].toString()};
    }

    QUrl poll_url(const QString& fetch_url, qint64 timeout_ms, int r = 1) const
    {
        return QUrl(fetch_url + QStringLiteral("&f=json&r=%1&timeout=%2&peek=0").arg(r).arg(timeout_ms));
    }

    http_result send(const started_session& from, const QString& to, const QString& text, const QString& req_id,
                     QList<std::pair<QString, QString>> extra = {})
    {
        QList<std::pair<QString, QString>> fields{{"aimsid", from.aimsid}, {"f", "json"}, {"message", text},
                                                  {"notifyDelivery", "true"}, {"offlineIM", "1"}, {"r", req_id}, {"t", to}};
        fields += extra;
        return post_form("im/sendIM", fields);
    }

    // Polls until the greeting events are taken; returns the next fetch address.
    QString drain(const started_session& s)
    {
        const http_result r = client.get(poll_url(s.fetch_url, 1));
        return r.data()["fetchBaseURL"].toString();
    }

    service svc;
    http_client client;
};

// The value at a dotted path of member names and array positions ("tail.messages.0.text").
QJsonValue at(const QJsonValue& root, const char* path)
{
    QJsonValue v = root;
    for (const QString& step : QString::fromLatin1(path).split(QLatin1Char('.'))) {
        bool index = false;
        const int i = step.toInt(&index);
        v = index ? v.toArray().at(i) : v.toObject().value(step);
    }
    return v;
}

QJsonValue at(const QJsonObject& root, const char* path)
{
    return at(QJsonValue(root), path);
}

QJsonValue at(const QJsonArray& root, const char* path)
{
    return at(QJsonValue(root), path);
}

QJsonArray events_of(const http_result& r)
{
    return r.data()["events"].toArray();
}

TEST_F(MessengerService, SignInAnswersTokenAndClockOrRefusesBadCredentials)
{
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    const http_result good = sign_in("ann", "ann-pw");
    EXPECT_EQ(good.http, 200);
    EXPECT_EQ(good.status_code(), 200);
    const QJsonObject token = good.data()["token"].toObject();
    EXPECT_FALSE(token["a"].toString().isEmpty());
    EXPECT_EQ(token["expiresIn"].toInteger(), 30LL * 24 * 3600);
    EXPECT_GE(good.data()["hostTime"].toInteger(), before);
    EXPECT_LE(good.data()["hostTime"].toInteger(), QDateTime::currentSecsSinceEpoch());

    const struct {
        const char* what;
        QString login, password;
        int status;
    } refused[] = {
        {"wrong password", "ann", "ben-pw", 330},
        {"unknown login", "nobody", "ann-pw", 330},
        {"no password", "ann", "", 400},
    };
    for (const auto& c : refused) {
        const http_result r = sign_in(c.login, c.password);
        EXPECT_EQ(r.http, 200) << c.what;
        EXPECT_EQ(r.status_code(), c.status) << c.what;
        EXPECT_FALSE(r.json()["response"].toObject().contains("data")) << c.what;
    }
    // The e-mail step: a known login is answered without a token, an unknown one is refused.
    const auto otp = [&](const char* login) {
        return post_form("auth/clientLogin", {{"f", "json"}, {"devId", kDevId}, {"s", login}, {"pwd", "none"},
                                              {"tokenType", "otp_via_email"}});
    };
    const http_result known = otp("ann");
    EXPECT_EQ(known.status_code(), 200);
    EXPECT_FALSE(known.json()["response"].toObject().contains("data"));
    EXPECT_EQ(otp("nobody").status_code(), 330);
}

TEST_F(MessengerService, SessionStartAnswersSessionIdPollAddressAndOwnRecord)
{
    const QString token = sign_in("ann", "ann-pw").data()["token"].toObject()["a"].toString();
    const http_result r = start_session(token);
    ASSERT_EQ(r.status_code(), 200) << r.body.toStdString();
    const QJsonObject data = r.data();
    EXPECT_TRUE(data["aimsid"].toString().endsWith(":" + kAnn));
    EXPECT_NEAR(double(data["ts"].toInteger()), double(QDateTime::currentSecsSinceEpoch()), 5.0);
    EXPECT_EQ(data["myInfo"].toObject()["aimId"].toString(), kAnn);
    const QUrl fetch(data["fetchBaseURL"].toString());
    EXPECT_EQ(fetch.host(), "127.0.0.1");
    EXPECT_EQ(fetch.port(), svc.port());
    EXPECT_EQ(QUrlQuery(fetch).queryItemValue("aimsid", QUrl::FullyDecoded), data["aimsid"].toString());
    EXPECT_EQ(svc.sessions(kAnn), QStringList{data["aimsid"].toString()});

    // The first poll hears who the user is, the contact list and the dialogs with messages.
    const http_result first = client.get(poll_url(data["fetchBaseURL"].toString(), 1));
    QStringList kinds;
    for (const QJsonValue& e : events_of(first))
        kinds << e["type"].toString();
    EXPECT_EQ(kinds, (QStringList{"myInfo", "buddylist", "histDlgState"}));
    const QJsonObject dialog = at(events_of(first), "2.eventData").toObject();
    EXPECT_EQ(dialog["sn"].toString(), kBen);
    EXPECT_EQ(at(dialog, "tail.messages.0.text").toString(), "second");

    const struct {
        const char* what;
        QString token;
        qint64 ts;
        QString key;
        int status, detail;
    } refused[] = {
        {"unknown token", "not-a-token", QDateTime::currentSecsSinceEpoch(), kDevId, 401, -1},
        {"token of another client key", token, QDateTime::currentSecsSinceEpoch(), "other-client-key", 401, -1},
        {"clock far off", token, QDateTime::currentSecsSinceEpoch() - 3600, kDevId, 400, 1015},
    };
    for (const auto& c : refused) {
        const http_result bad = start_session(c.token, c.ts, c.key);
        EXPECT_EQ(bad.status_code(), c.status) << c.what;
        EXPECT_EQ(at(bad.json(), "response.statusDetailCode").toInt(-1), c.detail) << c.what;
    }
    // The clock refusal tells the client the service's time so it can correct itself.
    EXPECT_NEAR(double(start_session(token, 1).data()["ts"].toInteger()), double(QDateTime::currentSecsSinceEpoch()), 5.0);
}

TEST_F(MessengerService, SendAnswersIdsAndALongPollHearsTheOtherAccount)
{
    const started_session ann = session_for("ann", "ann-pw");
    const started_session ben = session_for("ben", "ben-pw");
    const started_session ben_elsewhere = session_for("ben", "ben-pw");
    const QString ann_next = drain(ann);
    const QString ben_next = drain(ben_elsewhere);

    QNetworkReply* ann_poll = client.start_get(poll_url(ann_next, 10000, 2));
    ASSERT_TRUE(wait_until([&] { return svc.waiting_polls() == 1; }));

    const auto stored = svc.messages(kBen, kAnn);
    const http_result sent = send(ben, kAnn, "hello from ben ü&=", "req-1", {{"mentions", kAnn}});
    ASSERT_EQ(sent.status_code(), 200) << sent.body.toStdString();
    const qint64 id = sent.data()["histMsgId"].toInteger();
    EXPECT_GT(id, stored.back().id);
    EXPECT_EQ(sent.data()["beforeHistMsgId"].toInteger(), stored.back().id);

    const http_result heard = http_client::finish(ann_poll);
    ASSERT_EQ(heard.status_code(), 200);
    ASSERT_EQ(events_of(heard).size(), 1);
    const QJsonObject state = at(events_of(heard), "0.eventData").toObject();
    EXPECT_EQ(at(events_of(heard), "0.type").toString(), "histDlgState");
    EXPECT_EQ(state["sn"].toString(), kBen);
    EXPECT_EQ(state["lastMsgId"].toInteger(), id);
    EXPECT_EQ(state["unreadCnt"].toInt(), 1);
    const QJsonObject message = at(state, "tail.messages.0").toObject();
    EXPECT_EQ(message["msgId"].toInteger(), id);
    EXPECT_EQ(message["text"].toString(), "hello from ben ü&=");
    EXPECT_FALSE(message["outgoing"].toBool());
    EXPECT_EQ(message["mentions"].toArray(), QJsonArray{kAnn});
    EXPECT_EQ(at(state, "tail.olderMsgId").toInteger(), stored.back().id);
    EXPECT_EQ(at(state, "persons.0.sn").toString(), kBen);

    // Ben's other session hears his own message; the session that sent it does not.
    const http_result elsewhere = client.get(poll_url(ben_next, 1, 3));
    ASSERT_EQ(events_of(elsewhere).size(), 1);
    EXPECT_TRUE(at(events_of(elsewhere), "0.eventData.tail.messages.0.outgoing").toBool());
    EXPECT_EQ(at(events_of(elsewhere), "0.eventData.tail.messages.0.reqId").toString(), "req-1");
    const http_result sender = client.get(poll_url(drain(ben), 1, 4));
    EXPECT_TRUE(events_of(sender).isEmpty());

    // A resend of the same request id is answered with the same ids and stored once.
    EXPECT_EQ(send(ben, kAnn, "hello from ben ü&=", "req-1").data()["histMsgId"].toInteger(), id);
    EXPECT_EQ(svc.messages(kAnn, kBen).size(), stored.size() + 1);
}

TEST_F(MessengerService, SendCarriesPartsStickersAndRefusesWhatItCannotStore)
{
    const started_session ann = session_for("ann", "ann-pw");
    const QString parts = R"([{"mediaType":"text","text":"bold","format":{"bold":[{"offset":0,"length":4}]}},)"
                          R"({"mediaType":"text","text":"poll?","poll":{"type":"anon","responses":["a","b"]}}])";
    const http_result with_parts = send(ann, kBen, QString(), "req-parts", {{"parts", parts}});
    ASSERT_EQ(with_parts.status_code(), 200) << with_parts.body.toStdString();
    const QString poll_id = with_parts.data()["pollId"].toString();
    EXPECT_FALSE(poll_id.isEmpty());
    EXPECT_EQ(at(svc.messages(kAnn, kBen).back().parts, "1.poll.id").toString(), poll_id);

    const http_result sticker = post_form("im/sendSticker", {{"aimsid", ann.aimsid}, {"f", "json"}, {"r", "req-st"},
                                                            {"stickerId", "ext:26:sticker:1234"}, {"t", kBen}});
    ASSERT_EQ(sticker.status_code(), 200);
    EXPECT_EQ(svc.messages(kAnn, kBen).back().parts,
              (QJsonArray{QJsonObject{{"mediaType", "sticker"}, {"stickerId", "ext:26:sticker:1234"}}}));

    const http_result scheduled = send(ann, kBen, "later", "req-sch", {{"schedule", R"({"scheduledTime":1})"}});
    EXPECT_EQ(scheduled.status_code(), 221);
    EXPECT_GT(scheduled.data()["histMsgId"].toInteger(), 0);

    const struct {
        const char* what;
        QList<std::pair<QString, QString>> fields;
        int status;
    } refused[] = {
        {"no session", {{"aimsid", "001.1.x:nobody"}, {"t", kBen}, {"message", "x"}}, 401},
        {"no target", {{"aimsid", ann.aimsid}, {"message", "x"}}, 400},
        {"unknown target", {{"aimsid", ann.aimsid}, {"t", "nobody@tessary.test"}, {"message", "x"}}, 400},
        {"parts not an array", {{"aimsid", ann.aimsid}, {"t", kBen}, {"parts", "{}"}}, 400},
        {"edit of another's message",
         {{"aimsid", ann.aimsid}, {"t", kBen}, {"message", "x"},
          {"updateMsgId", QString::number(svc.messages(kAnn, kBen).front().id)}},
         403},
    };
    for (const auto& c : refused)
        EXPECT_EQ(post_form("im/sendIM", c.fields).status_code(), c.status) << c.what;
}

TEST_F(MessengerService, HistoryPageAnswersMessagesAndDialogStateInTheJsonApiEnvelope)
{
    const started_session ann = session_for("ann", "ann-pw");
    const auto stored = svc.messages(kAnn, kBen);
    const auto history = [&](const QString& method, const QString& aimsid, const QJsonObject& params) {
        const QJsonObject body{{"params", params}, {"aimsid", aimsid}, {"reqId", "1-1700000000"}};
        return client.post(zendi(method), QJsonDocument(body).toJson(QJsonDocument::Compact),
                           "application/json;charset=utf-8");
    };
    const QJsonObject params{{"sn", kBen}, {"fromMsgId", -1}, {"count", -1}, {"patchVersion", ""},
                             {"mentions", QJsonObject{{"resolve", false}}}};
    for (const QString method : {"getHistory", "message/getHistory"}) {
        const http_result page = history(method, ann.aimsid, params);
        const QJsonObject reply = page.json();
        EXPECT_EQ(at(reply, "status.code").toInt(), 20000) << method.toStdString();
        const QJsonObject results = reply["results"].toObject();
        ASSERT_EQ(results["messages"].toArray().size(), 1) << page.body.toStdString();
        EXPECT_EQ(at(results, "messages.0.msgId").toInteger(), stored.back().id);
        EXPECT_TRUE(at(results, "messages.0.outgoing").toBool());
        EXPECT_EQ(results["olderMsgId"].toInteger(), stored.front().id);
        EXPECT_EQ(results["lastMsgId"].toInteger(), stored.back().id);
        EXPECT_EQ(results["patchVersion"].toString(), "1");
        EXPECT_EQ(at(results, "yours.lastRead").toInteger(), stored.back().id);
        EXPECT_EQ(at(results, "persons.0.friendly").toString(), "BEN");
    }
    EXPECT_EQ(at(history("getHistory", "001.1.x:nobody", params).json(), "status.code").toInt(), 40201);
    QJsonObject stranger = params;
    stranger["sn"] = "nobody@tessary.test";
    EXPECT_EQ(at(history("getHistory", ann.aimsid, stranger).json(), "status.code").toInt(), 40400);
    QJsonObject no_count = params;
    no_count.remove("count");
    EXPECT_EQ(at(history("getHistory", ann.aimsid, no_count).json(), "status.code").toInt(), 40000);
    EXPECT_EQ(client.post(zendi("noSuchMethod"), "{}", "application/json").http, 404);

    // Every JSON-API request carries its parameters, the session id and a request id.
    const auto envelope_status = [&](const QJsonObject& body) {
        const http_result r = client.post(zendi("getHistory"), QJsonDocument(body).toJson(QJsonDocument::Compact), "application/json");
        return at(r.json(), "status.code").toInt();
    };
    EXPECT_EQ(envelope_status({{"params", params}, {"aimsid", ann.aimsid}}), 40000);
    EXPECT_EQ(envelope_status({{"params", params}, {"aimsid", ann.aimsid}, {"reqId", "x"}}), 40000);
    EXPECT_EQ(envelope_status({{"aimsid", ann.aimsid}, {"reqId", "1-1"}}), 40000);
    EXPECT_EQ(envelope_status({{"params", params}, {"aimsid", ann.aimsid}, {"reqId", "7-1700000000"}}), 20000);
}

TEST_F(MessengerService, ReadMarksMoveForwardOnlyAndBothSidesHearThem)
{
    const started_session ann = session_for("ann", "ann-pw");
    const started_session ben = session_for("ben", "ben-pw");
    const qint64 first = send(ben, kAnn, "one", "req-r1").data()["histMsgId"].toInteger();
    const qint64 second = send(ben, kAnn, "two", "req-r2").data()["histMsgId"].toInteger();
    ASSERT_GT(second, first);
    QString ann_next = drain(ann);
    QString ben_next = drain(ben);

    const auto mark = [&](qint64 last_read, const QJsonArray& exclude) {
        const QJsonObject body{{"params", QJsonObject{{"sn", kBen}, {"lastRead", last_read}, {"exclude", exclude}}},
                               {"aimsid", ann.aimsid}, {"reqId", "1-1700000000"}};
        return at(client.post(zendi("setDlgState"), QJsonDocument(body).toJson(QJsonDocument::Compact), "application/json").json(),
                  "status.code").toInt();
    };
    const auto ann_state = [&]() {
        const QJsonObject body{{"params", QJsonObject{{"sn", kBen}, {"fromMsgId", -1}, {"count", -1}, {"patchVersion", ""}}},
                               {"aimsid", ann.aimsid}, {"reqId", "1-1700000000"}};
        return client.post(zendi("getHistory"), QJsonDocument(body).toJson(QJsonDocument::Compact), "application/json").json()["results"].toObject();
    };

    ASSERT_EQ(mark(first, {"mention"}), 20000);
    EXPECT_EQ(at(ann_state(), "yours.lastRead").toInteger(), first);
    const http_result ben_heard = client.get(poll_url(ben_next, 1, 2));
    ASSERT_EQ(events_of(ben_heard).size(), 1);
    EXPECT_EQ(at(events_of(ben_heard), "0.type").toString(), "histDlgState");
    EXPECT_EQ(at(events_of(ben_heard), "0.eventData.theirs.lastRead").toInteger(), first) << "Ben sees that Ann read it";
    const http_result ann_heard = client.get(poll_url(ann_next, 1, 2));
    ASSERT_EQ(events_of(ann_heard).size(), 1);
    EXPECT_EQ(at(events_of(ann_heard), "0.eventData.yours.lastRead").toInteger(), first);
    EXPECT_EQ(at(events_of(ann_heard), "0.eventData.unreadCnt").toInt(), 1);
    EXPECT_FALSE(at(events_of(ann_heard), "0.eventData").toObject().contains("tail")) << "no message is delivered again";

    // An older mark and a mark of the mentions alone leave it; one past the end stops at the last message.
    EXPECT_EQ(mark(first - 1, {"mention"}), 20000);
    EXPECT_EQ(mark(second, {"text"}), 20000);
    EXPECT_EQ(at(ann_state(), "yours.lastRead").toInteger(), first);
    EXPECT_EQ(mark(second + 1000, {}), 20000);
    EXPECT_EQ(at(ann_state(), "yours.lastRead").toInteger(), second);
}

TEST_F(MessengerService, LongPollWaitsForItsTimeoutAndHandsOutTheNextPollsTiming)
{
    const started_session ann = session_for("ann", "ann-pw");
    const QString next = drain(ann);

    QElapsedTimer clock;
    clock.start();
    const http_result quiet = client.get(poll_url(next, 400));
    const qint64 waited = clock.elapsed();
    EXPECT_GE(waited, 350);
    EXPECT_LT(waited, 5000);
    EXPECT_TRUE(events_of(quiet).isEmpty());
    EXPECT_EQ(quiet.data()["fetchTimeout"].toInt(), 7);
    EXPECT_EQ(quiet.data()["timeToNextFetch"].toInt(), 25);
    EXPECT_NEAR(double(quiet.data()["ts"].toInteger()), double(QDateTime::currentSecsSinceEpoch()), 5.0);
    EXPECT_EQ(quiet.data()["fetchBaseURL"].toString(), next);

    // A timeout of 1 ms, the first poll of a session, is answered at once.
    clock.restart();
    client.get(poll_url(next, 1));
    EXPECT_LT(clock.elapsed(), 2000);

    // An event answers a waiting poll without waiting for its timeout.
    QNetworkReply* waiting = client.start_get(poll_url(next, 60000));
    ASSERT_TRUE(wait_until([&] { return svc.waiting_polls() == 1; }));
    clock.restart();
    svc.push_event(kAnn, "typing", QJsonObject{{"aimId", kBen}, {"typingStatus", "typing"}});
    const http_result woken = http_client::finish(waiting);
    EXPECT_LT(clock.elapsed(), 5000);
    ASSERT_EQ(events_of(woken).size(), 1);
    EXPECT_EQ(at(events_of(woken), "0.type").toString(), "typing");

    // A lost reply loses nothing: the same address hands out the same events again, the
    // address from the reply does not.
    EXPECT_EQ(events_of(client.get(poll_url(next, 1))).size(), 1);
    EXPECT_TRUE(events_of(client.get(poll_url(woken.data()["fetchBaseURL"].toString(), 1))).isEmpty());
}

class MessengerServiceShortHold : public MessengerService {
protected:
    static service_settings settings()
    {
        service_settings s = quick_settings();
        s.poll_hold_limit_ms = 300;
        return s;
    }
    MessengerServiceShortHold() : MessengerService(settings()) {}
};

TEST_F(MessengerServiceShortHold, APollIsNeverHeldLongerThanTheServiceAllows)
{
    const started_session ann = session_for("ann", "ann-pw");
    QElapsedTimer clock;
    clock.start();
    const http_result r = client.get(poll_url(drain(ann), 600000));
    EXPECT_EQ(r.status_code(), 200);
    EXPECT_LT(clock.elapsed(), 5000);
}

TEST_F(MessengerService, APollWhoseClientLeftIsForgottenAndItsEventsWaitForTheNextPoll)
{
    const started_session ann = session_for("ann", "ann-pw");
    const started_session ben = session_for("ben", "ben-pw");
    QString next = drain(ann);

    for (int round = 0; round < 4; ++round) {
        QTcpSocket raw;
        raw.connectToHost(QHostAddress::LocalHost, svc.port());
        ASSERT_TRUE(raw.waitForConnected(5000));
        const QUrl url = poll_url(next, 60000, 10 + round);
        raw.write("GET " + url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        ASSERT_TRUE(raw.waitForBytesWritten(5000));
        ASSERT_TRUE(wait_until([&] { return svc.waiting_polls() == 1; }));
        raw.abort();
        // Every other round the event races the service noticing that the client left.
        if (round % 2 == 0) {
            ASSERT_TRUE(wait_until([&] { return svc.waiting_polls() == 0; }));
        }
        const QString text = QStringLiteral("while away %1").arg(round);
        ASSERT_EQ(send(ben, kAnn, text, QStringLiteral("away-%1").arg(round)).status_code(), 200);

        const http_result back = client.get(poll_url(next, 1));
        ASSERT_EQ(back.status_code(), 200);
        ASSERT_EQ(events_of(back).size(), 1);
        EXPECT_EQ(at(events_of(back), "0.eventData.tail.messages.0.text").toString(), text);
        next = back.data()["fetchBaseURL"].toString();
    }
}

TEST_F(MessengerService, SessionEndTellsTheWaitingPollAndRevokesTheToken)
{
    const QString token = sign_in("ann", "ann-pw").data()["token"].toObject()["a"].toString();
    const QJsonObject data = start_session(token).data();
    const started_session ann{data["aimsid"].toString(), data["fetchBaseURL"].toString()};
    QNetworkReply* waiting = client.start_get(poll_url(drain(ann), 60000));
    ASSERT_TRUE(wait_until([&] { return svc.waiting_polls() == 1; }));

    const QUrl end(wim("aim/endSession").toString() + "?f=json&aimsid=" + QUrl::toPercentEncoding(ann.aimsid) +
                   "&invalidateToken=1");
    const http_result ended = client.get(end);
    EXPECT_EQ(ended.status_code(), 200);
    EXPECT_TRUE(ended.json()["response"].toObject()["data"].isObject());

    const http_result told = http_client::finish(waiting);
    ASSERT_EQ(events_of(told).size(), 1);
    EXPECT_EQ(at(events_of(told), "0.type").toString(), "sessionEnded");
    EXPECT_TRUE(at(events_of(told), "0.eventData").isObject());
    EXPECT_TRUE(svc.sessions(kAnn).isEmpty());
    EXPECT_EQ(client.get(poll_url(ann.fetch_url, 1)).status_code(), 401);
    EXPECT_EQ(start_session(token).status_code(), 401);
    EXPECT_EQ(client.get(end).status_code(), 401);
}

TEST_F(MessengerService, PausedServiceHoldsAnswersUntilResumed)
{
    svc.pause();
    QNetworkReply* held = client.start_post(wim("auth/clientLogin"),
                                            form({{"devId", kDevId}, {"s", "ann"}, {"pwd", "ann-pw"}}),
                                            "application/x-www-form-urlencoded");
    // Nothing but time shows that no answer comes.
    EXPECT_FALSE(wait_until([&] { return held->isFinished(); }, 300));
    svc.resume();
    const http_result r = http_client::finish(held);
    EXPECT_EQ(r.status_code(), 200);
    EXPECT_FALSE(r.data()["token"].toObject()["a"].toString().isEmpty());
}

TEST_F(MessengerService, RestartOnTheSamePortKeepsSessionsAndMessages)
{
    const started_session ann = session_for("ann", "ann-pw");
    const QString next = drain(ann);
    ASSERT_EQ(send(ann, kBen, "before the restart", "req-r").status_code(), 200);
    QNetworkReply* waiting = client.start_get(poll_url(next, 60000));
    ASSERT_TRUE(wait_until([&] { return svc.waiting_polls() == 1; }));

    const quint16 port = svc.port();
    svc.stop();
    const http_result cut = http_client::finish(waiting);
    EXPECT_EQ(cut.http, 0);
    EXPECT_NE(cut.error, QNetworkReply::NoError);
    EXPECT_NE(sign_in("ann", "ann-pw").error, QNetworkReply::NoError);

    ASSERT_EQ(svc.start(port), port);
    EXPECT_EQ(client.get(poll_url(next, 1)).status_code(), 200);
    EXPECT_EQ(svc.messages(kAnn, kBen).back().text, "before the restart");
}

TEST_F(MessengerService, FilesGoUpInRangesAndComeBackWithByteRanges)
{
    const started_session ann = session_for("ann", "ann-pw");
    const auto init = [&](const QString& name, qint64 size) {
        QUrlQuery q;
        q.addQueryItem("aimsid", ann.aimsid);
        q.addQueryItem("f", "json");
        q.addQueryItem("filename", name);
        q.addQueryItem("size", QString::number(size));
        QUrl url(svc.base_url().toString() + "/api/v151/files/init");
        url.setQuery(q);
        return client.get(url).json();
    };
    EXPECT_EQ(at(init("a/b", 3), "status.code").toInt(), 400);
    EXPECT_EQ(at(init("big.bin", 5LL * 1024 * 1024 * 1024), "status.code").toInt(), 413);

    const QByteArray data = QByteArray("0123456789").repeated(3);  // 30 bytes in ranges of 12
    const QJsonObject session = init("notes.txt", data.size());
    ASSERT_EQ(at(session, "status.code").toInt(), 200);
    const QUrl upload("http://" + at(session, "result.host").toString() + at(session, "result.url").toString() +
                      "?aimsid=" + ann.aimsid + "&f=json");
    const auto range = [&](qint64 first, qint64 length) {
        return client.post(upload, data.mid(first, length), "application/octet-stream",
                           {{"Session-ID", "77"},
                            {"Content-Range", QStringLiteral("bytes %1-%2/%3").arg(first).arg(first + length - 1).arg(data.size()).toLatin1()}});
    };
    EXPECT_EQ(range(12, 12).http, 400);  // not where the file stands
    http_result first = range(0, 12);
    EXPECT_EQ(first.http, 206);
    EXPECT_EQ(at(first.json(), "status.code").toInt(), 206);
    EXPECT_EQ(range(0, 12).http, 206);  // a repeated range is taken again
    // Cut off: the answer's head and half its body arrive, then the connection closes (on a
    // plain socket, so that no client library sends the request again by itself).
    svc.cut_file_transfers(1);
    {
        QTcpSocket raw;
        raw.connectToHost(svc.base_url().host(), static_cast<quint16>(svc.base_url().port()));
        ASSERT_TRUE(raw.waitForConnected(5000));
        const QByteArray body = data.mid(12, 12);
        raw.write("POST " + upload.path(QUrl::FullyEncoded).toLatin1() + "?" + upload.query(QUrl::FullyEncoded).toLatin1() +
                  " HTTP/1.1\r\nHost: x\r\nContent-Type: application/octet-stream\r\nSession-ID: 77\r\n"
                  "Content-Range: bytes 12-23/30\r\nContent-Length: 12\r\n\r\n" + body);
        QByteArray answer;
        while (raw.state() == QAbstractSocket::ConnectedState && raw.waitForReadyRead(5000))
            answer += raw.readAll();
        answer += raw.readAll();
        EXPECT_TRUE(answer.startsWith("HTTP/1.1 206")) << answer.constData();
        const qsizetype head_end = answer.indexOf("\r\n\r\n");
        ASSERT_GT(head_end, 0);
        const QRegularExpression length(QStringLiteral("content-length: *([0-9]+)"), QRegularExpression::CaseInsensitiveOption);
        const auto m = length.match(QString::fromLatin1(answer.left(head_end)));
        ASSERT_TRUE(m.hasMatch());
        EXPECT_LT(answer.size() - head_end - 4, m.captured(1).toInt());
    }
    EXPECT_EQ(range(12, 12).http, 206);
    const http_result last = range(24, 6);
    ASSERT_EQ(last.http, 200);
    const QString id = at(last.json(), "result.fileid").toString();
    EXPECT_EQ(at(last.json(), "result.static_url").toString(), "https://files.tessary.example/get/" + id);
    EXPECT_TRUE(id.startsWith('Z'));
    ASSERT_TRUE(svc.file(id));
    EXPECT_EQ(svc.file(id)->data, data);

    const QJsonObject info = client.get(QUrl(svc.base_url().toString() + "/api/v151/files/info/" + id + "/?f=json&aimsid=" + ann.aimsid)).json();
    EXPECT_EQ(at(info, "result.info.file_name").toString(), "notes.txt");
    EXPECT_EQ(at(info, "result.info.file_size").toInt(), data.size());
    const QUrl dlink(at(info, "result.info.dlink").toString());
    EXPECT_EQ(client.get(dlink).body, data);
    const http_result part = client.get(dlink, {{"Range", "bytes=10-19"}});
    EXPECT_EQ(part.http, 206);
    EXPECT_EQ(part.body, data.mid(10, 10));
    EXPECT_EQ(client.get(dlink, {{"Range", "bytes=25-"}}).body, data.mid(25));
    EXPECT_EQ(client.get(dlink, {{"Range", "bytes=30-40"}}).http, 416);
    svc.cut_file_transfers(1);
    const http_result cut = client.get(dlink);
    EXPECT_NE(cut.error, QNetworkReply::NoError);
    EXPECT_LT(cut.body.size(), data.size());

    const QJsonObject gone = client.get(QUrl(svc.base_url().toString() + "/api/v151/files/info/Zunknown/?aimsid=" + ann.aimsid)).json();
    EXPECT_EQ(at(gone, "status.code").toInt(), 40401);
}

QByteArray gzip(const QByteArray& data)
{
    z_stream z{};
    deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, MAX_WBITS + 16, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(static_cast<qsizetype>(deflateBound(&z, static_cast<uLong>(data.size()))), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(static_cast<qsizetype>(z.total_out));
    deflateEnd(&z);
    return out;
}

TEST_F(MessengerService, AvatarsAreServedAtTheirSizeOrRefused)
{
    const started_session ann = session_for("ann", "ann-pw");
    const auto avatar = [&](const QString& aimsid, const QString& target, const QString& size, const http_client::headers& extra = {}) {
        QUrlQuery query;
        query.addQueryItem("aimsid", aimsid);
        query.addQueryItem("targetSn", target);
        query.addQueryItem("size", size);
        QUrl url(svc.base_url().toString() + "/api/v151/files/avatar/get");
        url.setQuery(query);
        return client.get(url, extra);
    };

    for (const QString size : {"128", "256", "1024"}) {
        const http_result r = avatar(ann.aimsid, kBen, size);
        ASSERT_EQ(r.http, 200) << size.toStdString();
        const QImage picture = QImage::fromData(r.body, "JPG");
        EXPECT_EQ(picture.size(), QSize(size.toInt(), size.toInt()));
        EXPECT_EQ(r.body, avatar(ann.aimsid, kBen, size).body) << "the same picture every time";
    }
    EXPECT_NE(avatar(ann.aimsid, kAnn, "128").body, avatar(ann.aimsid, kBen, "128").body) << "each account has its own";

    // Whether the client's copy is as new as the service's.
    const QByteArray later = QLocale::c().toString(QDateTime::currentDateTimeUtc().addSecs(60), "ddd, dd MMM yyyy hh:mm:ss 'GMT'").toLatin1();
    const QByteArray earlier = QLocale::c().toString(QDateTime::currentDateTimeUtc().addDays(-1), "ddd, dd MMM yyyy hh:mm:ss 'GMT'").toLatin1();
    EXPECT_EQ(avatar(ann.aimsid, kBen, "128", {{"If-Modified-Since", later}}).http, 304);
    EXPECT_EQ(avatar(ann.aimsid, kBen, "128", {{"If-Modified-Since", earlier}}).http, 200);

    const struct {
        QString aimsid;
        QString target;
        QString size;
        int http;
    } refused[] = {
        {ann.aimsid, "nobody@tessary.test", "128", 404},
        {ann.aimsid, "", "128", 400},
        {ann.aimsid, kBen, "64", 400},
        {"no-such-session", kBen, "128", 401},
    };
    for (const auto& c : refused)
        EXPECT_EQ(avatar(c.aimsid, c.target, c.size).http, c.http) << c.target.toStdString() << " " << c.size.toStdString();
    EXPECT_EQ(svc.avatar_requests().size(), 14);
    EXPECT_TRUE(svc.avatar_requests().at(8).conditional);
    EXPECT_FALSE(svc.avatar_requests().at(0).conditional);
}

TEST(MessengerServiceAvatars, AShareOfTheLivelyDemoHasPictures)
{
    int with = 0;
    const fixture demo = fixture::lively_demo();
    for (const account_seed& account : demo.accounts)
        with += avatar_store::has_picture(account.aimid) ? 1 : 0;
    const int total = static_cast<int>(demo.accounts.size());
    EXPECT_GE(with * 2, total) << "most accounts have a picture";
    EXPECT_LT(with, total) << "some show the client's initials picture";
}

TEST_F(MessengerService, CompressedBodiesAreReadOrRefusedClearly)
{
    const QByteArray body = form({{"devId", kDevId}, {"s", "ann"}, {"pwd", "ann-pw"}});
    const auto login = [&](const QByteArray& payload, const QByteArray& encoding) {
        return client.post(wim("auth/clientLogin"), payload, "application/x-www-form-urlencoded",
                           {{"Content-Encoding", encoding}});
    };
    EXPECT_EQ(login(gzip(body), "gzip").status_code(), 200);
    EXPECT_EQ(login(body.left(10), "gzip").http, 400);
    EXPECT_EQ(login(body, "zstd").http, 415);
}

// Writes raw request bytes on a plain connection and returns the answer's head as it comes back.
QByteArray raw_exchange(const QUrl& base, const QByteArray& request)
{
    QTcpSocket raw;
    raw.connectToHost(base.host(), static_cast<quint16>(base.port()));
    if (!raw.waitForConnected(5000))
        return {};
    raw.write(request);
    QByteArray answer;
    while (!answer.contains("\r\n\r\n") && raw.waitForReadyRead(5000))
        answer += raw.readAll();
    return answer;
}

TEST_F(MessengerService, RequestBodiesAreCappedByRouteBeforeTheyAreRead)
{
    const QByteArray login = "POST /api/v151/wim/auth/clientLogin HTTP/1.1\r\nHost: x\r\n"
                             "Content-Type: application/x-www-form-urlencoded\r\n";
    QByteArray chunked;
    for (int i = 0; i < 40; ++i)  // 40 chunks of 64 KiB: beyond what a sign-in takes
        chunked += "10000\r\n" + QByteArray(0x10000, 'a') + "\r\n";
    chunked += "0\r\n\r\n";
    const QByteArray range = "POST /files/upload/Tok1?aimsid=x HTTP/1.1\r\nHost: x\r\nContent-Type: application/octet-stream\r\n"
                             "Content-Range: bytes 0-11/30\r\n";
    struct {
        const char* what;
        QByteArray request;
        const char* status;
    } cases[] = {
        // A declared 300 MB is refused at once: the service never waits for the bytes.
        {"declared length", login + "Content-Length: 314572800\r\n\r\n" + QByteArray(1024, 'a'), "HTTP/1.1 413"},
        {"chunked body", login + "Transfer-Encoding: chunked\r\n\r\n" + chunked, "HTTP/1.1 413"},
        {"range body beyond its declared range", range + "Content-Length: 4096\r\n\r\n" + QByteArray(4096, 'b'), "HTTP/1.1 413"},
        {"range body of its declared range", range + "Content-Length: 12\r\n\r\n" + QByteArray(12, 'b'), "HTTP/1.1 401"},
        {"unreadable length", login + "Content-Length: 12x\r\n\r\n", "HTTP/1.1 400"},
        {"head of bare line feeds", "POST /api/v151/wim/auth/clientLogin HTTP/1.1\nHost: x\nContent-Length: 314572800\n\n", "HTTP/1.1 413"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray answer = raw_exchange(svc.base_url(), c.request);
        EXPECT_TRUE(answer.startsWith(c.status)) << answer.left(200).constData();
    }

    // A compressed body may not inflate beyond the cap either.
    const QByteArray bomb = gzip(QByteArray(4 * 1024 * 1024, '0'));
    EXPECT_EQ(client.post(wim("auth/clientLogin"), bomb, "application/x-www-form-urlencoded", {{"Content-Encoding", "gzip"}}).http, 413);
    // Refusals end their own connections only.
    EXPECT_EQ(sign_in("ann", "ann-pw").status_code(), 200);
}

QSslConfiguration trusting(const std::string& ca_pem)
{
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setCaCertificates({QSslCertificate(QByteArray::fromStdString(ca_pem))});
    return tls;
}

TEST(MessengerServiceTls, ServesHttpsThatAClientTrustingTheCaAccepts)
{
    const test_support::test_ca ca;
    const test_support::issued_certificate leaf = ca.issue_server();
    service_settings settings;
    settings.certificate = QSslCertificate(QByteArray::fromStdString(leaf.cert_pem));
    settings.private_key = QSslKey(QByteArray::fromStdString(leaf.key_pem), QSsl::Ec);
    service svc(test_fixture(), settings);
    ASSERT_NE(svc.start(), 0) << svc.error().toStdString();
    EXPECT_EQ(svc.base_url().scheme(), "https");
    EXPECT_EQ(QUrl(at(svc.host_config(), "api-urls.main-api").toString()).scheme(), "https");
    const QUrl login(svc.base_url().toString() + "/api/v151/wim/auth/clientLogin");
    const QByteArray body = form({{"devId", kDevId}, {"s", "ann"}, {"pwd", "ann-pw"}});

    http_client untrusting;
    EXPECT_EQ(untrusting.post(login, body, "application/x-www-form-urlencoded").error,
              QNetworkReply::SslHandshakeFailedError);

    http_client client;
    client.set_tls(trusting(ca.cert_pem()));
    const http_result r = client.post(login, body, "application/x-www-form-urlencoded");
    EXPECT_EQ(r.status_code(), 200) << r.body.toStdString();
}

TEST(MessengerServiceProgram, ServesTheDataItIsGivenOverHttpsWithACertificateMadeAtStart)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString program = QStringLiteral(TESSARY_BIN_DIR "/tessary-messenger-service");

    QProcess hash;
    hash.start(program, {"--hash-password"});
    hash.write("zed-pw\n");
    hash.closeWriteChannel();
    ASSERT_TRUE(hash.waitForFinished(30000));
    ASSERT_EQ(hash.exitCode(), 0);
    const QJsonObject password = QJsonDocument::fromJson(hash.readAllStandardOutput()).object();
    EXPECT_FALSE(QJsonDocument(password).toJson().contains("zed-pw"));
    QFile data(dir.filePath("data.json"));
    ASSERT_TRUE(data.open(QIODevice::WriteOnly));
    data.write(QJsonDocument(QJsonObject{{"accounts", QJsonArray{QJsonObject{{"aimId", "zed@tessary.test"},
                                                                             {"login", "zed"},
                                                                             {"password", password}}}}})
                   .toJson());
    data.close();

    QProcess svc;
    svc.start(program, {"--port", "0", "--quiet", "--data", data.fileName(), "--tls-ca-out", dir.filePath("ca.pem"),
                        "--host-config-out", dir.filePath("hosts.json")});
    QString printed;
    const QRegularExpression url_re("listening on (https://127\\.0\\.0\\.1:[0-9]+)\n");
    ASSERT_TRUE(wait_until([&] {
        printed += QString::fromUtf8(svc.readAllStandardOutput());
        return url_re.match(printed).hasMatch() || svc.state() == QProcess::NotRunning;
    }, 30000));
    const QString base = url_re.match(printed).captured(1);
    ASSERT_FALSE(base.isEmpty()) << printed.toStdString() << svc.readAllStandardError().toStdString();

    QFile hosts(dir.filePath("hosts.json"));
    ASSERT_TRUE(hosts.open(QIODevice::ReadOnly));
    const QJsonObject host_config = QJsonDocument::fromJson(hosts.readAll()).object();
    EXPECT_EQ(at(host_config, "api-urls.main-api").toString(), base);
    QFile ca(dir.filePath("ca.pem"));
    ASSERT_TRUE(ca.open(QIODevice::ReadOnly));

    http_client client;
    client.set_tls(trusting(ca.readAll().toStdString()));
    // The user id signs in as well as the login.
    const http_result r = client.post(QUrl(base + "/api/v151/wim/auth/clientLogin"),
                                      form({{"devId", kDevId}, {"s", "zed@tessary.test"}, {"pwd", "zed-pw"}}),
                                      "application/x-www-form-urlencoded");
    EXPECT_EQ(r.status_code(), 200) << r.body.toStdString();
    // The client's own host configuration download finds the same document.
    const http_result served = client.get(QUrl(base + "/pellum-config.json?domain=tessary.test&email=zed@tessary.test"));
    EXPECT_EQ(served.http, 200);
    EXPECT_EQ(served.json(), host_config);
    svc.terminate();
    EXPECT_TRUE(svc.waitForFinished(10000));

    QProcess bad;
    bad.start(program, {"--data", dir.filePath("missing.json")});
    ASSERT_TRUE(bad.waitForFinished(30000));
    EXPECT_NE(bad.exitCode(), 0);
    EXPECT_TRUE(bad.readAllStandardError().contains("missing.json"));
}

}  // namespace
}  // namespace messenger_service
