// The service's data rules without HTTP: the starting data file, history pages, sending,
// delivery to sessions, edits and the event queue limit.

#include "testing/messenger_service/store.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <algorithm>

namespace messenger_service {
namespace {

const QString kAnn = QStringLiteral("ann@tessary.test");
const QString kBen = QStringLiteral("ben@tessary.test");
const QString kCid = QStringLiteral("cid@tessary.test");
const QString kChat = QStringLiteral("crew@chat.sendrik");

QJsonObject account_json(const QString& aimid, const QString& password)
{
    return QJsonObject{{QStringLiteral("aimId"), aimid}, {QStringLiteral("password"), password_hash::make(password, 10).to_json()}};
}

fixture make_fixture(int dialog_messages = 5)
{
    QJsonArray messages;
    for (int i = 0; i < dialog_messages; ++i)
        messages.append(QJsonObject{{QStringLiteral("from"), i % 2 ? kBen : kAnn}, {QStringLiteral("text"), QString::number(i)}});
    const QJsonObject root{
        {QStringLiteral("accounts"), QJsonArray{account_json(kAnn, "a"), account_json(kBen, "b"), account_json(kCid, "c")}},
        {QStringLiteral("chats"), QJsonArray{QJsonObject{{QStringLiteral("sn"), kChat},
                                                         {QStringLiteral("members"), QJsonArray{kAnn, kBen}}}}},
        {QStringLiteral("dialogs"), QJsonArray{QJsonObject{{QStringLiteral("members"), QJsonArray{kAnn, kBen}},
                                                           {QStringLiteral("messages"), messages}}}}};
    QString error;
    auto f = fixture::parse(QJsonDocument(root).toJson(), &error);
    EXPECT_TRUE(f) << error.toStdString();
    return f ? *f : fixture{};
}

std::vector<qint64> ids_of(const QJsonArray& messages)
{
    std::vector<qint64> out;
    for (const QJsonValue& m : messages)
        out.push_back(m.toObject().value(QLatin1String("msgId")).toInteger());
    return out;
}

TEST(MessengerServiceFixture, RejectsDataItCannotServe)
{
    const QString pw = QString::fromUtf8(QJsonDocument(password_hash::make("x", 10).to_json()).toJson());
    const auto account = [&](const QString& id) { return QStringLiteral(R"({"aimId":"%1","password":%2})").arg(id, pw); };
    const struct {
        const char* what;
        QString json;
    } cases[] = {
        {"not JSON", QStringLiteral("{")},
        {"no accounts", QStringLiteral(R"({"accounts":[]})")},
        {"account without password", QStringLiteral(R"({"accounts":[{"aimId":"a@x"}]})")},
        {"password without hash", QStringLiteral(R"({"accounts":[{"aimId":"a@x","password":{"salt":"00","iterations":1}}]})")},
        {"duplicate account", QStringLiteral(R"({"accounts":[%1,%1]})").arg(account("a@x"))},
        {"login that is another account's user id",
         QStringLiteral(R"({"accounts":[%1,{"aimId":"b@x","login":"a@x","password":%2}]})").arg(account("a@x"), pw)},
        {"user id that is a chat id", QStringLiteral(R"({"accounts":[%1]})").arg(account("a@chat.sendrik"))},
        {"chat id without the chat suffix",
         QStringLiteral(R"({"accounts":[%1],"chats":[{"sn":"c","members":["a@x"]}]})").arg(account("a@x"))},
        {"chat member unknown",
         QStringLiteral(R"({"accounts":[%1],"chats":[{"sn":"c@chat.sendrik","members":["z@x"]}]})").arg(account("a@x"))},
        {"dialog of one", QStringLiteral(R"({"accounts":[%1],"dialogs":[{"members":["a@x","a@x"]}]})").arg(account("a@x"))},
        {"message from a non-member",
         QStringLiteral(R"({"accounts":[%1,%2],"dialogs":[{"members":["a@x","b@x"],"messages":[{"from":"z@x","text":"t"}]}]})")
             .arg(account("a@x"), account("b@x"))},
        {"unknown presence", QStringLiteral(R"({"accounts":[{"aimId":"a@x","presence":"busy","password":%1}]})").arg(pw)},
        {"negative last seen",
         QStringLiteral(R"({"accounts":[{"aimId":"a@x","presence":"away","lastSeenAgo":-5,"password":%1}]})").arg(pw)},
        {"unknown chat type",
         QStringLiteral(R"({"accounts":[%1],"chats":[{"sn":"c@chat.sendrik","type":"forum","members":["a@x"]}]})")
             .arg(account("a@x"))},
        {"message time in the future",
         QStringLiteral(R"({"accounts":[%1,%2],"dialogs":[{"members":["a@x","b@x"],"messages":[{"from":"a@x","text":"t","ago":-1}]}]})")
             .arg(account("a@x"), account("b@x"))},
        {"reply to a later message",
         QStringLiteral(R"({"accounts":[%1,%2],"dialogs":[{"members":["a@x","b@x"],"messages":[{"from":"a@x","text":"t","replyTo":0}]}]})")
             .arg(account("a@x"), account("b@x"))},
        {"message without text",
         QStringLiteral(R"({"accounts":[%1,%2],"dialogs":[{"members":["a@x","b@x"],"messages":[{"from":"a@x"}]}]})")
             .arg(account("a@x"), account("b@x"))},
    };
    for (const auto& c : cases) {
        QString error;
        EXPECT_FALSE(fixture::parse(c.json.toUtf8(), &error)) << c.what;
        EXPECT_FALSE(error.isEmpty()) << c.what;
    }
}

TEST(MessengerServiceFixture, PasswordsAreHashedAndDemoDataLoads)
{
    const password_hash h = password_hash::make(QStringLiteral("s3cret ü"), 10);
    EXPECT_TRUE(h.matches(QStringLiteral("s3cret ü")));
    EXPECT_FALSE(h.matches(QStringLiteral("s3cret u")));
    EXPECT_FALSE(QJsonDocument(h.to_json()).toJson().contains("s3cret"));
    ASSERT_TRUE(password_hash::from_json(h.to_json()));
    EXPECT_TRUE(password_hash::from_json(h.to_json())->matches(QStringLiteral("s3cret ü")));

    const fixture demo = fixture::demo();
    ASSERT_EQ(demo.accounts.size(), 2u);
    EXPECT_TRUE(demo.accounts[0].password.matches(QStringLiteral("alice-demo")));
    EXPECT_FALSE(demo.conversations.empty());
}

// The lively demo keeps the demo accounts and serves presence, a channel and times before the start.
TEST(MessengerServiceFixture, LivelyDemoServesPresenceChannelsAndRecentHistory)
{
    const fixture lively = fixture::lively_demo();
    ASSERT_GE(lively.accounts.size(), 30u);
    EXPECT_TRUE(lively.accounts[0].password.matches(QStringLiteral("alice-demo")));
    EXPECT_TRUE(lively.accounts[1].password.matches(QStringLiteral("bob-demo")));
    EXPECT_EQ(lively.accounts[0].phone, QStringLiteral("15550100001"));
    EXPECT_EQ(lively.accounts[1].phone, QStringLiteral("15550100002"));

    const qint64 start = 1700000000;
    store data{lively, [&] { return start; }, 10000};
    const QString alice = QStringLiteral("alice@tessary.test");
    std::size_t messages = 0;
    for (const conversation_seed& c : lively.conversations)
        messages += c.messages.size();
    EXPECT_GE(messages, 300u);

    QHash<QString, QJsonObject> buddies;
    QHash<QString, QString> chat_types;
    for (const QJsonValue& group : data.buddy_list(alice).value(QLatin1String("groups")).toArray())
        for (const QJsonValue& b : group.toObject().value(QLatin1String("buddies")).toArray()) {
            buddies.insert(b.toObject().value(QLatin1String("aimId")).toString(), b.toObject());
            chat_types.insert(b.toObject().value(QLatin1String("aimId")).toString(),
                              b.toObject().value(QLatin1String("chatType")).toString());
        }
    EXPECT_EQ(buddies.value(QStringLiteral("bob@tessary.test")).value(QLatin1String("lastseen")).toInteger(-1), 0) << "online";
    const QJsonObject away = buddies.value(QStringLiteral("dmitri@tessary.test"));
    EXPECT_EQ(away.value(QLatin1String("lastseen")).toInteger(), start - 12 * 60);
    EXPECT_EQ(buddies.value(QStringLiteral("gustav@tessary.test")).value(QLatin1String("userState")).toObject()
                  .value(QLatin1String("state")).toString(), QStringLiteral("absent"));
    EXPECT_EQ(chat_types.value(QStringLiteral("tessary-news@chat.sendrik")), QStringLiteral("channel"));
    EXPECT_EQ(chat_types.value(QStringLiteral("tessary-team@chat.sendrik")), QStringLiteral("group"));

    const auto dialog = data.messages(alice, QStringLiteral("bob@tessary.test"));
    ASSERT_GE(dialog.size(), 3u);
    EXPECT_EQ(dialog.back().text, QStringLiteral("Could you look at the release notes today?"));
    EXPECT_EQ(dialog.back().time, start - 60);
    for (std::size_t i = 1; i < dialog.size(); ++i)
        EXPECT_LE(dialog[i - 1].time, dialog[i].time) << "history times never go back";

    // Replies quote an earlier message of their conversation by its id, with their own text part.
    int replies = 0;
    const auto team = data.messages(alice, QStringLiteral("tessary-team@chat.sendrik"));
    for (const stored_message& m : team) {
        if (m.parts.isEmpty())
            continue;
        ++replies;
        ASSERT_EQ(m.parts.size(), 2);
        const QJsonObject quote = m.parts[0].toObject();
        EXPECT_EQ(quote.value(QLatin1String("mediaType")).toString(), QStringLiteral("quote"));
        const auto quoted = std::find_if(team.begin(), team.end(), [&](const stored_message& q) {
            return q.id == quote.value(QLatin1String("msgId")).toInteger();
        });
        ASSERT_NE(quoted, team.end());
        EXPECT_LT(quoted->id, m.id);
        EXPECT_EQ(quote.value(QLatin1String("text")).toString(), quoted->text);
        EXPECT_EQ(quote.value(QLatin1String("sn")).toString(), quoted->sender);
        EXPECT_EQ(m.parts[1].toObject().value(QLatin1String("text")).toString(), m.text);
    }
    EXPECT_GT(replies, 0);
}

class MessengerServiceStore : public ::testing::Test {
protected:
    store data{make_fixture(), [] { return qint64(1700000000); }, 100};

