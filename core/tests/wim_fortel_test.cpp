// The JSON-API and authentication-service request bases: their body, address and headers, the
// canned replies and statuses they map, the member sort and the API version in the address; the
// mention suggestions as a JSON-API request against the local service.

#include <future>

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include "core/http/http_request.h"
#include "core/tests/wim_request_support.h"
#include "core/tools/json_helper.h"
#include "core/urls/service_urls.h"
#include "core/wim/fortel/fortel_packet.h"
#include "core/wim/fortel/get_mentions_suggests.h"
#include "core/wim/plexa/plexa_packet.h"

using namespace core::wim;

namespace
{
    // A JSON-API request with one parameter that counts what its hooks saw.
    class api_probe : public fortel_packet
    {
    public:
        using fortel_packet::fortel_packet;

        std::string_view get_method() const override { return "probe/method"; }
        int32_t get_min_api_version() const override { return 71; }

        int32_t build_request(const std::shared_ptr<core::http_request_simple>& request) override
        {
            rapidjson::Document doc(rapidjson::kObjectType);
            auto& a = doc.GetAllocator();
            rapidjson::Value params(rapidjson::kObjectType);
            params.AddMember("sn", "chat@t", a);
            doc.AddMember("params", params, a);
            setup_request(doc, a, *request, get_method());
            return 0;
        }

        int32_t read_results(const rapidjson::Value& results) override
        {
            ++results_read;
            if (results.HasMember("throw"))
                throw std::runtime_error("reader failed");
            // A wrong-typed member is the request's own shape error.
            if (const auto* count = core::tools::find_member(results, "count"); count && !count->IsInt())
                return wpie_reply_not_json;
            return 0;
        }

        int32_t on_empty_results() override
        {
            ++empty_results;
            return 0;
        }

        bool is_status_accepted() const override { return accept_status != 0 && get_status_code() == accept_status; }

        int results_read = 0;
        int empty_results = 0;
        int32_t accept_status = 0;
    };

    class plexa_probe : public plexa::plexa_packet
    {
    public:
        plexa_probe(wim_packet_params params, int32_t method, bool accept_empty = false)
            : plexa_packet(std::move(params))
            , method_(method)
            , accept_empty_(accept_empty)
        {
        }

        std::string_view get_method() const override { return "auth/token"; }
        int32_t get_http_method() const override { return method_; }
        bool accepts_empty_reply() const override { return accept_empty_; }

        int32_t build_request(const std::shared_ptr<core::http_request_simple>& request) override
        {
            request->set_url(QString::fromStdString(core::tools::make_url(idm_url, true)) + QStringLiteral("auth/token"));
            if (method_ == plexa::post)
            {
                rapidjson::Document doc(rapidjson::kObjectType);
                doc.AddMember("grant", "x", doc.GetAllocator());
                set_json_body(*request, doc, doc.GetAllocator());
            }
            setup_request(*request, get_method());
            return 0;
        }

        int32_t read_results(const rapidjson::Value& results) override
        {
            seen = core::tools::make_json_text(results);
            if (results.HasMember("throw"))
                throw std::runtime_error("token reader failed");
            return 0;
        }

        std::string seen;

    private:
        int32_t method_;
        bool accept_empty_;
    };

    std::string api(int code, const std::string& results = std::string())
    {
        return wim_testing::json_api_reply(code, "why", results);
    }

    class wim_fortel_test : public wim_testing::canned_fixture
    {
    protected:
        void SetUp() override
        {
            canned_fixture::SetUp();
            answer(api(20000, "{}"));
        }
    };
}

