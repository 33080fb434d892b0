// The privacy, last-seen, nickname and common-chat requests against a canned service: what each
// sends, how its reply is read and which codes its refusals give.

#include <QJsonDocument>
#include <QJsonObject>

#include "core/http/http_request.h"
#include "core/tests/wim_request_support.h"
#include "core/wim/packets/check_nick.h"
#include "core/wim/packets/get_common_chats.h"
#include "core/wim/packets/get_user_last_seen.h"
#include "core/wim/packets/privacy_settings_packets.h"

using namespace core::wim;

namespace
{
    std::string api(int code, const std::string& results = std::string())
    {
        return wim_testing::json_api_reply(code, "why", results);
    }

    class wim_profile_requests_test : public wim_testing::canned_fixture
    {
    protected:
        void SetUp() override
        {
            canned_fixture::SetUp();
            answer(api(20000, "{}"));
        }

        // The body sent last, without its session id and request id.
        QJsonObject sent_body() const
        {
            auto body = QJsonDocument::fromJson(QByteArray::fromStdString(wim_testing::body_of(last()))).object();
            EXPECT_TRUE(body.contains(QStringLiteral("aimsid")));
            EXPECT_TRUE(body.contains(QStringLiteral("reqId")));
            body.remove(QStringLiteral("aimsid"));
            body.remove(QStringLiteral("reqId"));
            return body;
        }

        static QJsonObject json(const char* text) { return QJsonDocument::fromJson(text).object(); }
    };
}

TEST_F(wim_profile_requests_test, what_each_request_sends)
{
    const auto params = wim_testing::session_params();

    ASSERT_EQ(std::make_shared<get_privacy_settings>(params)->execute(), 0);
    EXPECT_EQ(last().path(), "/api/v151/zendi/getPrivacySettings");
    EXPECT_EQ(sent_body(), QJsonObject()) << "no \"params\" member at all";

    privacy_settings settings;
    ASSERT_EQ(std::make_shared<set_privacy_settings>(params, settings)->execute(), 0);
    EXPECT_EQ(last().path(), "/api/v151/zendi/updatePrivacySettings");
    EXPECT_EQ(sent_body(), json(R"({"params":{}})"));
    ASSERT_TRUE(settings.set_value("lastseen", privacy_settings::my_contacts));
    ASSERT_TRUE(settings.set_value("groups", privacy_settings::nobody));
    ASSERT_EQ(std::make_shared<set_privacy_settings>(params, settings)->execute(), 0);
    EXPECT_EQ(sent_body(), json(R"({"params":{"lastseen":{"allowTo":"myContacts"},"groups":{"allowTo":"nobody"}}})"));

    ASSERT_EQ(std::make_shared<get_user_last_seen>(params, std::vector<std::string>{ "b@t", "a@t" })->execute(), 0);
    EXPECT_EQ(last().path(), "/api/v151/zendi/getUserLastseen");
    EXPECT_EQ(sent_body(), json(R"({"params":{"ids":["b@t","a@t"]}})"));

    ASSERT_EQ(std::make_shared<check_nick>(params, QStringLiteral("alice"), false)->execute(), 0);
    EXPECT_EQ(last().path(), "/api/v151/zendi/checkNick");
    EXPECT_EQ(sent_body(), json(R"({"params":{"nick":"alice"}})"));
    ASSERT_EQ(std::make_shared<check_nick>(params, QStringLiteral("alice"), true)->execute(), 0);
    EXPECT_EQ(last().path(), "/api/v151/zendi/setNick");

    ASSERT_EQ(std::make_shared<check_group_nick>(params, QStringLiteral("team"))->execute(), 0);
    EXPECT_EQ(last().path(), "/api/v151/zendi/checkGroupStamp");
    EXPECT_EQ(sent_body(), json(R"({"params":{"stamp":"team"}})"));

    ASSERT_EQ(std::make_shared<get_common_chats>(params, QStringLiteral("bob@t"))->execute(), 0);
    EXPECT_EQ(last().path(), "/api/v151/zendi/getCommonChats");
    EXPECT_EQ(sent_body(), json(R"({"params":{"sn":"bob@t"}})"));
}