    std::vector<qint64> dialog_ids() const
    {
        std::vector<qint64> ids;
        for (const stored_message& m : data.messages(kAnn, kBen))
            ids.push_back(m.id);
        return ids;
    }
};

TEST_F(MessengerServiceStore, HistoryPagesStartAtTheirFirstIdAndListBackwardPagesNewestFirst)
{
    const auto m = dialog_ids();
    ASSERT_EQ(m.size(), 5u);
    const struct {
        const char* what;
        qint64 from, till;
        int count;
        std::vector<qint64> ids;
        qint64 older;
    } cases[] = {
        {"newest two", -1, -1, -2, {m[4], m[3]}, m[2]},
        {"back from an id, inclusive", m[3], -1, -2, {m[3], m[2]}, m[1]},
        {"back down to a till id", -1, m[2], -10, {m[4], m[3], m[2]}, m[1]},
        {"everything", -1, -1, -10, {m[4], m[3], m[2], m[1], m[0]}, -1},
        {"back from beyond the newest", m[4] + 100, -1, -2, {m[4], m[3]}, m[2]},
        {"forward from an id, inclusive", m[1], -1, 2, {m[1], m[2]}, m[0]},
        {"forward from the start", -1, -1, 3, {m[0], m[1], m[2]}, -1},
    };
    for (const auto& c : cases) {
        const auto results = data.history(kAnn, history_request{kBen, c.from, c.till, c.count, QString()});
        ASSERT_TRUE(results) << c.what;
        EXPECT_EQ(ids_of(results->value(QLatin1String("messages")).toArray()), c.ids) << c.what;
        EXPECT_EQ(results->value(QLatin1String("olderMsgId")).toInteger(), c.older) << c.what;
        EXPECT_EQ(results->value(QLatin1String("lastMsgId")).toInteger(), m[4]) << c.what;
    }
}

TEST_F(MessengerServiceStore, SendStoresOnceAndDeliversToTheOtherPartyAndTheSendersOtherSessions)
{
    session& ann1 = data.start_session(kAnn, {});
    session& ann2 = data.start_session(kAnn, {});
    session& ben = data.start_session(kBen, {});
    const qint64 before = dialog_ids().back();

    outgoing_message out{kBen, QStringLiteral("req-1"), QStringLiteral("hello"), {}, {kBen}, 0};
    const send_result first = data.send(ann1, out);
    EXPECT_EQ(first.result, send_result::outcome::stored);
    EXPECT_GT(first.id, before);
    EXPECT_EQ(first.previous_id, before);

    // A resend after a lost reply gets the same ids and stores nothing new.
    const send_result again = data.send(ann1, out);
    EXPECT_EQ(again.result, send_result::outcome::repeated);
    EXPECT_EQ(again.id, first.id);
    EXPECT_EQ(dialog_ids().size(), 6u);

    EXPECT_TRUE(ann1.events.empty());
    ASSERT_EQ(ann2.events.size(), 1u);
    ASSERT_EQ(ben.events.size(), 1u);
    const auto tail_message = [](const session& s) {
        return s.events.front().data.toObject().value(QLatin1String("tail")).toObject().value(QLatin1String("messages"))
            .toArray().first().toObject();
    };
    EXPECT_EQ(ben.events.front().type, QStringLiteral("histDlgState"));
    EXPECT_EQ(ben.events.front().data.toObject().value(QLatin1String("sn")).toString(), kAnn);
    EXPECT_EQ(ben.events.front().data.toObject().value(QLatin1String("unreadCnt")).toInt(), 1);
    EXPECT_EQ(tail_message(ben).value(QLatin1String("msgId")).toInteger(), first.id);
    EXPECT_FALSE(tail_message(ben).value(QLatin1String("outgoing")).toBool());
    EXPECT_FALSE(tail_message(ben).contains(QLatin1String("reqId")));
    EXPECT_EQ(tail_message(ben).value(QLatin1String("mentions")).toArray(), QJsonArray{kBen});
    EXPECT_EQ(ann2.events.front().data.toObject().value(QLatin1String("sn")).toString(), kBen);
    EXPECT_TRUE(tail_message(ann2).value(QLatin1String("outgoing")).toBool());
    EXPECT_EQ(tail_message(ann2).value(QLatin1String("reqId")).toString(), QStringLiteral("req-1"));
}

TEST_F(MessengerServiceStore, OnlyTheAuthorEditsAndAnEditChangesThePatchVersion)
{
    session& ann = data.start_session(kAnn, {});
    session& ben = data.start_session(kBen, {});
    const auto m = dialog_ids();  // m[0] is Ann's, m[1] Ben's

    EXPECT_EQ(data.send(ann, outgoing_message{kBen, {}, QStringLiteral("x"), {}, {}, m[1]}).result,
              send_result::outcome::not_author);
    EXPECT_EQ(data.send(ann, outgoing_message{kBen, {}, QStringLiteral("x"), {}, {}, m[4] + 1000}).result,
              send_result::outcome::unknown_message);
    EXPECT_EQ(data.messages(kAnn, kBen)[1].text, QStringLiteral("1"));

    const send_result edit = data.send(ann, outgoing_message{kBen, {}, QStringLiteral("zero, edited"), {}, {}, m[0]});
    EXPECT_EQ(edit.result, send_result::outcome::updated);
    EXPECT_EQ(edit.id, m[0]);
    EXPECT_EQ(data.messages(kAnn, kBen)[0].text, QStringLiteral("zero, edited"));
    ASSERT_EQ(ben.events.size(), 1u);
    EXPECT_EQ(ben.events.front().data.toObject().value(QLatin1String("patchVersion")).toString(), QStringLiteral("2"));

    const auto stale = data.history(kBen, history_request{kAnn, -1, -1, -10, QStringLiteral("1")});
    ASSERT_TRUE(stale);
    EXPECT_EQ(stale->value(QLatin1String("patch")).toArray(),
              (QJsonArray{QJsonObject{{QStringLiteral("msgId"), m[0]}, {QStringLiteral("type"), QStringLiteral("update")}}}));
    const auto current = data.history(kBen, history_request{kAnn, -1, -1, -10, QStringLiteral("2")});
    EXPECT_FALSE(current->contains(QLatin1String("patch")));
}

TEST_F(MessengerServiceStore, GroupChatsAreForMembersOnly)
{
    session& ann = data.start_session(kAnn, {});
    session& cid = data.start_session(kCid, {});
    EXPECT_FALSE(data.history(kCid, history_request{kChat, -1, -1, -10, QString()}));
    EXPECT_EQ(data.send(cid, outgoing_message{kChat, {}, QStringLiteral("let me in"), {}, {}, 0}).result,
              send_result::outcome::unknown_target);
    EXPECT_EQ(data.send(ann, outgoing_message{QStringLiteral("nobody@tessary.test"), {}, QStringLiteral("?"), {}, {}, 0}).result,
              send_result::outcome::unknown_target);

    ASSERT_EQ(data.send(ann, outgoing_message{kChat, {}, QStringLiteral("hi all"), {}, {}, 0}).result,
              send_result::outcome::stored);
    const auto page = data.history(kBen, history_request{kChat, -1, -1, -1, QString()});
    ASSERT_TRUE(page);
    const QJsonObject message = page->value(QLatin1String("messages")).toArray().first().toObject();
    EXPECT_EQ(message.value(QLatin1String("chat")).toObject().value(QLatin1String("sender")).toString(), kAnn);
    EXPECT_FALSE(page->contains(QLatin1String("theirs")));
}

TEST_F(MessengerServiceStore, ASessionNobodyReadsIsEndedInsteadOfGrowing)
{
    store small{make_fixture(0), [] { return qint64(1700000000); }, 3};
    session& s = small.start_session(kAnn, {});
    for (int i = 0; i < 3; ++i)
        small.push_event(s, QStringLiteral("typing"), {});
    EXPECT_FALSE(s.ended);
    small.push_event(s, QStringLiteral("typing"), {});
    EXPECT_TRUE(s.ended);
    EXPECT_TRUE(s.events.empty());
}

}  // namespace
}  // namespace messenger_service