TEST_F(wim_fortel_test, body_address_headers_and_request_ids)
{
    auto params = wim_testing::session_params();
    params.time_offset = 100;
    auto first = std::make_shared<api_probe>(params);
    auto second = std::make_shared<api_probe>(params);
    EXPECT_EQ(second->get_request_number(), first->get_request_number() + 1);
    ASSERT_EQ(first->execute(), 0);

    const auto sent = last();
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.path(), "/api/v151/zendi/probe/method");
    EXPECT_EQ(sent.header("content-type"), "application/json;charset=utf-8");
    EXPECT_EQ(sent.header("connection"), "keep-alive");
    const std::string body = wim_testing::body_of(sent);
    static const QRegularExpression shape(
        QString::fromLatin1(R"re(^\{"params":\{"sn":"chat@t"\},"aimsid":"001\.1234\.5678:user@tessary\.test","reqId":"(\d+)-(\d+)"\}$)re"));
    const auto match = shape.match(QString::fromStdString(body));
    ASSERT_TRUE(match.hasMatch()) << body;
    EXPECT_EQ(match.captured(1).toInt(), first->get_request_number());
    EXPECT_NEAR(match.captured(2).toDouble(), double(QDateTime::currentSecsSinceEpoch() - 100), 2.0);

    // A resend keeps its number.
    ASSERT_EQ(first->execute(), 0);
    EXPECT_TRUE(wim_testing::body_of(last()).find("\"reqId\":\"" + std::to_string(first->get_request_number()) + "-") != std::string::npos);

    // The session id stays out of the log.
    for (const auto& line : logs_.lines())
        EXPECT_FALSE(line.contains(QStringLiteral("1234.5678:user"))) << line.toStdString();

    // The asynchronous road reports the HTTP outcome and nothing once the request is gone.
    std::promise<int32_t> done;
    auto request = std::make_shared<core::http_request_simple>(QStringLiteral("t"), 45);
    request->set_url(QString::fromStdString("https://localhost:" + std::to_string(server_->port()) + "/x"));
    answer("", 503);
    second->execute_request_async(request, [&done](int32_t code) { done.set_value(code); });
    auto f = done.get_future();
    ASSERT_EQ(f.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(f.get(), wpie_server_error);
}

