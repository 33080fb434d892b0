// Password sign-in and session start: against the local messenger service, and against canned
// replies for the form they send and every status they map.

#include <map>
#include <string>

#include <QUrl>

#include "core/http/http_request.h"
#include "core/tests/wim_request_support.h"
#include "core/wim/packets/client_login.h"
#include "core/wim/packets/start_session.h"

using namespace core::wim;

namespace
{
    using wim_testing::form_fields;
    using wim_testing::parse_form;

    std::string decoded(const std::string& value)
    {
        return QUrl::fromPercentEncoding(QByteArray::fromStdString(value)).toStdString();
    }

    std::string classic(int status, const std::string& extra = std::string())
    {
        return R"({"response":{"statusCode":)" + std::to_string(status) + extra + "}}";
    }

    wim_packet_params fresh_params()
    {
        wim_packet_params params;
        params.dev_id = QStringLiteral("ao1mAegmj4_7xQOy");
        return params;
    }

    class wim_session_service_test : public wim_testing::service_fixture
    {
    };

    class wim_session_form_test : public wim_testing::canned_fixture
    {
    protected:
        void SetUp() override
        {
            canned_fixture::SetUp();
            answer(std::string());
        }

        form_fields last_form() const { return parse_form(wim_testing::body_of(last())); }
    };
}

TEST_F(wim_session_service_test, sign_in_then_start_a_session)
{
    client_login login(fresh_params(), QStringLiteral("alice"), QStringLiteral("alice-demo"), token_type::longterm);
    ASSERT_EQ(login.execute(), 0);
    EXPECT_FALSE(login.get_a_token().isEmpty());
    EXPECT_EQ(login.get_expires_in(), 30u * 24 * 3600);
    EXPECT_LE(std::abs(login.get_time_offset()), 2);

    auto params = fresh_params();
    params.a_token = login.get_a_token();
    start_session start(params, QStringLiteral("device-1"), QString(), QStringLiteral("normalLogin"));
    ASSERT_EQ(start.execute(), 0);
    EXPECT_EQ(start.get_aimid(), QStringLiteral("alice@tessary.test"));
    EXPECT_TRUE(service_->sessions(start.get_aimid()).contains(start.get_aimsid()));
    EXPECT_TRUE(start.get_fetch_url().startsWith(QStringLiteral("https://%1/api/v151/wim/fetchEvents?aimsid=").arg(host())))
        << start.get_fetch_url().toStdString();
    EXPECT_FALSE(start.need_relogin());

    // Neither the password nor the token reaches the log.
    for (const auto& line : logs_.lines())
    {
        EXPECT_FALSE(line.contains(QStringLiteral("alice-demo"))) << line.toStdString();
        EXPECT_FALSE(line.contains(login.get_a_token())) << line.toStdString();
    }
}

TEST_F(wim_session_service_test, refusals_of_the_service)
{
    client_login wrong(fresh_params(), QStringLiteral("alice"), QStringLiteral("not-it"), token_type::longterm);
    EXPECT_EQ(wrong.execute(), wpie_wrong_login);
    EXPECT_EQ(wrong.get_status_code(), 330);
    EXPECT_TRUE(wrong.get_a_token().isEmpty());

    auto params = fresh_params();
    params.a_token = QStringLiteral("forged");
    start_session forged(params, QStringLiteral("device-1"), QStringLiteral("en"), QStringLiteral("normalLogin"));
    EXPECT_EQ(forged.execute(), wpie_start_session_wrong_credentials);
    EXPECT_TRUE(forged.need_relogin());

    // A client clock an hour off is refused with the service's clock; corrected, it starts.
    client_login login(fresh_params(), QStringLiteral("bob"), QStringLiteral("bob-demo"), token_type::longterm);
    ASSERT_EQ(login.execute(), 0);
    params.a_token = login.get_a_token();
    params.time_offset = 3600;
    start_session skewed(params, QStringLiteral("device-1"), QStringLiteral("en"), QStringLiteral("normalLogin"));
    EXPECT_EQ(skewed.execute(), wpie_start_session_invalid_request);
    EXPECT_TRUE(skewed.need_correct_ts());
    EXPECT_FALSE(skewed.need_relogin());
    const int64_t now = QDateTime::currentSecsSinceEpoch();
    ASSERT_LE(std::abs(int64_t(skewed.get_ts()) - now), 2);

    params.time_offset = now - int64_t(skewed.get_ts());
    start_session corrected(params, QStringLiteral("device-1"), QStringLiteral("en"), QStringLiteral("retryAfterTimeOffsetCorrection"));
    EXPECT_EQ(corrected.execute(), 0);
    EXPECT_EQ(corrected.get_aimid(), QStringLiteral("bob@tessary.test"));
}

