// The history page request: its parameters, the reading of a page with its dialog state,
// patches, persons and pinned messages, and a page of the local service.

#include <QRegularExpression>

#include "core/http/http_request.h"
#include "core/tests/wim_request_support.h"
#include "core/wim/fortel/get_history.h"

using namespace core::wim;

namespace
{
    get_history_params page_of(const char* contact, int32_t count, int64_t from = -1, int64_t till = -1)
    {
        get_history_params params;
        params.aimid = contact;
        params.count = count;
        params.from_msg_id = from;
        params.till_msg_id = till;
        return params;
    }

    std::string api(const std::string& results, int code = 20000)
    {
        return R"({"status":{"code":)" + std::to_string(code) + R"(},"results":)" + results + "}";
    }

    std::vector<int64_t> ids_of(const history_messages& messages)
    {
        std::vector<int64_t> out;
        for (const auto& m : messages)
            out.push_back(m->msgid);
        return out;
    }

    class wim_history_test : public wim_testing::canned_fixture
    {
    protected:
        void SetUp() override
        {
            canned_fixture::SetUp();
            answer(std::string());
        }

        std::shared_ptr<get_history> fetch_page(const std::string& reply, get_history_params params = page_of("bob@t", -50),
                                                int32_t expected = 0)
        {
            answer(reply);
            auto request = std::make_shared<get_history>(wim_testing::session_params(), std::move(params), QStringLiteral("en"));
            EXPECT_EQ(request->execute(), expected);
            return request;
        }

        std::string last_body() const { return wim_testing::body_of(last()); }
    };
}

TEST_F(wim_history_test, page_parameters)
{
    auto params = page_of("bob@t", -50, 900, 800);
    params.patch_version = "7";
    fetch_page(api("{}"), params);
    EXPECT_EQ(last().path(), "/api/v151/zendi/getHistory");
    EXPECT_EQ(last_body().substr(0, last_body().find(R"(,"aimsid")")),
              R"({"params":{"sn":"bob@t","fromMsgId":900,"tillMsgId":800,"count":-50,"patchVersion":"7","lang":"en","mentions":{"resolve":false}})");

    for (const int64_t till : { int64_t(0), int64_t(-1) })
    {
        fetch_page(api("{}"), page_of("bob@t", 20, -1, till));
        EXPECT_EQ(last_body().substr(0, last_body().find(R"(,"aimsid")")),
                  R"({"params":{"sn":"bob@t","fromMsgId":-1,"count":20,"patchVersion":"","lang":"en","mentions":{"resolve":false}})");
    }

    auto without_language = std::make_shared<get_history>(wim_testing::session_params(), page_of("bob@t", 1), QString());
    ASSERT_EQ(without_language->execute(), 0);
    EXPECT_EQ(last_body().find("\"lang\""), std::string::npos);
    EXPECT_TRUE(logs_.contains(QStringLiteral("get history request initialized contact=<bob@t> patch-version=<>")));
}

TEST_F(wim_history_test, page_with_its_dialog_state)
{
    const auto page = fetch_page(api(R"({
        "unreadCnt": 4, "unreadMentionMeCount": 1, "olderMsgId": 10, "lastMsgId": 30,
        "yours": {"lastRead": 20, "lastReadMention": 15}, "theirs": {"lastDelivered": 30, "lastRead": 25},
        "patchVersion": "p9",
        "patch": [{"msgId": 20, "type": "delete"}, {"msgId": 30, "type": "modify"}, {"msgId": 11, "type": "pinned"},
                  {"msgId": 12, "type": "renamed"}],
        "persons": [{"sn": "bob@t", "friendly": "Bob", "official": true}, {"sn": "amy@t", "friendly": "Amy"}],
        "lastMessageHeads": [{"sn": "amy@t"}],
        "messages": [{"msgId": 30, "time": 3, "text": "m3"}, {"msgId": 20, "time": 2, "text": "m2"},
                     {"msgId": 20, "time": 2, "text": "again"}, {"msgId": 11, "time": 1, "text": "m1"}],
        "pinned": [{"msgId": 11, "time": 1, "text": "m1"}],
        "noRecentsUpdate": 2,
        "parentTopic": {"type": "message", "chatId": "team@chat.sendrik", "messageId": 5}})"));

    // The backward page in reading order, the repeated id dropped, then the patch records.
    const auto& messages = *page->get_messages();
    ASSERT_EQ(messages.size(), 5u);
    const auto ids = ids_of(messages);
    EXPECT_EQ(std::vector<int64_t>(ids.begin(), ids.begin() + 3), (std::vector<int64_t>{ 11, 20, 30 }));
    EXPECT_EQ(messages[0]->prev_msgid, 10);
    EXPECT_EQ(messages[1]->prev_msgid, 11);
    EXPECT_EQ(messages[2]->prev_msgid, 20);
    // Read from the oldest end, the second of the two with id 20 in reading order is dropped.
    EXPECT_EQ(messages[1]->text, QStringLiteral("again"));
    EXPECT_TRUE(messages[3]->is_deleted() && messages[3]->msgid == 20);
    EXPECT_TRUE(messages[4]->is_modified() && messages[4]->msgid == 30);
    EXPECT_TRUE(logs_.contains(QStringLiteral("message pinned 11")));
    EXPECT_EQ(page->get_patches().size(), 3u);

    const auto& state = *page->get_dlg_state();
    EXPECT_EQ(page->get_older_msgid(), 10);
    EXPECT_EQ(state.get_unread_count(), 4u);
    EXPECT_EQ(state.get_unread_mentions_count(), 1u);
    EXPECT_EQ(state.get_last_msgid(), 30);
    EXPECT_EQ(state.yours_last_read_, 20);
    EXPECT_EQ(state.last_read_mention_, 15);
    EXPECT_EQ(state.theirs_last_delivered_, 30);
    EXPECT_EQ(state.theirs_last_read_, 25);
    EXPECT_EQ(state.get_history_patch_version(), "p9");
    EXPECT_EQ(state.friendly_, "Bob");
    EXPECT_TRUE(state.official_);
    ASSERT_EQ(state.heads_.size(), 1u);
    EXPECT_EQ(state.heads_.front(), (std::pair<std::string, std::string>{ "amy@t", "Amy" }));
    EXPECT_EQ(state.get_last_message().text, QStringLiteral("m3"));
    ASSERT_EQ(state.get_pinned_messages().size(), 1u);
    EXPECT_EQ(state.get_pinned_messages().front()->msgid, 11);
    EXPECT_TRUE(state.no_recents_update_);
    ASSERT_TRUE(state.get_parent_topic().has_value());
    EXPECT_EQ(page->get_persons()->size(), 2u);
    EXPECT_TRUE(logs_.contains(QStringLiteral("parsing incoming history from a server contact=<bob@t> history-patch=<p9>")));

    // A forward page is read as it comes.
    const auto forward = fetch_page(api(R"({"messages":[{"msgId":40,"time":4,"text":"a"},{"msgId":41,"time":5,"text":"b"}]})"),
                                    page_of("bob@t", 20, 40));
    EXPECT_EQ(ids_of(*forward->get_messages()), (std::vector<int64_t>{ 40, 41 }));
}

