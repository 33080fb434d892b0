// The JSON-API send: the body it writes for each kind of message, what each reply gives, and
// the session engine choosing it by configuration against the local messenger service, where a
// send whose answer was lost is sent again and stored once.

#include <QJsonDocument>
#include <QJsonObject>

#include "core/archive/quote_json.h"
#include "core/tests/im_service_fixture.h"
#include "core/tests/wim_request_support.h"
#include "core/tools/json_helper.h"
#include "core/wim/packets/zendi_send_message.h"

using namespace core::wim;
namespace archive = core::archive;
using core::testing::wait_until;
using im_testing::alice_id;
using im_testing::bob_id;
using im_testing::on_core;

namespace
{
    // Everything a send takes from the pending message, with the defaults of a plain text.
    struct send_inputs
    {
        archive::history_message message;
        int64_t update_msgid = 0;
        QString text = QStringLiteral("hello");
        archive::format_data format;
        std::vector<archive::quote> quotes;
        QString caption;
        QString url;
        std::optional<archive::shared_contact_data> contact;
        std::optional<archive::geo_data> location;
        std::optional<archive::poll_data> poll;
        std::optional<int64_t> draft_delete_time;

        std::shared_ptr<zendi_send_message> make() const
        {
            return std::make_shared<zendi_send_message>(wim_testing::session_params(), message, update_msgid, QStringLiteral("req-1"),
                                                        bob_id, text, format, quotes, std::map<std::string, std::string>{ { "carol", "C" } },
                                                        caption, archive::format_data{}, url, contact, location, poll, std::nullopt,
                                                        std::nullopt, draft_delete_time);
        }
    };

    archive::quote make_quote(bool forward, const std::string& text, int64_t id)
    {
        archive::quote q;
        q.is_forward = forward;
        q.text = text;
        q.sender = "carol@tessary.test";
        q.chat_id = "team@chat.sendrik";
        q.chat_name = "Team";
        q.msg_id = id;
        q.time = 1700000000;
        return q;
    }

    std::string reply(int code, const std::string& results = std::string())
    {
        return wim_testing::json_api_reply(code, "r", results);
    }

    class im_json_send_form_test : public wim_testing::canned_fixture
    {
    protected:
        void SetUp() override
        {
            canned_fixture::SetUp();
            answer(reply(20000, R"({"msgId":100})"));
        }

        // Sends and returns the body the server received.
        QJsonObject sent(const send_inputs& inputs)
        {
            EXPECT_EQ(inputs.make()->execute(), 0);
            const auto request = last();
            path_ = request.path();
            return QJsonDocument::fromJson(QByteArray::fromStdString(wim_testing::body_of(request))).object();
        }

        static QString compact(const QJsonValue& value)
        {
            return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
        }

        std::string path_;
    };

    class im_json_send_test : public im_testing::service_engines
    {
    };
}