TEST_F(wim_session_form_test, sign_in_form_and_its_results)
{
    answer(classic(200, R"(,"data":{"hostTime":1700000000,"token":{"a":"tok/en","expiresIn":86400}})"));

    client_login login(fresh_params(), QStringLiteral("ann@example.org"), QStringLiteral("p&ss word"), token_type::longterm);
    ASSERT_EQ(login.execute(), 0);
    EXPECT_EQ(login.get_a_token(), QStringLiteral("tok/en"));
    EXPECT_EQ(login.get_expires_in(), 86400u);
    EXPECT_EQ(login.get_host_time(), 1700000000u);
    EXPECT_NEAR(double(login.get_time_offset()), double(QDateTime::currentSecsSinceEpoch() - 1700000000), 2.0);

    const auto sent = last();
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.path(), "/api/v151/wim/auth/clientLogin");
    // The fields go in ascending order of name.
    const std::string body = wim_testing::body_of(sent);
    EXPECT_EQ(body.substr(0, body.find('&')), "clientName=" + wim_packet::url_encode("Ulo Tessary Windows")) << body;
    const auto fields = last_form();
    EXPECT_EQ(fields.at("s"), "ann%40example.org");
    EXPECT_EQ(fields.at("pwd"), "p%26ss%20word");
    EXPECT_EQ(fields.at("tokenType"), "longterm");
    EXPECT_EQ(fields.at("devId"), "ao1mAegmj4_7xQOy");
    EXPECT_EQ(fields.at("f"), "json");
    EXPECT_EQ(fields.at("r").size(), 36u);
    EXPECT_EQ(fields.count("installationToken"), 0u);
    EXPECT_EQ(sent.header("connection"), "keep-alive");

    // One-time code by e-mail: no password goes out, and an accepted reply needs no data.
    answer(classic(200));
    client_login otp(fresh_params(), QStringLiteral("ann@example.org"), QStringLiteral("secret"), token_type::otp_via_email);
    otp.set_installation_token(QStringLiteral("install 1"));
    EXPECT_EQ(otp.execute(), 0);
    EXPECT_EQ(last_form().at("pwd"), "none");
    EXPECT_EQ(last_form().at("tokenType"), "otp_via_email");
    EXPECT_EQ(last_form().at("installationToken"), "install%201");

    // Nothing is sent without a login, or without a password for a long-term token.
    const size_t sent_before = server_->request_count();
    EXPECT_EQ(client_login(fresh_params(), QString(), QStringLiteral("x"), token_type::longterm).execute(), wpie_invalid_request);
    EXPECT_EQ(client_login(fresh_params(), QStringLiteral("x"), QString(), token_type::longterm).execute(), wpie_invalid_request);
    EXPECT_EQ(server_->request_count(), sent_before);

    struct
    {
        std::string reply;
        int http_status;
        int32_t expected;
    } cases[] = {
        { classic(330, R"(,"statusDetailCode":3012)"), 200, wpie_wrong_login_second_factor },
        { classic(330, R"(,"statusDetailCode":0)"), 200, wpie_wrong_login },
        { classic(408), 200, wpie_login_timeout },
        { classic(400), 200, wpie_login_unknown_error },
        { classic(200), 200, wpie_http_parse_response },
        { classic(200, R"(,"data":{"hostTime":-5,"token":{"a":"t","expiresIn":1}})"), 200, wpie_http_parse_response },
        { classic(200, R"(,"data":{"hostTime":"1700000000","token":{"a":"t","expiresIn":1}})"), 200, wpie_http_parse_response },
        { classic(200, R"(,"data":{"hostTime":1,"token":{"a":7,"expiresIn":1}})"), 200, wpie_http_parse_response },
        { classic(200, R"(,"data":{"hostTime":1,"token":{"a":"t"}})"), 200, wpie_http_parse_response },
        { classic(200, R"(,"data":{"hostTime":1})"), 200, wpie_http_parse_response },
        { "", 500, wpie_http_error },
        { "", 404, wpie_http_error },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.reply + " / HTTP " + std::to_string(c.http_status));
        answer(c.reply, c.http_status);
        client_login attempt(fresh_params(), QStringLiteral("ann"), QStringLiteral("pw"), token_type::longterm);
        EXPECT_EQ(attempt.execute(), c.expected);
        EXPECT_TRUE(attempt.get_a_token().isEmpty());
    }
}

