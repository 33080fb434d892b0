// The service's answers about users and ids, chat settings, subscriptions, reports and the
// contact and ignore lists, over HTTP against the lively demo.

#include "testing/messenger_service/service.h"
#include "testing/messenger_service/tests/http_client.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace messenger_service {
namespace {

using test::http_client;
using test::http_result;

const QString kAlice = QStringLiteral("alice@tessary.test");
const QString kCarol = QStringLiteral("carol@tessary.test");
const QString kBob = QStringLiteral("bob@tessary.test");

class MessengerServiceUsers : public ::testing::Test {
protected:
    MessengerServiceUsers() : svc(fixture::lively_demo()) {}

    void SetUp() override
    {
        ASSERT_NE(svc.start(), 0) << svc.error().toStdString();
        carol = svc.open_session(kCarol);
        ASSERT_FALSE(carol.isEmpty());
    }

    QJsonObject api(const QString& method, const QJsonObject& params)
    {
        const QJsonObject body{{"params", params}, {"aimsid", carol}, {"reqId", "1-1700000000"}};
        return client
            .post(QUrl(svc.base_url().toString() + "/api/v151/zendi/" + method), QJsonDocument(body).toJson(QJsonDocument::Compact),
                  "application/json;charset=utf-8")
            .json();
    }

    http_result classic(const QString& method, const QList<std::pair<QString, QString>>& fields)
    {
        QUrlQuery query;
        query.addQueryItem("f", "json");
        query.addQueryItem("aimsid", carol);
        for (const auto& [name, value] : fields)
            query.addQueryItem(name, value);
        QUrl url(svc.base_url().toString() + "/api/v151/wim/" + method);
        url.setQuery(query);
        return client.get(url);
    }

