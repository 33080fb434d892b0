// The event long-poll: its address and timing, the reading of a reply's events and clock, the
// end of a session, and a restarted client that polls again from its stored records.

#include <QUrlQuery>

#include "core/configuration/features.h"
#include "core/http/http_request.h"
#include "core/tests/wim_request_support.h"
#include "core/tools/storage_key.h"
#include "core/wim/auth_parameters.h"
#include "core/wim/events/fetch_event_dlg_state.h"
#include "core/wim/events/fetch_event_small.h"
#include "core/wim/events/webrtc_event.h"
#include "core/wim/packets/fetch.h"

using namespace core::wim;

namespace
{
    std::string poll_reply(const std::string& data, int status = 200)
    {
        return R"({"response":{"statusCode":)" + std::to_string(status) + R"(,"data":)" + data + "}}";
    }

    class wim_fetch_test : public wim_testing::canned_fixture
    {
    protected:
        void SetUp() override
        {
            canned_fixture::SetUp();
            answer(poll_reply(R"({"events":[],"fetchBaseURL":"https://next/","ts":1})"));
        }

        fetch_parameters at(const std::string& path) const
        {
            fetch_parameters params;
            params.fetch_url = QString::fromStdString("https://localhost:" + std::to_string(server_->port()) + path);
            return params;
        }

        std::shared_ptr<fetch> poll(const fetch_parameters& params, uint64_t timeout = 1, bool hidden = false,
                                    fetch::wait_function wait = {})
        {
            return std::make_shared<fetch>(wim_testing::session_params(), params, timeout, hidden, std::move(wait));
        }

        std::string last_target() const { return last().target; }
    };
}

TEST_F(wim_fetch_test, poll_address_and_transport_settings)
{
    auto first = poll(at("/fetch?aimsid=s/"), 1);
    ASSERT_EQ(first->execute(), 0);
    EXPECT_EQ(last_target(), "/fetch?aimsid=s&f=json&r=" + std::to_string(first->get_fetch_id()) + "&timeout=1&peek=0");

    auto params = at("/fetch//");
    params.hotstart = true;
    params.suggest_types = { 3, 1, 7 };
    auto second = poll(params, 60000, true);
    ASSERT_EQ(second->execute(), 0);
    EXPECT_GT(second->get_fetch_id(), first->get_fetch_id());
    EXPECT_EQ(last_target(), "/fetch?f=json&r=" + std::to_string(second->get_fetch_id())
                                 + "&timeout=60000&peek=0&hidden=1&hotstart=1&supportedSuggestTypes=text-smartreply,sticker-smartreply,");

    EXPECT_EQ(fetch::suggest_type_name(2), QStringLiteral("sticker-by-text"));

    // An address of slashes only is used as it is (and goes nowhere).
    fetch_parameters slashes;
    slashes.fetch_url = QStringLiteral("///");
    auto nowhere = poll(slashes);
    EXPECT_EQ(nowhere->execute(), wpie_network_error);
    EXPECT_TRUE(nowhere->get_request_url().startsWith(QStringLiteral("///?f=json&r="))) << nowhere->get_request_url().toStdString();

    // The poll waits for its earliest start; a cut-short wait sends nothing.
    auto later = at("/fetch");
    later.next_fetch_time = current_time_ticks() + 30LL * 1000 * 10000;
    int64_t asked = -1;
    auto cancelled = poll(later, 1, false, [&asked](int64_t ms) {
        asked = ms;
        return true;
    });
    const size_t before = server_->request_count();
    EXPECT_EQ(cancelled->execute(), wpie_request_cancelled);
    EXPECT_EQ(server_->request_count(), before);
    EXPECT_GT(asked, 29000);
    EXPECT_LE(asked, 30000);
    EXPECT_TRUE(logs_.contains(QStringLiteral("fetch #%1 canceled").arg(cancelled->get_fetch_id())));

    auto waited = poll(later, 1, false, [](int64_t) { return false; });
    EXPECT_EQ(waited->execute(), 0);
    EXPECT_TRUE(logs_.contains(QStringLiteral("execute fetch #%1").arg(waited->get_fetch_id())));
}

TEST_F(wim_fetch_test, reply_events_timing_and_clock)
{
    const int64_t now = QDateTime::currentSecsSinceEpoch();
    answer(poll_reply(R"({"events":[
            {"type":"webrtcMsg","eventData":{}},
            {"type":"apps","eventData":{"appsData":{"store":{}}}},
            {"type":"Apps","eventData":{}},
            {"type":"apps"},
            {"type":"histDlgState","eventData":{"sn":"bob@t","lastMsgId":5}},
            {"type":"webrtcMsg","eventData":{}},
            {"type":"unknownKind","eventData":{}}
        ],"fetchBaseURL":"https://next/fetch?aimsid=x","timeToNextFetch":1500,"fetchTimeout":30,
        "ts":)" + std::to_string(now - 100) + R"(,"hotstartDataComplete":2})"));