TEST_F(wim_fortel_test, replies_statuses_and_results)
{
    struct
    {
        const char* name;
        std::string body;
        int http_status;
        int32_t expected;
        int results_read;
        int empty_results;
    } cases[] = {
        { "results", api(20000, R"({"count":3})"), 200, 0, 1, 0 },
        { "no results", api(20000), 200, 0, 0, 1 },
        { "results as array", api(20000, "[1]"), 200, 0, 0, 1 },
        { "results as text", api(20000, R"("x")"), 200, 0, 0, 1 },
        { "wrong-typed member", api(20000, R"({"count":"3"})"), 200, wpie_reply_not_json, 1, 0 },
        { "reader throws", api(20000, R"({"throw":1})"), 200, wpie_http_parse_response, 1, 0 },
        { "huge field", api(20000, R"({"text":")" + std::string(8 << 20, 'y') + R"("})"), 200, 0, 1, 0 },
        { "empty reply", "", 200, wpie_http_empty_response, 0, 0 },
        { "not json", "<html>", 200, wpie_reply_not_json, 0, 0 },
        { "truncated", R"({"status":{"code":200)", 200, wpie_reply_not_json, 0, 0 },
        { "array", "[]", 200, wpie_reply_not_json, 0, 0 },
        { "null", "null", 200, wpie_reply_not_json, 0, 0 },
        { "no status", R"({"results":{}})", 200, wpie_reply_not_json, 0, 0 },
        { "status not object", R"({"status":20000})", 200, wpie_reply_not_json, 0, 0 },
        { "code as text", R"({"status":{"code":"20000"}})", 200, wpie_reply_not_json, 0, 0 },
        { "negative code", R"({"status":{"code":-1}})", 200, wpie_reply_not_json, 0, 0 },
        { "fractional code", R"({"status":{"code":20000.5}})", 200, wpie_reply_not_json, 0, 0 },
        { "expired token", api(40107), 200, wpie_invalid_access_token, 0, 0 },
        { "session gone", api(40201), 200, wpie_error_need_relogin, 0, 0 },
        { "access denied", api(40300), 200, wpie_error_access_denied, 0, 0 },
        { "federation 40302", api(40302), 200, wpie_federation_not_allowed, 0, 0 },
        { "federation 40303", api(40303), 200, wpie_federation_sender_not_allowed, 0, 0 },
        { "federation 40304", api(40304), 200, wpie_federation_receiver_not_allowed, 0, 0 },
        { "not found", api(40401), 200, wpie_error_not_found, 0, 0 },
        { "too fast 40501", api(40501), 200, wpie_error_too_fast_sending, 0, 0 },
        { "too fast 40504", api(40504), 200, wpie_error_too_fast_sending, 0, 0 },
        { "bad request with results", api(40000, "{}"), 200, wpie_error_request_invalid, 0, 0 },
        { "other 4xxxx", api(40599), 200, wpie_error_request_invalid, 0, 0 },
        { "last 4xxxx", api(49999), 200, wpie_error_request_invalid, 0, 0 },
        { "internal", api(50000), 200, wpie_error_internal_server, 0, 0 },
        { "federation 50001", api(50001), 200, wpie_federation_internal_error, 0, 0 },
        { "federation 50301", api(50301), 200, wpie_federation_unavailable, 0, 0 },
        { "federation 50302", api(50302), 200, wpie_federation_timeout, 0, 0 },
        { "unknown status", api(60000), 200, wpie_error_message_unknown, 0, 0 },
        { "classic envelope", R"({"response":{"statusCode":200,"data":{}}})", 200, wpie_reply_not_json, 0, 0 },
        { "HTTP 401", "", 401, wpie_http_error, 0, 0 },
        { "HTTP 404", api(20000, "{}"), 404, wpie_http_error, 0, 0 },
        { "HTTP 503", "", 503, wpie_server_error, 0, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        answer(c.body, c.http_status);
        auto probe = std::make_shared<api_probe>(wim_testing::session_params());
        EXPECT_EQ(probe->execute(), c.expected);
        EXPECT_EQ(probe->results_read, c.results_read);
        EXPECT_EQ(probe->empty_results, c.empty_results);
        EXPECT_EQ(probe->get_http_code(), c.http_status);
    }

    answer(api(20000, "{}"));
    auto probe = std::make_shared<api_probe>(wim_testing::session_params());
    ASSERT_EQ(probe->execute(), 0);
    EXPECT_EQ(probe->get_status_code(), 20000);
    EXPECT_EQ(probe->get_status_text(), QStringLiteral("why"));

    // An accepted status reads its results like a success.
    answer(api(20002, R"({"count":1})"));
    auto accepted = std::make_shared<api_probe>(wim_testing::session_params());
    accepted->accept_status = 20002;
    EXPECT_EQ(accepted->execute(), 0);
    EXPECT_EQ(accepted->results_read, 1);
}

TEST_F(wim_fortel_test, authentication_service_requests)
{
    const auto params = wim_testing::session_params();
    answer(R"({"access_token":"a","expires_in":5})");
    plexa_probe bare(params, plexa::post);
    ASSERT_EQ(bare.execute(), 0);
    EXPECT_EQ(bare.seen, R"({"access_token":"a","expires_in":5})");
    EXPECT_EQ(bare.get_min_api_version(), 1);
    auto sent = last();
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.path(), "/api/v151/idm/auth/token");
    EXPECT_EQ(sent.header("content-type"), "application/json;charset=utf-8");
    EXPECT_EQ(wim_testing::body_of(sent), R"({"grant":"x"})");

    answer(api(20000));
    plexa_probe success_without_results(params, plexa::get);
    ASSERT_EQ(success_without_results.execute(), 0);
    EXPECT_EQ(success_without_results.seen, R"({"status":{"code":20000,"reason":"why"}})");
    sent = last();
    EXPECT_EQ(sent.method, "GET");
    EXPECT_FALSE(sent.has_header("content-type"));

    answer(api(20000, R"({"t":1})"));
    plexa_probe removal(params, plexa::del);
    ASSERT_EQ(removal.execute(), 0);
    EXPECT_EQ(removal.seen, R"({"t":1})");
    EXPECT_EQ(last().method, "DELETE");

    struct
    {
        const char* name;
        std::string body;
        int http_status;
        int32_t expected;
    } cases[] = {
        { "status not object", R"({"status":1})", 200, wpie_reply_not_json },
        { "no code", R"({"status":{}})", 200, wpie_reply_not_json },
        { "negative code", R"({"status":{"code":-5}})", 200, wpie_reply_not_json },
        { "bad request", api(40000), 200, wpie_error_request_invalid },
        { "internal", api(50000), 200, wpie_error_internal_server },
        { "other", api(40400), 200, wpie_error_message_unknown },
        { "expired", api(40107), 200, wpie_invalid_access_token },
        { "empty", "", 200, wpie_http_empty_response },
        { "not json", "x", 200, wpie_reply_not_json },
        { "refresh token refused", "", 401, wpie_invalid_refresh_token },
        { "HTTP 404", "", 404, wpie_http_error },
        { "HTTP 500", "", 500, wpie_server_error },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        answer(c.body, c.http_status);
        EXPECT_EQ(plexa_probe(params, plexa::post).execute(), c.expected);
    }

    answer("");
    EXPECT_EQ(plexa_probe(params, plexa::get, true).execute(), 0);

    const size_t before = server_->request_count();
    EXPECT_EQ(plexa_probe(params, 7).execute(), wpie_network_error);
    EXPECT_EQ(server_->request_count(), before);

    answer(R"({"throw":1})");
    plexa_probe throwing(params, plexa::post);
    EXPECT_EQ(throwing.execute(), 0);
    EXPECT_TRUE(logs_.contains(QStringLiteral("/api/v151/idm/auth/token: parse response error - token reader failed")));
}