TEST_F(im_json_send_form_test, each_kind_of_message_goes_out_in_its_body)
{
    const auto body = sent(send_inputs());
    EXPECT_TRUE(path_.ends_with("/zendi/message/send")) << path_;
    EXPECT_EQ(body.keys(), (QStringList{ QStringLiteral("aimsid"), QStringLiteral("params"), QStringLiteral("reqId") }));
    EXPECT_EQ(body.value(QStringLiteral("reqId")).toString(), QStringLiteral("req-1"));
    EXPECT_EQ(body.value(QStringLiteral("aimsid")).toString(), wim_testing::session_params().aimsid);
    // Mentions and the suggestion marker stay with the caller.
    EXPECT_EQ(compact(body.value(QStringLiteral("params"))),
              QStringLiteral(R"({"parts":{"mainPart":{"text":{"plain":"hello"}}},"target":"bob@tessary.test"})"));

    archive::history_message scheduled;
    scheduled.scheduled_meta_.emplace();
    scheduled.scheduled_meta_->time = 1800000000;

    struct
    {
        const char* name;
        send_inputs inputs;
        QString params;
    } cases[] = {
        { "sticker", { .text = QStringLiteral("ext:5:sticker:12") },
          R"({"parts":{"mainPart":{"text":{"plain":"ext:5:sticker:12"}}},"target":"bob@tessary.test"})" },
        { "caption wins over text", { .caption = QStringLiteral("a file"), .url = QStringLiteral("https://f/1") },
          R"({"parts":{"mainPart":{"captionedContent":{"caption":{"plain":"a file"},"url":"https://f/1"}}},"target":"bob@tessary.test"})" },
        { "edit", { .update_msgid = 77, .draft_delete_time = 5 },
          R"({"draftDeleteTime":5,"parts":{"mainPart":{"text":{"plain":"hello"}}},"target":"bob@tessary.test","updateMsgId":77})" },
        { "scheduled edit sends no message id", { .message = scheduled, .update_msgid = 77 },
          R"({"parts":{"mainPart":{"text":{"plain":"hello"}}},"schedule":{"scheduledTime":1800000000},"target":"bob@tessary.test"})" },
        { "pure forward", { .text = QString(), .quotes = { make_quote(true, "fw", 3), make_quote(false, "", 4) } },
          R"({"parts":{"forwardParts":[{"chat":{"name":"Team","sn":"team@chat.sendrik"},"msgId":3,"order":0,"sn":"carol@tessary.test","text":{"plain":"fw"},"time":1700000000}],)"
          R"("quoteParts":[{"msgId":4,"order":1,"sn":"carol@tessary.test","time":1700000000}]},"target":"bob@tessary.test"})" },
        { "nothing at all", { .text = QString() }, R"({"parts":{},"target":"bob@tessary.test"})" },
        { "new poll", { .text = QStringLiteral("which?"), .poll = archive::poll_data{ .answers = { { .text = "a" }, { .text = "b" } } } },
          R"({"parts":{"mainPart":{"poll":{"responses":["a","b"],"type":"anon"},"text":{"plain":"which?"}}},"target":"bob@tessary.test"})" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(compact(sent(c.inputs).value(QStringLiteral("params"))), c.params);
    }

    // The log shows neither the text nor the session id's secret part.
    EXPECT_FALSE(logs_.contains(QStringLiteral("ext:5:sticker:12")));
    EXPECT_FALSE(logs_.contains(QStringLiteral("1234.5678")));
}

TEST_F(im_json_send_form_test, replies_and_status_codes)
{
    answer(reply(20021, R"({"msgId":7,"prevMsgId":6,"pollId":"p","taskId":"t","state":"duplicate"})"));
    auto regular = send_inputs().make();
    ASSERT_EQ(regular->execute(), 0);
    EXPECT_EQ(regular->get_msg_id(), 7);
    EXPECT_EQ(regular->get_prev_msg_id(), 6);
    EXPECT_EQ(regular->get_poll_id(), "p");
    EXPECT_EQ(regular->get_task_id(), "t");
    EXPECT_TRUE(regular->is_duplicate());
    EXPECT_TRUE(regular->get_scheduled_state().is_sent_as_regular());

    answer(reply(20020, R"({"scheduled":{"scheduledMsgId":31,"historyVersion":"v2","queuedMessagesCount":3}})"));
    auto queued = send_inputs().make();
    ASSERT_EQ(queued->execute(), 0);
    EXPECT_EQ(queued->get_scheduled_state().get_scheduled_msg_id(), 31);
    EXPECT_EQ(queued->get_msg_id(), -1);
    EXPECT_FALSE(queued->is_duplicate());

    struct
    {
        std::string body;
        int http_status;
        int32_t expected;
    } cases[] = {
        { reply(20000, R"({"msgId":"7"})"), 200, wpie_http_parse_response },
        { reply(20000), 200, wpie_http_parse_response },
        { reply(20020, R"({})"), 200, wpie_http_parse_response },
        { reply(40000), 200, wpie_error_request_error },
        { reply(40010), 200, wpie_send_status_40010 },
        { reply(40011), 200, wpie_send_status_40011 },
        { reply(40013), 200, wpie_send_error_606 },
        { reply(40021), 200, wpie_send_error_421 },
        { reply(40022), 200, wpie_send_error_422 },
        { reply(40300), 200, wpie_send_forbidden },
        { reply(40400), 200, wpie_error_not_found },
        { reply(40500), 200, wpie_error_too_fast_sending },
        { reply(40607), 200, wpie_send_error_603 },
        { reply(50000), 200, wpie_error_server_internal },
        { reply(40201), 200, wpie_error_need_relogin },
        { reply(40999), 200, wpie_error_request_invalid },
        { reply(30000), 200, wpie_error_unknown_status },
        { "", 429, wpie_error_too_fast_sending },
        { "", 404, wpie_error_request_invalid },
        { "", 503, wpie_server_error },
        { "", 302, wpie_server_error },
        { "{", 200, wpie_reply_not_json },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.body + " " + std::to_string(c.http_status));
        answer(c.body, c.http_status);
        EXPECT_EQ(send_inputs().make()->execute(), c.expected);
    }
    EXPECT_TRUE(logs_.contains(QStringLiteral("msg with reqId= req-1 failed. code:40607 reason: r")));
}

TEST_F(im_json_send_test, the_engine_sends_through_the_json_api_when_configured_and_a_lost_answer_stores_once)
{
    transport_testing::set_remote_config(R"({"message-send-api-enabled":true})");
    auto alice = signed_in(11, QStringLiteral("alice"), QStringLiteral("alice-demo"), alice_id);
    auto bob = signed_in(12, QStringLiteral("bob"), QStringLiteral("bob-demo"), bob_id);
    const auto before = service_->messages(bob_id, alice_id).size();

    send(alice, bob_id, QStringLiteral("through the json api"));
    ASSERT_TRUE(wait_until([&] { return archived(bob, alice_id).contains(QStringLiteral("through the json api")); }, std::chrono::seconds(20)));
    EXPECT_TRUE(logs_.contains(QStringLiteral("execute request \"send\"")));
    EXPECT_FALSE(logs_.contains(QStringLiteral("execute request \"sendIM\"")));
    // Alice's archive holds it with the service's id.
    ASSERT_TRUE(wait_until([&] { return pending_count(alice, bob_id) == 0; }));
    ASSERT_TRUE(wait_until([&] { return archived(alice, bob_id).contains(QStringLiteral("through the json api")); }));
    EXPECT_EQ(newest_id(alice, bob_id), service_->messages(bob_id, alice_id).back().id);

    // The service stores the next one but the answer is lost: it goes again with the same
    // request id, and the service answers with the stored message's id.
    service_->lose_answers(QStringLiteral("message/send"), 1);
    send(alice, bob_id, QStringLiteral("answer lost"));
    ASSERT_TRUE(wait_kicking(alice_id, [&] { return pending_count(alice, bob_id) == 0; }));
    ASSERT_TRUE(wait_until([&] { return archived(bob, alice_id).contains(QStringLiteral("answer lost")); }, std::chrono::seconds(20)));
    EXPECT_EQ(stored_on_service(bob_id, alice_id).mid(qsizetype(before)),
              (QStringList{ QStringLiteral("through the json api"), QStringLiteral("answer lost") }));
    EXPECT_EQ(archived(bob, alice_id).count(QStringLiteral("answer lost")), 1);
    EXPECT_EQ(archived(alice, bob_id).count(QStringLiteral("answer lost")), 1);
}