    auto p = poll(at("/fetch"));
    const int64_t before = current_time_ticks();
    ASSERT_EQ(p->execute(), 0);
    EXPECT_EQ(p->get_events_count(), 7);
    EXPECT_EQ(p->get_next_fetch_url(), QStringLiteral("https://next/fetch?aimsid=x"));
    EXPECT_EQ(p->get_fetch_timeout(), 30u);
    EXPECT_GE(p->get_next_fetch_time(), before + 1500LL * 10000);
    EXPECT_LE(p->get_next_fetch_time(), current_time_ticks() + 1500LL * 10000);
    EXPECT_NEAR(double(p->get_time_offset()), 100.0, 2.0);
    EXPECT_EQ(p->get_time_offset_local(), p->get_time_offset() + p->get_timezone_offset());
    EXPECT_TRUE(p->is_hotstart_data_complete());
    EXPECT_EQ(p->get_session_ended(), session_end::none);

    // Known kinds in reply order, call signalling once and last, holding the whole reply.
    auto apps = std::dynamic_pointer_cast<fetch_event_appsdata>(p->pop_event());
    ASSERT_TRUE(apps);
    EXPECT_TRUE(apps->is_store_changed());
    EXPECT_TRUE(std::dynamic_pointer_cast<fetch_event_dlg_state>(p->pop_event()));
    auto signalling = std::dynamic_pointer_cast<webrtc_event>(p->pop_event());
    ASSERT_TRUE(signalling);
    EXPECT_EQ(signalling->get_data(), p->get_raw_body());
    EXPECT_FALSE(p->pop_event());

    struct
    {
        const char* flag;
        bool expected;
    } flags[] = { { "0", false }, { "2", true }, { "true", true }, { "false", false } };
    for (const auto& f : flags)
    {
        answer(poll_reply(std::string(R"({"fetchBaseURL":"u","ts":1,"hotstartDataComplete":)") + f.flag + "}"));
        auto q = poll(at("/fetch"));
        ASSERT_EQ(q->execute(), 0);
        EXPECT_EQ(q->is_hotstart_data_complete(), f.expected) << f.flag;
    }

    // A negative time-out for the next poll would wrap into an endless wait: it is passed over.
    answer(poll_reply(R"({"fetchBaseURL":"u","ts":1,"fetchTimeout":-5})"));
    auto negative = poll(at("/fetch"));
    ASSERT_EQ(negative->execute(), 0);
    EXPECT_EQ(negative->get_fetch_timeout(), 60u);

