// The service's answers about users and the own profile: last-seen states from the demo data
// and live sessions, privacy groups kept per account, and the request shapes it refuses.

#include "testing/messenger_service/fixture.h"
#include "testing/messenger_service/service.h"
#include "testing/messenger_service/tests/http_client.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace messenger_service;
using test::form;
using test::http_client;
using test::http_result;

namespace {

fixture presence_fixture()
{
    const auto account = [](const char* login, const char* presence, int ago) {
        QJsonObject a{{"aimId", QStringLiteral("%1@tessary.test").arg(login)},
                      {"login", login},
                      {"friendly", login},
                      {"nick", login},
                      {"password", password_hash::make(QStringLiteral("%1-pw").arg(login), 10).to_json()}};
        if (*presence)
            a.insert("presence", presence);
        if (ago)
            a.insert("lastSeenAgo", ago);
        return a;
    };
    const QJsonObject root{{"accounts", QJsonArray{account("ann", "", 0), account("ben", "away", 300),
                                                    account("cid", "absent", 0), account("dan", "online", 0)}}};
    return *fixture::parse(QJsonDocument(root).toJson(), nullptr);
}

class ProfileService : public ::testing::Test {
protected:
    ProfileService() : svc(presence_fixture(), service_settings()) {}
    void SetUp() override { ASSERT_NE(svc.start(), 0) << svc.error().toStdString(); }

    QString session(const char* login)
    {
        const QUrl wim(svc.base_url().toString() + "/api/v151/wim/");
        const auto post = [&](const char* method, const QList<std::pair<QString, QString>>& fields) {
            return client.post(wim.resolved(QUrl(method)), form(fields), "application/x-www-form-urlencoded");
        };
        const QString token = post("auth/clientLogin", {{"f", "json"}, {"devId", "profile-key-001"}, {"s", login},
                                                        {"pwd", QStringLiteral("%1-pw").arg(login)}, {"tokenType", "longterm"}})
                                  .data()["token"].toObject()["a"].toString();
        return post("aim/startSession", {{"f", "json"}, {"k", "profile-key-001"}, {"a", token},
                                         {"ts", QString::number(QDateTime::currentSecsSinceEpoch())}})
            .data()["aimsid"].toString();
    }

    QJsonObject api(const char* method, const QString& aimsid, const std::optional<QJsonObject>& params)
    {
        QJsonObject body{{"aimsid", aimsid}, {"reqId", "1-1700000000"}};
        if (params)
            body.insert("params", *params);
        return client.post(QUrl(svc.base_url().toString() + "/api/v151/zendi/" + method),
                           QJsonDocument(body).toJson(QJsonDocument::Compact), "application/json").json();
    }

    static int code(const QJsonObject& reply) { return reply["status"].toObject()["code"].toInt(); }

    service svc;
    http_client client;
};

}  // namespace

TEST_F(ProfileService, LastSeenFollowsSessionsAndTheDemoPresence)
{
    const QString ann = session("ann");
    const QJsonObject reply =
        api("getUserLastseen", ann, QJsonObject{{"ids", QJsonArray{"ben@tessary.test", "cid@tessary.test", "dan@tessary.test",
                                                                   "ann@tessary.test", "nobody@tessary.test"}}});
    ASSERT_EQ(code(reply), 20000);
    const QJsonArray entries = reply["results"].toObject()["entries"].toArray();
    ASSERT_EQ(entries.size(), 4) << "an id that names no account is left out";
    const qint64 ben_seen = entries[0].toObject()["lastseen"].toInteger();
    EXPECT_NEAR(double(ben_seen), double(QDateTime::currentSecsSinceEpoch() - 300), 5.0);
    EXPECT_EQ(entries[1].toObject()["userState"].toObject()["state"].toString(), "absent");
    EXPECT_EQ(entries[2].toObject()["lastseen"].toInteger(-1), 0);
    EXPECT_EQ(entries[3].toObject()["lastseen"].toInteger(-1), 0) << "a signed-in account is online";

    EXPECT_EQ(code(api("getUserLastseen", ann, QJsonObject{{"ids", "ben@tessary.test"}})), 40000);
    EXPECT_EQ(code(api("getUserLastseen", ann, std::nullopt)), 40000) << "only the privacy read comes without params";
}

TEST_F(ProfileService, PrivacyGroupsAreKeptPerAccount)
{
    const QString ann = session("ann");
    const QString ben = session("ben");
    const auto allow_to = [](const QJsonObject& reply, const char* group) {
        return reply["results"].toObject()[group].toObject()["allowTo"].toString();
    };
    const QJsonObject fresh = api("getPrivacySettings", ann, std::nullopt);
    ASSERT_EQ(code(fresh), 20000);
    EXPECT_EQ(allow_to(fresh, "calls"), "everybody");
    EXPECT_EQ(fresh["results"].toObject()["groups"].toObject()["inviteBlacklistSize"].toInt(-1), 0);

    EXPECT_EQ(code(api("updatePrivacySettings", ann, QJsonObject{{"calls", QJsonObject{{"allowTo", "nobody"}}}})), 20000);
    // A refused change changes nothing, not even its valid members.
    EXPECT_EQ(code(api("updatePrivacySettings", ann,
                       QJsonObject{{"lastseen", QJsonObject{{"allowTo", "nobody"}}}, {"photos", QJsonObject{{"allowTo", "nobody"}}}})),
              40000);
    EXPECT_EQ(code(api("updatePrivacySettings", ann, QJsonObject{{"lastseen", QJsonObject{{"allowTo", "Nobody"}}}})), 40000);

    const QJsonObject after = api("getPrivacySettings", ann, QJsonObject{});
    EXPECT_EQ(allow_to(after, "calls"), "nobody");
    EXPECT_EQ(allow_to(after, "lastseen"), "everybody");
    EXPECT_EQ(allow_to(api("getPrivacySettings", ben, std::nullopt), "calls"), "everybody");
    EXPECT_EQ(code(api("getPrivacySettings", "001.1.x:nobody", std::nullopt)), 40201);
}
