// The classic message send: the form it writes for each kind of message, and what each reply
// status gives.

#include <map>
#include <string>

#include <QUrl>

#include "core/archive/quote_json.h"
#include "core/http/http_request.h"
#include "core/tests/wim_request_support.h"
#include "core/tools/json_helper.h"
#include "core/wim/packets/send_message.h"

using namespace core::wim;
namespace archive = core::archive;

namespace
{
    // Everything a send takes from the pending message, with the defaults of a plain text.
    struct send_inputs
    {
        archive::history_message message;
        int64_t update_msgid = -1;
        int32_t type = 2;
        QString text = QStringLiteral("hello");
        archive::format_data format;
        std::vector<archive::quote> quotes;
        std::map<std::string, std::string> mentions;
        QString caption;
        archive::format_data caption_format;
        QString url;
        std::optional<archive::shared_contact_data> contact;
        std::optional<archive::geo_data> location;
        std::optional<archive::poll_data> poll;
        std::optional<archive::task_data> task;
        std::optional<smartreply_marker> smartreply;
        std::optional<int64_t> draft_delete_time;

        std::shared_ptr<send_message> make() const
        {
            return std::make_shared<send_message>(wim_testing::session_params(), message, update_msgid, type, QStringLiteral("req-1"),
                                                  QStringLiteral("bob@tessary.test"), text, format, quotes, mentions, caption,
                                                  caption_format, url, contact, location, poll, task, smartreply, draft_delete_time);
        }
    };

    using wim_testing::form_fields;
    using wim_testing::parse_form;

    std::string decoded(const std::string& value)
    {
        return QUrl::fromPercentEncoding(QByteArray::fromStdString(value)).toStdString();
    }

    archive::format_data bold(int32_t offset, int32_t length)
    {
        archive::format_data format;
        format.append({ core::data::format_type::bold, { offset, length } });
        return format;
    }

    archive::quote plain_quote()
    {
        archive::quote q;
        q.text = "quoted";
        q.sender = "carol@tessary.test";
        q.msg_id = 12;
        q.time = 1700000000;
        return q;
    }

    std::string reply(int status, const std::string& data = std::string())
    {
        return R"({"response":{"statusCode":)" + std::to_string(status) + (data.empty() ? "" : R"(,"data":)" + data) + "}}";
    }

    class wim_send_message_test : public wim_testing::canned_fixture
    {
    protected:
        void SetUp() override
        {
            canned_fixture::SetUp();
            answer(reply(200, R"({"histMsgId":100})"));
        }

        // Sends and returns the form the server received.
        form_fields sent(const send_inputs& inputs, int32_t expected = 0)
        {
            auto packet = inputs.make();
            EXPECT_EQ(packet->execute(), expected);
            const auto request = last();
            path_ = request.path();
            return parse_form(wim_testing::body_of(request));
        }

        std::string path_;
    };
}