    // Twenty entries nobody knows count, and make no events.
    std::string unknown = R"({"events":[)";
    for (int i = 0; i < 20; ++i)
        unknown += std::string(i ? "," : "") + R"({"type":"kind)" + std::to_string(i) + R"(","eventData":{}})";
    answer(poll_reply(unknown + R"(],"fetchBaseURL":"u","ts":1})"));
    auto q = poll(at("/fetch"));
    ASSERT_EQ(q->execute(), 0);
    EXPECT_EQ(q->get_events_count(), 20);
    EXPECT_FALSE(q->get_events()->has_events());
}

TEST_F(wim_fetch_test, server_poll_timing_is_bounded_and_the_bounding_logged)
{
    constexpr int64_t minute_ticks = 60LL * 1000 * 10000;
    struct
    {
        const char* field;
        const char* value;
        int64_t to_next_ticks;    // expected wait before the next poll
        uint64_t fetch_timeout_s; // expected time-out of the next poll
        const char* logged;       // the bounding's log line, or null when in range
    } cases[] = {
        { "timeToNextFetch", "9223372036854775807", minute_ticks, 60, "timeToNextFetch 9223372036854775807 ms is out of range, 60000 ms used" },
        { "timeToNextFetch", "2147483647", minute_ticks, 60, "timeToNextFetch 2147483647 ms is out of range, 60000 ms used" },
        { "timeToNextFetch", "60000", minute_ticks, 60, nullptr },
        { "timeToNextFetch", "-9223372036854775808", 0, 60, "timeToNextFetch -9223372036854775808 ms is out of range, 0 ms used" },
        { "fetchTimeout", "9223372036854775807", 0, 300, "fetchTimeout 9223372036854775807 s is out of range, 300 s used" },
        { "fetchTimeout", "301", 0, 300, "fetchTimeout 301 s is out of range, 300 s used" },
        { "fetchTimeout", "300", 0, 300, nullptr },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.field) + " " + c.value);
        const int bounded_before = logs_.count(QStringLiteral("is out of range"));
        answer(poll_reply(std::string(R"({"fetchBaseURL":"u","ts":1,")") + c.field + R"(":)" + c.value + "}"));
        auto p = poll(at("/fetch"));
        const int64_t before = current_time_ticks();
        ASSERT_EQ(p->execute(), 0);
        EXPECT_GE(p->get_next_fetch_time(), before + c.to_next_ticks);
        EXPECT_LE(p->get_next_fetch_time(), current_time_ticks() + c.to_next_ticks);
        EXPECT_EQ(p->get_fetch_timeout(), c.fetch_timeout_s);
        if (c.logged)
        {
            EXPECT_TRUE(logs_.contains(QString::fromLatin1(c.logged)));
        }
        EXPECT_EQ(logs_.count(QStringLiteral("is out of range")), bounded_before + (c.logged ? 1 : 0));
    }
}

TEST_F(wim_fetch_test, session_end_and_failures)
{
    answer(poll_reply(R"({"events":[{"type":"sessionEnded","eventData":{"endCode":143}}]})"));
    auto ended = poll(at("/fetch"));
    EXPECT_EQ(ended->execute(), 0);
    EXPECT_EQ(ended->get_session_ended(), session_end::ended_by_code_143);
    EXPECT_TRUE(ended->get_next_fetch_url().isEmpty());

    struct
    {
        const char* name;
        std::string reply;
        int http_status;
        int32_t expected;
    } cases[] = {
        { "no next address", poll_reply(R"({"events":[],"ts":1})"), 200, wpie_http_parse_response },
        { "no clock", poll_reply(R"({"fetchBaseURL":"u"})"), 200, wpie_http_parse_response },
        { "clock as text", poll_reply(R"({"fetchBaseURL":"u","ts":"1"})"), 200, wpie_http_parse_response },
        { "data is not an object", poll_reply("[]"), 200, wpie_http_parse_response },
        { "events not a list", poll_reply(R"({"events":{},"fetchBaseURL":"u","ts":1})"), 200, 0 },
        { "session gone", poll_reply("{}", 401), 200, wpie_error_need_relogin },
        { "session gone 460", poll_reply("{}", 460), 200, wpie_error_need_relogin },
        { "server trouble", poll_reply("{}", 503), 200, wpie_server_error },
        { "other status", poll_reply("{}", 400), 200, wpie_error_message_unknown },
        { "HTTP 503", "", 503, wpie_server_error },
        { "HTTP 404", "", 404, wpie_http_error },
        { "truncated", R"({"response":{"statusCode":200,"data":{"events":[{"type":"ap)", 200, wpie_reply_not_json },
        { "empty", "", 200, wpie_http_empty_response },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        answer(c.reply, c.http_status);
        EXPECT_EQ(poll(at("/fetch"))->execute(), c.expected);
    }
}