TEST_F(wim_profile_requests_test, privacy_reply)
{
    answer(api(20000, R"({"lastseen":{"allowTo":"nobody"},"calls":{"allowTo":"Everybody"},)"
                      R"("groups":{"allowTo":"myContacts","inviteBlacklistSize":7},"photos":{"allowTo":"nobody"}})"));
    auto packet = std::make_shared<get_privacy_settings>(wim_testing::session_params());
    ASSERT_EQ(packet->execute(), 0);
    const auto& settings = packet->get_settings();
    EXPECT_EQ(settings.get_value("lastseen"), privacy_settings::nobody);
    EXPECT_EQ(settings.get_value("calls"), privacy_settings::not_set) << "the texts are compared case-sensitively";
    EXPECT_EQ(settings.get_value("groups"), privacy_settings::my_contacts);
    EXPECT_EQ(settings.get_groups().at(2).extra_value, 7);
    EXPECT_EQ(settings.get_value("photos"), privacy_settings::not_set) << "unknown groups are ignored";

    // Without "allowTo" a group keeps its value; a wrong-typed extra is not taken.
    answer(api(20000, R"({"groups":{"inviteBlacklistSize":"7"}})"));
    auto second = std::make_shared<get_privacy_settings>(wim_testing::session_params());
    ASSERT_EQ(second->execute(), 0);
    EXPECT_EQ(second->get_settings().get_value("groups"), privacy_settings::not_set);
    EXPECT_EQ(second->get_settings().get_groups().at(2).extra_value, 0);
}

TEST_F(wim_profile_requests_test, last_seen_and_common_chat_replies)
{
    answer(api(20000, R"({"entries":[{"sn":"b@t","lastseen":1700000000},{"sn":"a@t","userState":{"state":"absent"}},)"
                      R"({"sn":"b@t","lastseen":0},{"lastseen":5},{"sn":7},"x"]})"));
    auto seen = std::make_shared<get_user_last_seen>(wim_testing::session_params(), std::vector<std::string>{ "a@t", "b@t" });
    ASSERT_EQ(seen->execute(), 0);
    const auto& result = seen->get_result();
    ASSERT_EQ(result.size(), 2u);
    EXPECT_EQ(result.at("a@t").get_state(), last_seen::absent);
    EXPECT_EQ(result.at("b@t").get_time(), std::optional<int64_t>(1700000000)) << "the first entry of an id stays";

    answer(api(20000, R"({"chats":[{"sn":"c1@chat","name":"One","membersCount":3},{"sn":"c2@chat","membersCount":"4"}]})"));
    auto chats = std::make_shared<get_common_chats>(wim_testing::session_params(), QStringLiteral("bob@t"));
    ASSERT_EQ(chats->execute(), 0);
    ASSERT_EQ(chats->get_result().size(), 2u);
    EXPECT_EQ(chats->get_result()[0].name, QStringLiteral("One"));
    EXPECT_EQ(chats->get_result()[0].members_count, 3);
    EXPECT_EQ(chats->get_result()[1].sn, QStringLiteral("c2@chat"));
    EXPECT_EQ(chats->get_result()[1].members_count, 0);

    answer(api(20000, "{}"));
    auto none = std::make_shared<get_common_chats>(wim_testing::session_params(), QStringLiteral("bob@t"));
    EXPECT_EQ(none->execute(), 0);
    EXPECT_TRUE(none->get_result().empty());
}

TEST_F(wim_profile_requests_test, nickname_refusals_have_codes_of_their_own)
{
    struct
    {
        int status;
        int32_t expected;
    } cases[] = {
        { 20000, 0 },
        { 40000, nick_packet::invalid_nick },
        { 40600, nick_packet::nick_taken },
        { 40100, nick_packet::nick_not_allowed },
        // No token refresh and no new session for these.
        { 40107, wpie_error_message_unknown },
        { 40201, wpie_error_message_unknown },
        { 50000, wpie_error_message_unknown },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.status);
        answer(api(c.status));
        EXPECT_EQ(std::make_shared<check_nick>(wim_testing::session_params(), QStringLiteral("n"), false)->execute(), c.expected);
        EXPECT_EQ(std::make_shared<check_group_nick>(wim_testing::session_params(), QStringLiteral("n"))->execute(), c.expected);
    }
}