TEST_F(wim_send_message_test, each_kind_of_message_goes_out_in_its_form)
{
    // Plain text: "message", no parts; the same with a bold range goes as a text part.
    send_inputs plain;
    plain.text = QStringLiteral("hi & bye");
    auto form = sent(plain);
    EXPECT_EQ(path_, "/api/v151/wim/im/sendIM");
    EXPECT_EQ(form.at("message"), "hi%20%26%20bye");
    EXPECT_EQ(form.count("parts"), 0u);
    EXPECT_EQ(form.at("t"), "bob%40tessary.test");
    EXPECT_EQ(form.at("r"), "req-1");
    EXPECT_EQ(form.at("aimsid"), "001.1234.5678%3Auser%40tessary.test");
    EXPECT_EQ(form.at("offlineIM"), "1");
    EXPECT_EQ(form.at("notifyDelivery"), "true");
    EXPECT_EQ(form.count("updateMsgId") + form.count("schedule") + form.count("mentions") + form.count("smartReplyMeta"), 0u);

    send_inputs formatted = plain;
    formatted.format = bold(0, 2);
    form = sent(formatted);
    EXPECT_EQ(form.count("message"), 0u);
    EXPECT_EQ(decoded(form.at("parts")), R"([{"mediaType":"text","text":"hi & bye","format":{"bold":[{"offset":0,"length":2}]}}])");

    // An empty text still sends "message".
    send_inputs empty;
    empty.text.clear();
    form = sent(empty);
    EXPECT_EQ(form.count("message"), 1u);
    EXPECT_EQ(form.at("message"), "");

    // A sticker alone goes to its own method, unencoded; with a quote it becomes a part.
    send_inputs sticker;
    sticker.type = 6;
    sticker.text = QStringLiteral("ext:26:sticker:1234");
    form = sent(sticker);
    EXPECT_EQ(path_, "/api/v151/wim/im/sendSticker");
    EXPECT_EQ(form.at("stickerId"), "ext:26:sticker:1234");
    EXPECT_EQ(form.count("parts"), 0u);
    sticker.quotes = { plain_quote() };
    form = sent(sticker);
    EXPECT_EQ(path_, "/api/v151/wim/im/sendIM");
    EXPECT_EQ(decoded(form.at("parts")),
              R"([{"mediaType":"quote","text":"quoted","sn":"carol@tessary.test","msgId":12,"time":1700000000},)"
              R"({"mediaType":"sticker","stickerId":"ext:26:sticker:1234"}])");

    // An edit names the message; a scheduled message never does, and names the one it replaces.
    send_inputs edit;
    edit.update_msgid = 5;
    EXPECT_EQ(sent(edit).at("updateMsgId"), "5");
    send_inputs scheduled;
    scheduled.update_msgid = 5;
    scheduled.message.scheduled_meta_ = archive::scheduled_meta{ 1800000000, -1 };
    form = sent(scheduled);
    EXPECT_EQ(form.count("updateMsgId"), 0u);
    EXPECT_EQ(decoded(form.at("schedule")), R"({"scheduledTime":1800000000})");
    scheduled.message.scheduled_meta_->id = 77;
    EXPECT_EQ(decoded(sent(scheduled).at("schedule")), R"({"scheduledTime":1800000000,"updateScheduledMsgId":77})");

    // Mentions in ascending order, one field.
    send_inputs mentions;
    mentions.mentions = { { "zed@t", "Zed" }, { "amy@t", "Amy" } };
    EXPECT_EQ(sent(mentions).at("mentions"), "amy@t,zed@t");

    // A new poll sends its answers; a known poll its id.
    send_inputs poll;
    poll.text.clear();
    poll.poll = archive::poll_data{};
    poll.poll->answers = { { 0, "yes", "" }, { 0, "no", "" } };
    EXPECT_EQ(decoded(sent(poll).at("parts")), R"([{"mediaType":"text","text":"","poll":{"type":"anon","responses":["yes","no"]}}])");
    poll.poll->id = "p1";
    EXPECT_EQ(decoded(sent(poll).at("parts")), R"([{"mediaType":"text","text":"","poll":{"id":"p1"}}])");

    // Tasks: a known task by id, a new one by its fields.
    send_inputs task;
    task.task = archive::task_data{};
    task.task->params_.title = "Ship it";
    task.task->id_ = "t9";
    EXPECT_EQ(decoded(sent(task).at("parts")), R"([{"mediaType":"text","text":"Ship it","task":{"taskId":"t9"}}])");
    task.task->id_.clear();
    const auto new_task = decoded(sent(task).at("parts"));
    EXPECT_NE(new_task.find(R"("task":{"title":"Ship it","endTime":)"), std::string::npos) << new_task;

    // Caption, shared contact, location.
    send_inputs captioned;
    captioned.caption = QStringLiteral("look");
    captioned.url = QStringLiteral("https://files/x");
    form = sent(captioned);
    EXPECT_EQ(form.count("message"), 0u);
    EXPECT_EQ(decoded(form.at("parts")),
              R"([{"mediaType":"text","text":"","captionedContent":{"caption":"look","url":"https://files/x"}}])");

    send_inputs contact;
    contact.contact = archive::shared_contact_data{ "Dan", "+100", "" };
    EXPECT_EQ(decoded(sent(contact).at("parts")), R"([{"mediaType":"text","text":"","contact":{"name":"Dan","phone":"+100"}}])");

    send_inputs location;
    location.text = QStringLiteral("here");
    location.location = archive::geo_data{ "Office", 55.5, 37.25 };
    EXPECT_EQ(decoded(sent(location).at("parts")),
              R"([{"mediaType":"text","text":"here","geo":{"name":"Office","lat":55.5,"long":37.25}}])");

    // Smart-reply origin and a draft's delete time.
    send_inputs suggested;
    suggested.smartreply = smartreply_marker{ 42, 3 };
    suggested.draft_delete_time = 1700000001;
    form = sent(suggested);
    EXPECT_EQ(decoded(form.at("smartReplyMeta")), R"({"messageId":42,"type":"text-smartreply"})");
    EXPECT_EQ(form.at("draftDeleteTime"), "1700000001");

    // Message content stays out of the log.
    for (const auto& line : logs_.lines())
        EXPECT_FALSE(line.contains(QStringLiteral("bye"))) << line.toStdString();
}

TEST_F(wim_send_message_test, replies_and_status_codes)
{
    answer(reply(221, R"({"histMsgId":7,"beforeHistMsgId":6,"pollId":"p","taskId":"t"})"));
    auto regular = send_inputs().make();
    ASSERT_EQ(regular->execute(), 0);
    EXPECT_EQ(regular->get_hist_msg_id(), 7);
    EXPECT_EQ(regular->get_before_hist_msg_id(), 6);
    EXPECT_EQ(regular->get_poll_id(), "p");
    EXPECT_EQ(regular->get_task_id(), "t");
    EXPECT_TRUE(regular->get_scheduled_state().is_sent_as_regular());

    answer(reply(200, R"({"histMsgId":7})"));
    auto plain = send_inputs().make();
    ASSERT_EQ(plain->execute(), 0);
    EXPECT_FALSE(plain->get_scheduled_state().is_sent_as_regular());
    EXPECT_EQ(plain->get_before_hist_msg_id(), -1);

    answer(reply(220, R"({"scheduled":{"scheduledMsgId":31,"historyVersion":"v2","queuedMessagesCount":3}})"));
    auto queued = send_inputs().make();
    ASSERT_EQ(queued->execute(), 0);
    EXPECT_EQ(queued->get_scheduled_state().get_scheduled_msg_id(), 31);
    EXPECT_EQ(queued->get_scheduled_state().get_history_version(), QStringLiteral("v2"));
    EXPECT_EQ(queued->get_scheduled_state().get_queued_messages_count(), 3);
    EXPECT_EQ(queued->get_hist_msg_id(), -1);

    struct
    {
        std::string body;
        int http_status;
        int32_t expected;
    } cases[] = {
        { reply(220, R"({})"), 200, wpie_http_parse_response },
        { reply(220, R"({"scheduled":{"scheduledMsgId":5,"historyVersion":7,"queuedMessagesCount":1}})"), 200, wpie_http_parse_response },
        { reply(200, R"({"histMsgId":"7"})"), 200, wpie_http_parse_response },
        { reply(200), 200, wpie_http_parse_response },
        { reply(403), 200, wpie_send_forbidden },
        { reply(421), 200, wpie_send_error_421 },
        { reply(422), 200, wpie_send_error_422 },
        { reply(430), 200, wpie_error_too_fast_sending },
        { reply(607), 200, wpie_error_too_fast_sending },
        { reply(462), 200, wpie_error_request_error },
        { reply(600), 200, wpie_error_not_found },
        { reply(602), 200, wpie_error_not_found },
        { reply(603), 200, wpie_send_error_603 },
        { reply(606), 200, wpie_send_error_606 },
        { reply(400), 200, wpie_error_request_error },
        { reply(401), 200, wpie_error_need_relogin },
        { reply(432), 200, wpie_federation_not_allowed },
        { reply(299), 200, wpie_error_message_unknown },
        { "", 500, wpie_http_error },
        { "{", 200, wpie_reply_not_json },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.body);
        answer(c.body, c.http_status);
        EXPECT_EQ(send_inputs().make()->execute(), c.expected);
    }
    EXPECT_TRUE(logs_.contains(QStringLiteral("msg with reqId= req-1 failed. code:603 statusText: ")));

    for (int32_t code : { 18, 31, 50, 56, 57, 60, 61, 1004, 1005, 10026, 10031, 10100, 10101, 10401 })
        EXPECT_FALSE(is_send_error_recoverable(code)) << code;
    for (int32_t code : { 0, -1, 2, 17, 20, 39, 44, 1000 })
        EXPECT_TRUE(is_send_error_recoverable(code)) << code;
}