TEST(wim_fetch_event_kinds, reaction_kinds_follow_the_reactions_configuration)
{
    transport_testing::configuration_scope scope;
    EXPECT_TRUE(is_event_kind_enabled("reactions"));
    EXPECT_FALSE(is_event_kind_enabled("chatReactions"));
    EXPECT_FALSE(is_event_kind_enabled("ownReactions"));
    EXPECT_TRUE(is_event_kind_enabled("reactionIndicators"));

    transport_testing::set_remote_config(R"({"message-reactions":{"enabled":true}})");
    EXPECT_FALSE(is_event_kind_enabled("reactions"));
    EXPECT_TRUE(is_event_kind_enabled("chatReactions"));
    EXPECT_TRUE(is_event_kind_enabled("ownReactions"));
    EXPECT_TRUE(is_event_kind_enabled("reactionIndicators"));
}

namespace
{
    class wim_fetch_service_test : public wim_testing::service_fixture
    {
    };
}

TEST_F(wim_fetch_service_test, restarted_client_polls_from_its_stored_records)
{
    core::tools::set_master_key("account storage key");
    const auto folder = QString::fromStdString(test_support::make_temp_folder("key"));
    const auto file = [&folder](const wchar_t* name) { return (folder + QLatin1Char('/') + QString::fromWCharArray(name)).toStdWString(); };

    // Signed in and polled once; the records are saved as the engine does.
    const auto account = wim_testing::sign_in(QStringLiteral("bob"), QStringLiteral("bob-demo"));
    fetch_parameters continuation;
    continuation.fetch_url = account.fetch_url;
    auto first = std::make_shared<fetch>(account.params, continuation, 1, false, fetch::wait_function{});
    ASSERT_EQ(first->execute(), 0);
    EXPECT_GT(first->get_events_count(), 0); // the greeting of a new session
    continuation.fetch_url = first->get_next_fetch_url();

    auth_parameters record;
    record.aimid = account.params.aimid;
    record.a_token = account.params.a_token;
    record.dev_id = account.params.dev_id;
    record.aimsid = account.params.aimsid;
    record.time_offset = first->get_time_offset();
    ASSERT_TRUE(save_auth_parameters(file(auth_file_name), record));
    ASSERT_TRUE(save_fetch_parameters(file(fetch_file_name), continuation));

    // The restarted client signs in with nothing but what it stored.
    auth_parameters loaded;
    ASSERT_TRUE(load_auth_parameters(file(auth_file_name), true, loaded));
    fetch_parameters loaded_fetch;
    ASSERT_TRUE(load_fetch_parameters(file(fetch_file_name), loaded.aimsid, loaded_fetch));
    EXPECT_EQ(QUrl::fromPercentEncoding(loaded_fetch.fetch_url.toUtf8()), QUrl::fromPercentEncoding(continuation.fetch_url.toUtf8()));

    wim_packet_params params;
    params.aimid = loaded.aimid;
    params.aimsid = loaded.aimsid;
    params.a_token = loaded.a_token;
    params.dev_id = loaded.dev_id;
    params.time_offset = loaded.time_offset;
    service_->push_event(params.aimid, QStringLiteral("apps"), QJsonObject{ { QStringLiteral("appsData"), QJsonObject{ { QStringLiteral("store"), QJsonObject{} } } } });
    auto resumed = std::make_shared<fetch>(params, loaded_fetch, 5000, false, fetch::wait_function{});
    ASSERT_EQ(resumed->execute(), 0);
    EXPECT_EQ(resumed->get_events_count(), 1);
    auto apps = std::dynamic_pointer_cast<fetch_event_appsdata>(resumed->pop_event());
    ASSERT_TRUE(apps);
    EXPECT_TRUE(apps->is_store_changed());
    EXPECT_EQ(service_->sessions(params.aimid), QStringList{ params.aimsid });
}