TEST_F(wim_history_test, sparse_and_malformed_pages)
{
    const auto empty = fetch_page(api(R"({"lastMsgId":0,"noRecentsUpdate":0})"));
    EXPECT_TRUE(empty->get_messages()->empty());
    EXPECT_EQ(empty->get_dlg_state()->get_last_msgid(), -1);
    EXPECT_TRUE(empty->get_dlg_state()->get_pinned_messages().empty());
    EXPECT_FALSE(empty->get_dlg_state()->no_recents_update_);
    EXPECT_EQ(empty->get_older_msgid(), -1);

    // Messages of the wrong type are the page's shape error; what was read before stays.
    const auto broken = fetch_page(api(R"({"unreadCnt":3,"messages":{"msgId":1},"noRecentsUpdate":true})"), page_of("bob@t", -5),
                                   wpie_http_parse_response);
    EXPECT_EQ(broken->get_dlg_state()->get_unread_count(), 3u);
    EXPECT_FALSE(broken->get_dlg_state()->no_recents_update_);

    // Wrong-typed members are passed over.
    const auto odd = fetch_page(api(R"({"unreadCnt":"3","lastMsgId":"7","yours":5,"patch":{},"persons":"x","pinned":7,"messages":[]})"));
    EXPECT_EQ(odd->get_dlg_state()->get_unread_count(), 0u);
    EXPECT_EQ(odd->get_dlg_state()->get_last_msgid(), -1);

    // A refused status reads no results.
    const auto refused = fetch_page(api(R"({"unreadCnt":3})", 40201), page_of("bob@t", -5), wpie_error_need_relogin);
    EXPECT_EQ(refused->get_dlg_state()->get_unread_count(), 0u);
}

namespace
{
    class wim_history_service_test : public wim_testing::service_fixture
    {
    };
}

TEST_F(wim_history_service_test, a_dialog_page_from_the_service)
{
    const auto alice = wim_testing::sign_in(QStringLiteral("alice"), QStringLiteral("alice-demo"));
    get_history newest(alice.params, page_of("bob@tessary.test", -50), QStringLiteral("en"));
    ASSERT_EQ(newest.execute(), 0);

    const auto stored = service_->messages(QStringLiteral("alice@tessary.test"), QStringLiteral("bob@tessary.test"));
    ASSERT_EQ(stored.size(), 3u);
    const auto& page = *newest.get_messages();
    ASSERT_EQ(page.size(), 3u);
    for (size_t i = 0; i < page.size(); ++i)
    {
        EXPECT_EQ(page[i]->msgid, stored[i].id);
        EXPECT_EQ(page[i]->text, stored[i].text);
    }
    EXPECT_EQ(page[0]->prev_msgid, -1);
    EXPECT_EQ(page[2]->prev_msgid, stored[1].id);
    EXPECT_TRUE(page[1]->is_outgoing());
    EXPECT_EQ(newest.get_dlg_state()->get_last_msgid(), stored.back().id);
    EXPECT_EQ(newest.get_dlg_state()->get_last_message().text, stored.back().text);
    EXPECT_EQ(newest.get_dlg_state()->friendly_, "Bob Brenner");
    EXPECT_EQ(newest.get_dlg_state()->get_history_patch_version(), "1");

    // The next older page starts below the first one's oldest message.
    get_history older(alice.params, page_of("bob@tessary.test", -1, stored[1].id), QStringLiteral("en"));
    ASSERT_EQ(older.execute(), 0);
    EXPECT_EQ(ids_of(*older.get_messages()), std::vector<int64_t>{ stored[1].id });
    EXPECT_EQ(older.get_older_msgid(), stored[0].id);

    get_history stranger(alice.params, page_of("nobody@tessary.test", -5), QStringLiteral("en"));
    EXPECT_EQ(stranger.execute(), wpie_error_request_invalid);
    EXPECT_EQ(stranger.get_status_code(), 40400);
}