TEST_F(wim_fortel_test, mention_suggestions_reply)
{
    answer(api(20000, R"({"writers":["a@t","b@t",5],"persons":[{"sn":"a@t","friendly":"A","nick":"an"}]})"));
    get_mentions_suggests request(wim_testing::session_params(), QStringLiteral("chat@t"), QString());
    ASSERT_EQ(request.execute(), 0);
    const std::vector<mention_suggest> expected = { { "a@t", QStringLiteral("A"), QStringLiteral("an") },
                                                    { "b@t", QStringLiteral("b@t"), QString() } };
    EXPECT_EQ(request.get_suggestions(), expected);
    EXPECT_EQ(wim_testing::body_of(last()).substr(0, 25), R"({"params":{"sn":"chat@t"})");
    EXPECT_EQ(last().path(), "/api/v151/zendi/getRecentWriters");

    get_mentions_suggests keyword(wim_testing::session_params(), QStringLiteral("chat@t"), QStringLiteral("an"));
    ASSERT_EQ(keyword.execute(), 0);
    EXPECT_EQ(wim_testing::body_of(last()).substr(0, 40), R"({"params":{"sn":"chat@t","keyword":"an"})");

    answer(api(20000, R"({"writers":"a@t"})"));
    EXPECT_EQ(get_mentions_suggests(wim_testing::session_params(), QStringLiteral("chat@t"), QString()).execute(), wpie_reply_not_json);
    answer(api(20000));
    EXPECT_EQ(get_mentions_suggests(wim_testing::session_params(), QStringLiteral("chat@t"), QString()).execute(), 0);
}

TEST(wim_fortel_parts, member_sort_and_api_version_in_the_address)
{
    rapidjson::Document doc;
    doc.Parse(R"({"reqId":"1","params":{"b":1,"a":{"z":1,"y":2},"list":[{"d":1,"c":2},[{"f":1,"e":2}]]},"aimsid":"s","ab":0,"a":0})");
    sort_json_members(doc, doc.GetAllocator());
    EXPECT_EQ(core::tools::make_json_text(doc),
              R"({"a":0,"ab":0,"aimsid":"s","params":{"a":{"y":2,"z":1},"b":1,"list":[{"c":2,"d":1},[{"f":1,"e":2}]]},"reqId":"1"})");

    transport_testing::configuration_scope scope;
    const QString address = QStringLiteral("https://h/api/v151/zendi/x");
    EXPECT_EQ(url_with_api_version(address, 108), address);
    transport_testing::set_product_overrides({ {}, { { config::values::api_version, int64_t(100) } } });
    EXPECT_EQ(url_with_api_version(QStringLiteral("https://h/api/v100/zendi/x"), 108), QStringLiteral("https://h/api/v108/zendi/x"));
    EXPECT_EQ(url_with_api_version(QStringLiteral("https://h/api/zendi/x"), 108), QStringLiteral("https://h/api/zendi/x"));
}

namespace
{
    class wim_fortel_service_test : public wim_testing::service_fixture
    {
    };
}

TEST_F(wim_fortel_service_test, mention_suggestions_from_the_service)
{
    const auto alice = wim_testing::sign_in(QStringLiteral("alice"), QStringLiteral("alice-demo"));
    get_mentions_suggests all(alice.params, QStringLiteral("tessary-team@chat.sendrik"), QString());
    ASSERT_EQ(all.execute(), 0);
    const std::vector<mention_suggest> expected = {
        { "bob@tessary.test", QStringLiteral("Bob Brenner"), QStringLiteral("bob") },
        { "alice@tessary.test", QStringLiteral("Alice Archer"), QStringLiteral("alice") },
    };
    EXPECT_EQ(all.get_suggestions(), expected);
    EXPECT_EQ(all.get_persons()->size(), 2u);

    get_mentions_suggests filtered(alice.params, QStringLiteral("tessary-team@chat.sendrik"), QStringLiteral("ARCH"));
    ASSERT_EQ(filtered.execute(), 0);
    ASSERT_EQ(filtered.get_suggestions().size(), 1u);
    EXPECT_EQ(filtered.get_suggestions().front().aimid, "alice@tessary.test");

    get_mentions_suggests stranger(alice.params, QStringLiteral("nowhere@chat.sendrik"), QString());
    EXPECT_EQ(stranger.execute(), wpie_error_request_invalid);
    EXPECT_EQ(stranger.get_status_code(), 40400);

    auto ended = alice.params;
    ended.aimsid = QStringLiteral("001.0.0:alice@tessary.test");
    get_mentions_suggests gone(ended, QStringLiteral("tessary-team@chat.sendrik"), QString());
    EXPECT_EQ(gone.execute(), wpie_error_need_relogin);
    EXPECT_EQ(gone.get_status_text(), QStringLiteral("Session is not valid"));
}
