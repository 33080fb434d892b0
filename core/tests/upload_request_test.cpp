// The upload-session and range requests: against the local messenger service end to end, and
// against canned replies for the mapping of HTTP statuses and reply bodies to result codes and
// for the exact shape of what is sent.

#include <gtest/gtest.h>

#include <QUrlQuery>

#include "core/tests/transfer_test_support.h"
#include "core/wim/packets/get_gateway.h"
#include "core/wim/packets/send_file.h"
#include "testing/http/test_http_server.h"

using core::wim::get_gateway;
using core::wim::send_file;
using core::wim::upload_range_params;
using test_support::http_request;
using test_support::http_response;
using test_support::test_http_server;

namespace
{
    class upload_request_test : public transfer_testing::service_fixture
    {
    };

    upload_range_params range_of(const QByteArray& data, int64_t offset, int64_t size, const QString& name)
    {
        upload_range_params r;
        r.offset = offset;
        r.size = size;
        r.full_size = data.size();
        r.upload_session_id = 1700000000;
        r.file_name = name;
        r.data = data.constData() + offset;
        return r;
    }

    test_http_server::options tls()
    {
        const auto& env = wim_testing::environment();
        return { true, env.server_cert.cert_file, env.server_cert.key_file, false };
    }

    QUrlQuery query_of(const http_request& r)
    {
        const auto at = r.target.find('?');
        return QUrlQuery(QString::fromStdString(at == std::string::npos ? std::string() : r.target.substr(at + 1)));
    }
}

TEST_F(upload_request_test, session_and_ranges_store_the_file_at_the_service)
{
    const QByteArray data = transfer_testing::pattern(2500000);
    get_gateway gateway(params_, QStringLiteral("report one.pdf"), data.size(), transfer_testing::alice);
    ASSERT_EQ(gateway.execute(), 0);
    EXPECT_EQ(gateway.get_status_code(), 200);
    EXPECT_EQ(gateway.get_host(), QStringLiteral("127.0.0.1:%1").arg(service_->port()));
    EXPECT_TRUE(gateway.get_url().startsWith("/files/upload/"));

    QString file_id;
    for (int64_t offset = 0; offset < data.size(); offset += 1048576)
    {
        const auto range = range_of(data, offset, std::min<int64_t>(1048576, data.size() - offset), "report one.pdf");
        send_file packet(params_, range, gateway.get_host(), gateway.get_url());
        ASSERT_EQ(packet.execute(), 0);
        const bool last = offset + range.size == data.size();
        EXPECT_EQ(packet.get_status_code(), last ? 200 : 206);
        EXPECT_EQ(packet.get_file_id().isEmpty(), !last);
        file_id = packet.get_file_id();
        if (last)
        {
            EXPECT_EQ(packet.get_static_url(), "https://files.tessary.example/get/" + file_id);
        }
    }
    const auto stored = service_->file(file_id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->name, "report one.pdf");
    EXPECT_TRUE(stored->data == data);
    // The session id never reaches a log in clear.
    const QString secret = params_.aimsid.section('.', 2).section(':', 0, 0);
    EXPECT_FALSE(logs_.lines().join('\n').contains(secret));
}

TEST_F(upload_request_test, replies_map_to_result_codes)
{
    struct row
    {
        const char* name;
        int http;
        std::string body;
        int32_t gateway_result;
        int32_t range_result;
        int32_t status_code;
    };
    const std::vector<row> rows = {
        { "granted", 200, R"({"status":{"code":200},"result":{"host":"h","url":"/u","static_url":"s","fileid":"f"}})", 0, 0, 200 },
        { "refused in json", 200, R"({"status":{"code":413}})", 0, 0, 413 },
        { "http 413", 413, "{}", 35, 400, -1 },
        { "http 404", 404, "{}", 400, 400, -1 },
        { "http 400", 400, "{}", 3, 400, -1 },
        { "http 206", 206, R"({"status":{"code":206}})", 3, 0, 206 },
        { "http 201", 201, R"({"status":{"code":201}})", 3, 0, 201 },
        { "http 503", 503, "{}", 39, 3, -1 },
        { "http 302 loop", 600, "{}", 3, 3, -1 },
        { "no result", 200, R"({"status":{"code":200}})", 5, 5, 200 },
        { "half a result", 200, R"({"status":{"code":200},"result":{"host":"h","static_url":"s"}})", 5, 5, 200 },
        { "code as text", 200, R"({"status":{"code":"200"}})", 5, 5, -1 },
        { "negative code", 200, R"({"status":{"code":-1}})", 5, 5, -1 },
        { "status not an object", 200, R"({"status":5})", 5, 5, -1 },
        { "empty", 200, "", 4, 4, -1 },
        { "not json", 200, "<html>", 15, 15, -1 },
        { "expired token", 200, R"({"status":{"code":40107}})", 1002, 1002, 40107 },
    };
    test_http_server server(tls(), [&](const http_request& r) {
        // The case travels in the range's path, or in the session request's "language".
        const std::string name = r.path().rfind("/upload/", 0) == 0
                                     ? QUrl::fromPercentEncoding(QByteArray::fromStdString(r.path().substr(8))).toStdString()
                                     : query_of(r).queryItemValue("language", QUrl::FullyDecoded).toStdString();
        for (const auto& row : rows)
            if (name == row.name)
                return http_response::text(row.http, row.body, "application/json");
        return http_response::text(500, "unknown case");
    });
    server.start();
    wim_testing::set_service_host("localhost:" + std::to_string(server.port()));
    const QByteArray data = transfer_testing::pattern(10);

    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.name);
        get_gateway gateway(params_, "f.bin", data.size(), {}, std::nullopt, std::nullopt, QString::fromLatin1(r.name));
        const int32_t gateway_result = gateway.execute();
        EXPECT_EQ(gateway_result, r.gateway_result);
        if (r.http == 200 && r.gateway_result == 0)
        {
            EXPECT_EQ(gateway.get_status_code(), r.status_code);
        }
        EXPECT_EQ(gateway.get_host(), r.status_code == 200 && r.gateway_result == 0 ? "h" : "");

        const auto range = range_of(data, 0, data.size(), "f.bin");
        send_file packet(params_, range, QStringLiteral("localhost:%1").arg(server.port()),
                         "/upload/" + QString::fromLatin1(QUrl::toPercentEncoding(r.name)));
        EXPECT_EQ(packet.execute(), r.range_result);
        if (r.range_result == 0)
        {
            EXPECT_EQ(packet.get_status_code(), r.status_code);
        }
        EXPECT_EQ(packet.get_file_id() == "f", r.status_code == 200 && r.range_result == 0);
    }
}