TEST(wim_quote_parts, classic_form_of_quotes_and_forwards)
{
    rapidjson::Document doc;
    auto& a = doc.GetAllocator();
    const auto form_of = [&a](const archive::quote& q) {
        rapidjson::Value parts(rapidjson::kArrayType);
        archive::serialize_quote_parts({ q }, parts, a);
        return core::tools::make_json_text(parts[0]);
    };

    auto captioned = plain_quote();
    captioned.description = "caption";
    captioned.url = "https://u";
    EXPECT_EQ(form_of(captioned),
              R"({"mediaType":"quote","text":"","captionedContent":{"caption":"caption","url":"https://u"},"sn":"carol@tessary.test","msgId":12,"time":1700000000})");

    auto contact = plain_quote();
    contact.shared_contact = archive::shared_contact_data{ "Dan", "+1", "dan@t" };
    contact.format = bold(0, 1);
    EXPECT_EQ(form_of(contact),
              R"({"mediaType":"quote","text":"","format":{"bold":[{"offset":0,"length":1}]},"contact":{"name":"Dan","phone":"+1","sn":"dan@t"},"sn":"carol@tessary.test","msgId":12,"time":1700000000})");

    auto forward = plain_quote();
    forward.is_forward = true;
    forward.chat_id = "team@chat.sendrik";
    forward.stamp = "stamp1";
    forward.chat_name = "Team";
    EXPECT_EQ(form_of(forward),
              R"({"mediaType":"forward","text":"quoted","sn":"carol@tessary.test","msgId":12,"time":1700000000,"chat":{"sn":"team@chat.sendrik","stamp":"stamp1"}})");

    auto sticker = plain_quote();
    sticker.set_id = -1;
    sticker.sticker_id = 5;
    EXPECT_EQ(form_of(sticker), R"({"mediaType":"quote","stickerId":"ext:-1:sticker:5","sn":"carol@tessary.test","msgId":12,"time":1700000000})");

    auto unset = archive::quote();
    EXPECT_EQ(form_of(unset), R"({"mediaType":"quote","text":"","sn":"","msgId":-1,"time":-1})");
}
