// The request base against canned replies of a local HTTPS server: every transport outcome, HTTP
// status and reply envelope becomes one internal error code; headers, request ids and masking.

#include <map>
#include <string>
#include <vector>

#include <QRegularExpression>

#include "core/http/http_request.h"
#include "core/tests/wim_request_support.h"
#include "core/tools/binary_stream.h"
#include "core/wim/retry_policy.h"
#include "core/wim/wim_packet.h"
#include "testing/http/test_http_server.h"
#include "testing/net/refusing_port.h"

using test_support::http_request;
using test_support::http_response;
using test_support::test_http_server;
using namespace core::wim;

namespace
{
    // A classic GET with a query, which reads "data" when the status is a success.
    class probe_packet : public wim_packet
    {
    public:
        using wim_packet::wim_packet;

        std::string_view get_method() const override { return "probe"; }
        int32_t get_min_api_version() const override { return 71; }

        int32_t build_request(const std::shared_ptr<core::http_request_simple>& request) override
        {
            request->set_url(QString::fromStdString(classic_url("probe/method") + "&x=" + url_encode("a b")));
            request->set_normalized_url(QStringLiteral("probe"));
            install_log_masking(*request, make_log_masking());
            return 0;
        }

        int32_t parse_results(const rapidjson::Value& data) override
        {
            data_seen = true;
            if (data.IsObject() && data.HasMember("throw"))
                throw std::runtime_error("reader failed");
            return 0;
        }

        void parse_error_data(const rapidjson::Value&) override { error_data_seen = true; }

        bool data_seen = false;
        bool error_data_seen = false;
    };

    // A probe whose case name travels in a header the base passes through untouched.
    class case_packet : public probe_packet
    {
    public:
        explicit case_packet(std::string which)
            : probe_packet(wim_testing::session_params())
            , which_(std::move(which))
        {
        }

        int32_t build_request(const std::shared_ptr<core::http_request_simple>& request) override
        {
            request->set_custom_header(QStringLiteral("X-Case: ") + QString::fromStdString(which_));
            return probe_packet::build_request(request);
        }

    private:
        std::string which_;
    };

    struct canned_case
    {
        const char* name;
        int http_status;
        std::string body;
        int32_t expected;
        int32_t status_code = -1; // the status code the packet keeps, when checked
    };

    std::string classic(int status, const std::string& extra = std::string())
    {
        return R"({"response":{"statusCode":)" + std::to_string(status) + R"(,"statusText":"text")" + extra + "}}";
    }

    class wim_packet_test : public wim_testing::core_fixture
    {
    protected:
        void start(test_support::http_handler handler)
        {
            const auto& env = wim_testing::environment();
            server_ = std::make_unique<test_http_server>(
                test_http_server::options{ true, env.server_cert.cert_file, env.server_cert.key_file, false }, std::move(handler));
            server_->start();
            wim_testing::set_service_host("localhost:" + std::to_string(server_->port()));
        }

        std::unique_ptr<test_http_server> server_;
    };
}