TEST_F(wim_session_form_test, session_start_form_and_its_results)
{
    answer(classic(200, R"(,"data":{"ts":1700000000,"aimsid":"001.2.3:ann","fetchBaseURL":"https://h/fetch","myInfo":{"aimId":"ann","tenantId":"t1"}})"));

    auto params = fresh_params();
    params.time_offset = 100;
    start_session start(params, QStringLiteral("dev ice"), QString(), QStringLiteral("normalLogin"));
    ASSERT_EQ(start.execute(), 0);
    EXPECT_EQ(start.get_aimsid(), QStringLiteral("001.2.3:ann"));
    EXPECT_EQ(start.get_fetch_url(), QStringLiteral("https://h/fetch"));
    EXPECT_EQ(start.get_aimid(), QStringLiteral("ann"));
    EXPECT_EQ(start.get_tenant_id(), QStringLiteral("t1"));
    EXPECT_EQ(start.get_ts(), 1700000000u);

    const auto fields = last_form();
    EXPECT_EQ(last().path(), "/api/v151/wim/aim/startSession");
    EXPECT_EQ(fields.count("a"), 0u); // no token, no "a"
    EXPECT_EQ(fields.at("language"), "en-us");
    EXPECT_EQ(fields.at("deviceId"), "dev%20ice");
    EXPECT_EQ(fields.at("k"), "ao1mAegmj4_7xQOy");
    EXPECT_EQ(fields.at("trigger"), "normalLogin");
    EXPECT_EQ(fields.at("sessionTimeout"), "7776000");
    EXPECT_EQ(fields.at("nonce").size(), 36u);
    EXPECT_NEAR(std::stod(fields.at("ts")), double(QDateTime::currentSecsSinceEpoch() - 100), 2.0);
    EXPECT_EQ(decoded(fields.at("events")),
              "myInfo,presence,buddylist,typing,dataIM,userAddedToBuddyList,webrtcMsg,mchat,hist,hiddenChat,diff,permitDeny,notification,apps");
    EXPECT_TRUE(QString::fromStdString(decoded(fields.at("includePresenceFields"))).endsWith(QStringLiteral("counterEnabled,lastseen")));
    EXPECT_TRUE(QString::fromStdString(decoded(fields.at("assertCaps"))).endsWith(QStringLiteral(",2381B328-7AA4-4979-A9A2-573EA646B5DE")));
    EXPECT_EQ(fields.at("subscriptions"), wim_packet::url_encode(R"([{"type":"status"}])"));

    // With the user-state subscription the last-seen field is left to it; with reactions the
    // own reactions are subscribed to as well.
    transport_testing::set_remote_config(
        R"({"enable-user-state-subscribe":true,"message-reactions":{"enabled":true}})");
    params.a_token = QStringLiteral("a+b");
    start_session with_features(params, QStringLiteral("d"), QStringLiteral("ru"), QStringLiteral("t"));
    ASSERT_EQ(with_features.execute(), 0);
    EXPECT_EQ(last_form().at("a"), "a%2Bb");
    EXPECT_EQ(last_form().at("language"), "ru");
    EXPECT_TRUE(QString::fromStdString(decoded(last_form().at("includePresenceFields"))).endsWith(QStringLiteral(",counterEnabled")));
    EXPECT_EQ(decoded(last_form().at("subscriptions")), R"([{"type":"status"},{"type":"ownReactions"}])");

    struct
    {
        std::string reply;
        int32_t expected;
        bool relogin;
        bool correct_ts;
        uint64_t ts;
    } cases[] = {
        { classic(400, R"(,"statusDetailCode":1015,"data":{"ts":1700000123})"), wpie_start_session_invalid_request, false, true, 1700000123 },
        { classic(400, R"(,"statusDetailCode":1015,"data":{"ts":0})"), wpie_start_session_invalid_request, false, true, 0 },
        { classic(400, R"(,"statusDetailCode":1014)"), wpie_start_session_invalid_request, true, false, 0 },
        { classic(401), wpie_start_session_wrong_credentials, true, false, 0 },
        { classic(408), wpie_start_session_request_timeout, false, false, 0 },
        { classic(430), wpie_error_too_fast_sending, false, false, 0 },
        { classic(607), wpie_error_too_fast_sending, false, false, 0 },
        { classic(440), wpie_start_session_rate_limit, true, false, 0 },
        { classic(500), wpie_start_session_unknown_error, true, false, 0 },
        { classic(200), wpie_http_parse_response, false, false, 0 },
        { classic(200, R"(,"data":{"aimsid":"x","fetchBaseURL":"u"})"), wpie_reply_not_json, false, false, 0 },
        { classic(200, R"(,"data":{"ts":1,"fetchBaseURL":"u"})"), wpie_reply_not_json, false, false, 1 },
        { classic(200, R"(,"data":{"ts":1,"aimsid":"x","fetchBaseURL":5})"), wpie_reply_not_json, false, false, 1 },
        { classic(200, R"(,"data":{"ts":1,"aimsid":"x","fetchBaseURL":"u","myInfo":[]})"), 0, false, false, 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.reply);
        answer(c.reply);
        start_session attempt(params, QStringLiteral("d"), QStringLiteral("en"), QStringLiteral("t"));
        EXPECT_EQ(attempt.execute(), c.expected);
        EXPECT_EQ(attempt.need_relogin(), c.relogin);
        EXPECT_EQ(attempt.need_correct_ts(), c.correct_ts);
        EXPECT_EQ(attempt.get_ts(), c.ts);
        EXPECT_TRUE(attempt.get_aimid().isEmpty());
    }

    answer("", 502);
    start_session gateway(params, QStringLiteral("d"), QStringLiteral("en"), QStringLiteral("t"));
    EXPECT_EQ(gateway.execute(), wpie_http_error);
}