TEST_F(upload_request_test, what_is_sent)
{
    test_http_server server(tls(), [](const http_request&) { return http_response::text(200, R"({"status":{"code":206}})"); });
    server.start();
    wim_testing::set_service_host("localhost:" + std::to_string(server.port()));

    get_gateway voice(params_, "voice message.m4a", 2500000, "bob@tessary.test", 12, 5, QStringLiteral("en"));
    voice.execute();
    get_gateway file(params_, "a.txt", 3, "bob@tessary.test", std::nullopt, 2);
    file.execute();
    const QByteArray data = transfer_testing::pattern(2500000);
    const auto range = range_of(data, 1048576, 1048576, "voice message.m4a");
    send_file(params_, range, QStringLiteral("localhost:%1").arg(server.port()), "/up/load").execute();

    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 3u);
    const std::string& first = seen[0].target;
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_EQ(first.rfind("/api/v151/files/init?aimsid=", 0), 0u) << first;
    QStringList keys;
    for (const auto& [k, v] : query_of(seen[0]).queryItems())
        keys << k;
    EXPECT_EQ(keys.join(','), "aimsid,client,duration,f,filename,k,language,r,size,target,type");
    EXPECT_NE(first.find("&duration=12&"), std::string::npos);
    EXPECT_NE(first.find("&filename=voice%20message.m4a&"), std::string::npos);
    EXPECT_NE(first.find("&target=bob%40tessary.test&type=ptt"), std::string::npos);
    EXPECT_EQ(query_of(seen[1]).queryItemValue("type"), QString());
    EXPECT_EQ(query_of(seen[1]).queryItemValue("duration"), QString());

    const auto& r = seen[2];
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.path(), "/up/load");
    keys.clear();
    for (const auto& [k, v] : query_of(r).queryItems())
        keys << k;
    EXPECT_EQ(keys.join(','), "aimsid,f,k,r");
    EXPECT_EQ(r.header("session-id"), "1700000000");
    EXPECT_EQ(r.header("content-disposition"), "attachment; filename=\"voice message.m4a\"");
    EXPECT_EQ(r.header("content-type"), "application/octet-stream");
    EXPECT_EQ(r.header("content-range"), "bytes 1048576-2097151/2500000");
    EXPECT_TRUE(r.body == data.mid(1048576, 1048576).toStdString());
    // The file's bytes never reach the log.
    EXPECT_FALSE(logs_.lines().join('\n').contains(QString::fromLatin1(data.mid(1048576, 16).toHex())));
}

TEST_F(upload_request_test, no_target_below_api_version_143)
{
    test_http_server server(tls(), [](const http_request&) { return http_response::text(200, R"({"status":{"code":413}})"); });
    server.start();
    wim_testing::set_service_host("localhost:" + std::to_string(server.port()));
    transport_testing::set_product_overrides({ {}, { { config::values::api_version, int64_t(142) } } });
    get_gateway gateway(params_, "a.txt", 3, "bob@tessary.test");
    EXPECT_EQ(gateway.execute(), 0);
    EXPECT_EQ(gateway.get_status_code(), 413);
    transport_testing::clear_product_overrides();
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].target.find("target="), std::string::npos);
    EXPECT_EQ(server.requests()[0].target.rfind("/api/v142/files/init?", 0), 0u);
}