    service svc;
    http_client client;
    QString carol;
};

TEST_F(MessengerServiceUsers, RequestsThatNameNothingOrLackTheirParamsAreRefused)
{
    struct refusal {
        const char* method;
        QJsonObject params;
        int code;
    };
    const refusal cases[] = {
        {"getUserInfo", {{"sn", "nobody@tessary.test"}}, 40401},
        {"getUserInfo", {}, 40000},
        {"getUserPbxInfo", {{"sn", "nobody@tessary.test"}}, 40401},
        {"getIdInfo", {{"id", "nobody@tessary.test"}}, 40401},
        // Carol is not in the release crew: the chat is not hers to look up.
        {"getIdInfo", {{"id", "release-crew@chat.sendrik"}}, 40401},
        {"getIdInfoBatch", {{"ids", "alice@tessary.test"}}, 40000},
        {"contacts/mute", {{"sn", "nobody@tessary.test"}, {"duration", 60}}, 40401},
        {"contacts/mute", {{"sn", kAlice}}, 40000},
        {"contacts/counter", {{"sn", kAlice}}, 40000},
        {"eventSubscribe", {{"subscriptions", QJsonArray{QJsonObject{{"type", "weather"}, {"data", QJsonObject{}}}}}}, 40000},
        {"reportAbuse", {{"sn", kAlice}}, 40000},
    };
    for (const auto& c : cases) {
        const QJsonObject reply = api(c.method, c.params);
        EXPECT_EQ(reply["status"].toObject()["code"].toInt(), c.code) << c.method << " " << QJsonDocument(c.params).toJson().constData();
        EXPECT_FALSE(reply.contains("results")) << c.method;
    }
    EXPECT_EQ(classic("buddylist/addBuddy", {{"buddy", "nobody@tessary.test"}}).status_code(), 400);
    EXPECT_EQ(classic("preference/setPermitDeny", {}).status_code(), 400);
    EXPECT_EQ(svc.account_values(kCarol).value("ignores").toArray(), QJsonArray{});
}

TEST_F(MessengerServiceUsers, UserInfoNumbersAndIdsComeFromTheDemo)
{
    const QJsonObject info = api("getUserInfo", {{"sn", kAlice}})["results"].toObject();
    EXPECT_EQ(info["friendly"].toString(), "Alice Archer");
    EXPECT_EQ(info["firstName"].toString(), "Alice");
    EXPECT_EQ(info["lastName"].toString(), "Archer");
    EXPECT_EQ(info["lastseen"].toInteger(-1), 0);  // online
    EXPECT_FALSE(info["mute"].toBool());
    EXPECT_TRUE(info["counterEnabled"].toBool());

    EXPECT_EQ(api("getUserPbxInfo", {{"sn", "lena@tessary.test"}})["results"].toObject()["endpoints"].toArray(),
              (QJsonArray{QJsonObject{{"number", "2112"}, {"type", "internal"}}, QJsonObject{{"number", "+15550102112"}, {"type", "external"}}}));
    EXPECT_EQ(api("getUserPbxInfo", {{"sn", kBob}})["results"].toObject()["endpoints"].toArray(), QJsonArray{});

    const QJsonObject channel = api("getIdInfo", {{"id", "tessary-news@chat.sendrik"}})["results"].toObject()["chat"].toObject();
    EXPECT_EQ(channel["memberCount"].toInt(), 36);
    EXPECT_TRUE(channel["public"].toBool());
    const QJsonObject batch =
        api("getIdInfoBatch", {{"ids", QJsonArray{kAlice, "release-crew@chat.sendrik", "lunch@chat.sendrik"}}})["results"].toObject();
    EXPECT_EQ(batch.keys(), (QStringList{kAlice, "lunch@chat.sendrik"}));
    EXPECT_EQ(batch[kAlice].toObject()["user"].toObject()["nick"].toString(), "alice");
}

TEST_F(MessengerServiceUsers, ChatSettingsAndListsAreKeptPerAccount)
{
    EXPECT_EQ(api("contacts/mute", {{"sn", kAlice}, {"duration", 600}, {"tieCounter", true}})["status"].toObject()["code"].toInt(), 20000);
    QJsonObject info = api("getUserInfo", {{"sn", kAlice}})["results"].toObject();
    EXPECT_TRUE(info["mute"].toBool());
    EXPECT_FALSE(info["counterEnabled"].toBool());
    // Unmuting with the tie brings the counter back.
    api("contacts/mute", {{"sn", kAlice}, {"duration", 0}, {"tieCounter", true}});
    info = api("getUserInfo", {{"sn", kAlice}})["results"].toObject();
    EXPECT_FALSE(info["mute"].toBool());
    EXPECT_TRUE(info["counterEnabled"].toBool());

    ASSERT_EQ(classic("preference/setPermitDeny", {{"pdIgnore", kBob}}).status_code(), 200);
    ASSERT_EQ(classic("preference/setPermitDeny", {{"pdIgnore", kAlice}}).status_code(), 200);
    ASSERT_EQ(classic("preference/setPermitDeny", {{"pdIgnoreRemove", kAlice}, {"pdBlockRemove", kAlice}}).status_code(), 200);
    const QJsonObject lists = classic("preference/getPermitDeny", {{"friendly", "1"}}).data();
    EXPECT_EQ(lists["ignores"].toArray(), QJsonArray{kBob});
    EXPECT_EQ(lists["persons"].toArray(), (QJsonArray{QJsonObject{{"sn", kBob}, {"friendly", "Bob Brenner"}}}));

    const http_result added = classic("buddylist/addBuddy", {{"buddy", kAlice}, {"authorizationMsg", ""}, {"preAuthorized", "1"}});
    EXPECT_EQ(added.status_code(), 200);
    EXPECT_TRUE(added.json()["response"].toObject().contains("data"));
    EXPECT_EQ(svc.account_values(kCarol).value("addBuddy").toObject(), (QJsonObject{{kAlice, ""}}));
    // Another account's settings stay its own.
    EXPECT_TRUE(svc.account_values(kAlice).isEmpty());
}

}  // namespace
}  // namespace messenger_service