TEST_F(wim_packet_test, transport_results_http_statuses_and_envelopes_map_to_one_code)
{
    const std::vector<canned_case> cases = {
        { "success with data", 200, classic(200, R"(,"data":{"x":1})"), 0, 200 },
        { "success without data", 200, classic(200), wpie_http_parse_response, 200 },
        { "empty body", 200, "", wpie_http_empty_response },
        { "not json", 200, "<html>busy</html>", wpie_reply_not_json },
        { "truncated json", 200, R"({"response":{"statusCode":20)", wpie_reply_not_json },
        { "root is an array", 200, "[1,2]", wpie_http_parse_response },
        { "no response object", 200, R"({"status":{"code":20000}})", wpie_http_parse_response },
        { "status code as text", 200, R"({"response":{"statusCode":"200","data":{}}})", wpie_http_parse_response },
        { "negative status code", 200, R"({"response":{"statusCode":-1,"data":{}}})", wpie_http_parse_response },
        { "expired token, JSON-API form", 200, R"({"status":{"code":40107}})", wpie_invalid_access_token, 40107 },
        { "expired token, classic form", 200, classic(40107), wpie_invalid_access_token, 40107 },
        // A reader that throws has not read the reply: never a success.
        { "reader throws", 200, classic(200, R"(,"data":{"throw":1})"), wpie_http_parse_response, 200 },
        { "huge fields", 200, classic(200, R"(,"statusDetailCode":4294967295,"data":{"x":")" + std::string(8 << 20, 'x') + R"("})"), 0, 200 },
        { "bad request", 200, classic(400), wpie_error_request_error, 400 },
        { "session gone 401", 200, classic(401), wpie_error_need_relogin, 401 },
        { "session gone 460", 200, classic(460), wpie_error_need_relogin, 460 },
        { "too fast 430", 200, classic(430), wpie_error_too_fast_sending, 430 },
        { "too fast 607", 200, classic(607), wpie_error_too_fast_sending, 607 },
        { "federation 432", 200, classic(432), wpie_federation_not_allowed },
        { "federation 40303", 200, classic(40303), wpie_federation_sender_not_allowed },
        { "federation 40304", 200, classic(40304), wpie_federation_receiver_not_allowed },
        { "federation 50001", 200, classic(50001), wpie_federation_internal_error },
        { "federation 50301", 200, classic(50301), wpie_federation_unavailable },
        { "federation 50302", 200, classic(50302), wpie_federation_timeout },
        { "unknown status", 200, classic(299), wpie_error_message_unknown, 299 },
        { "HTTP 204", 204, "", wpie_http_error },
        { "HTTP 302", 302, "", wpie_http_error },
        { "HTTP 401", 401, classic(401), wpie_client_http_error },
        { "HTTP 404", 404, "", wpie_client_http_error },
        { "HTTP 500", 500, "", wpie_server_error },
        { "HTTP 503", 503, "", wpie_server_error },
    };

    std::map<std::string, canned_case> by_path;
    for (const auto& c : cases)
    {
        std::string path = c.name;
        std::replace(path.begin(), path.end(), ' ', '_');
        by_path[path] = c;
    }
    start([&by_path](const http_request& r) {
        const auto& c = by_path.at(r.header("x-case"));
        return http_response::text(c.http_status, c.body, "application/json");
    });

    for (const auto& [path, c] : by_path)
    {
        SCOPED_TRACE(c.name);
        case_packet p(path);
        EXPECT_EQ(p.execute(), c.expected);
        EXPECT_EQ(p.get_http_code(), c.http_status);
        if (c.status_code != -1)
        {
            EXPECT_EQ(p.get_status_code(), c.status_code);
        }
        EXPECT_EQ(p.get_attempt_count(), 1);
    }
}

TEST_F(wim_packet_test, transport_failures_are_network_errors)
{
    EXPECT_EQ(wim_packet::map_transport_error(0), 0);
    EXPECT_EQ(wim_packet::map_transport_error(3), wpie_network_timeout);
    EXPECT_EQ(wim_packet::map_transport_error(1), wpie_network_error);
    EXPECT_EQ(wim_packet::map_transport_error(2), wpie_network_error);

    // A port where nobody listens: the connection is refused.
    const test_support::refusing_port unreachable;
    wim_testing::set_service_host("localhost:" + std::to_string(unreachable.port()));
    probe_packet refused(wim_testing::session_params());
    EXPECT_EQ(refused.execute(), wpie_network_error);
    EXPECT_EQ(refused.get_http_code(), -1);

    // A host that does not resolve.
    wim_testing::set_service_host("no-such-host.invalid");
    probe_packet unresolved(wim_testing::session_params());
    EXPECT_EQ(unresolved.execute(), wpie_network_timeout);

    EXPECT_TRUE(is_network_error(wpie_network_error));
    EXPECT_TRUE(is_network_error(wpie_network_timeout));
    EXPECT_FALSE(is_network_error(wpie_server_error));
    for (int32_t code : { 2, 17, 19, 39, 44, 500 })
        EXPECT_TRUE(is_resendable_error(code)) << code;
    for (int32_t code : { 0, 3, 5, 20, 1000, 1002 })
        EXPECT_FALSE(is_resendable_error(code)) << code;
}

TEST_F(wim_packet_test, request_carries_query_session_headers_and_a_fresh_id)
{
    start([](const http_request&) {
        http_response out = http_response::text(200, classic(200, R"(,"data":{})"), "application/json");
        out.headers.emplace_back("ETag", "W/\"ABC\"");
        return out;
    });

    auto params = wim_testing::session_params();
    params.plexa_access_token = QStringLiteral("super-token");
    params.plexa_token_type = QStringLiteral("Bearer");
    params.access_token = QStringLiteral("messenger-token");
    params.token_type = QStringLiteral("Token");

    probe_packet classic_session(params);
    ASSERT_EQ(classic_session.execute(), 0);
    probe_packet again(params);
    ASSERT_EQ(again.execute(), 0);

    auto silent = params;
    silent.is_silent_auth = true;
    probe_packet silent_packet(silent);
    ASSERT_EQ(silent_packet.execute(), 0);

    const auto requests = server_->requests();
    ASSERT_EQ(requests.size(), 3u);
    const auto& first = requests[0];
    EXPECT_EQ(first.method, "GET");
    EXPECT_EQ(first.target, "/api/v151/wim/probe/method?f=json&aimsid=001.1234.5678%3Auser%40tessary.test&x=a%20b");
    // Without silent sign-in: the superapp pair and the session id.
    EXPECT_EQ(first.header("authorization"), "Bearer super-token");
    EXPECT_EQ(first.header("x-corvex-aimsid"), "001.1234.5678:user@tessary.test");
    static const QRegularExpression uuid(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
    EXPECT_TRUE(uuid.match(QString::fromStdString(first.header("x-request-id"))).hasMatch()) << first.header("x-request-id");
    EXPECT_NE(first.header("x-request-id"), requests[1].header("x-request-id"));
    // With it: the messenger pair and no session id header.
    EXPECT_EQ(requests[2].header("authorization"), "Token messenger-token");
    EXPECT_FALSE(requests[2].has_header("x-corvex-aimsid"));

    EXPECT_EQ(classic_session.get_etag(), QStringLiteral("abc"));
    EXPECT_TRUE(classic_session.get_request_url().startsWith(QStringLiteral("https://localhost:")));

    // The session id never reaches the log in clear.
    for (const auto& line : logs_.lines())
        EXPECT_FALSE(line.contains(QStringLiteral("1234.5678%3Auser"))) << line.toStdString();
}

TEST(wim_packet_parts, validity_encoding_entity_tags_and_retry_bookkeeping)
{
    struct bare : wim_packet
    {
        using wim_packet::wim_packet;
        std::string_view get_method() const override { return "bare"; }
        int32_t get_min_api_version() const override { return 71; }
        using wim_packet::set_http_code;
    };

    wim_packet_params no_session;
    EXPECT_FALSE(bare(no_session).is_valid());
    no_session.plexa_access_token = QStringLiteral("t");
    EXPECT_TRUE(bare(no_session).is_valid());
    EXPECT_TRUE(bare(wim_testing::session_params()).is_valid());

    EXPECT_EQ(wim_packet::url_encode(QStringLiteral("a b/\u00fc~")), "a%20b%2F%C3%BC~");
    EXPECT_EQ(wim_packet::url_encode("-._~AZaz09"), "-._~AZaz09");

    retry_policy policy;
    policy.max_resend_count = 2;
    policy.jitter_factor = 0;
    bare packet(wim_testing::session_params(), policy);
    EXPECT_TRUE(packet.can_retry());
    EXPECT_EQ(packet.next_retry_timeout(), 1000);
    EXPECT_EQ(packet.next_retry_timeout(), 2200);
    EXPECT_EQ(packet.get_retry_timeout(), 2200);
    packet.decrement_attempt_count();
    EXPECT_EQ(packet.get_attempt_count(), 0);

    // A classic 4xx is a client error; the base maps only 401..499 through it.
    packet.set_http_code(404);
    EXPECT_EQ(packet.on_http_client_error(), wpie_client_http_error);
    packet.set_http_code(503);
    EXPECT_EQ(packet.on_http_client_error(), wpie_server_error);

    // Reply readers run without a transport too: the reply is kept as the raw body.
    core::tools::binary_stream reply;
    reply.write(std::string_view(R"({"response":{"statusCode":200,"data":{}}})"));
    EXPECT_EQ(packet.parse_reply(reply), 0);
    EXPECT_EQ(packet.get_raw_body(), QByteArray(R"({"response":{"statusCode":200,"data":{}}})"));
    EXPECT_EQ(packet.get_status_code(), 200);
}

TEST(wim_retry_policy, configuration_defaults_and_growth)
{
    transport_testing::configuration_scope scope;
    const auto defaults = configured_policy();
    EXPECT_EQ(defaults.base_delay_msec, 1000);
    EXPECT_DOUBLE_EQ(defaults.backoff_factor, 1.2);
    EXPECT_DOUBLE_EQ(defaults.jitter_factor, 0.2);
    EXPECT_EQ(defaults.max_delay_msec, 1800000);
    EXPECT_EQ(defaults.max_resend_count, 0);

    transport_testing::set_remote_config(R"({"packet_resend_config":{"max_resend_count":3}})");
    const auto only_count = configured_policy();
    EXPECT_EQ(only_count.max_resend_count, 3);
    EXPECT_EQ(only_count.base_delay_msec, 1000);

    QVariantMap map{ { QStringLiteral("base_delay_msec"), QStringLiteral("250") },
                     { QStringLiteral("max_delay_msec"), QStringLiteral("soon") },
                     { QStringLiteral("backoff_factor"), 2 } };
    const auto from_map = policy_from_map(map);
    EXPECT_EQ(from_map.base_delay_msec, 250);
    EXPECT_EQ(from_map.max_delay_msec, 0);
    EXPECT_DOUBLE_EQ(from_map.backoff_factor, 2.0);
    EXPECT_EQ(policy_from_map({ { QStringLiteral("base_delay_msec"), QStringLiteral("x") } }).base_delay_msec, 0);

    // Without jitter each wait is the previous one times (factor + 1).
    retry_policy exact;
    exact.jitter_factor = 0;
    EXPECT_EQ(next_delay(0, exact), 1000);
    EXPECT_EQ(next_delay(1000, exact), 2200);
    EXPECT_EQ(next_delay(2200, exact), 4840);

    // With jitter the random part stays within its bounds.
    const retry_policy jittered;
    for (int i = 0; i < 200; ++i)
    {
        const int32_t d = next_delay(1000, jittered);
        EXPECT_GE(d, 2000);
        EXPECT_LT(d, 2400);
    }

    // A cap not above the base keeps every later wait at the cap; huge values never wrap.
    retry_policy capped;
    capped.base_delay_msec = 5000;
    capped.max_delay_msec = 5000;
    EXPECT_EQ(next_delay(0, capped), 5000);
    EXPECT_EQ(next_delay(5000, capped), 5000);
    retry_policy huge;
    huge.backoff_factor = 1e12;
    huge.max_delay_msec = std::numeric_limits<int32_t>::max();
    EXPECT_EQ(next_delay(std::numeric_limits<int32_t>::max(), huge), std::numeric_limits<int32_t>::max());
    const auto big = policy_from_map({ { QStringLiteral("max_delay_msec"), 1e15 } });
    EXPECT_EQ(big.max_delay_msec, std::numeric_limits<int32_t>::max());
}
