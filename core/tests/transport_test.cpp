// The HTTP transport end to end, against servers on 127.0.0.1 with certificates made at test
// time: methods, bodies and encodings, both engines, TLS trust, proxies, time-outs and failures.

#include "common/app_config/app_config.h"
#include "core/configuration/kappel_helpers.h"
#include "core/core_dispatcher.h"
#include "core/hosts/external_url_config.h"
#include "core/http/curl_easy_handler.h"
#include "core/http/curl_handler.h"
#include "core/http/curl_multi_handler.h"
#include "core/http/http_request.h"
#include "core/masking/log_replace_functor.h"
#include "core/tests/configuration_support.h"
#include "core/tests/test_support.h"
#include "core/tools/compression.h"
#include "core/tools/storage_key.h"
#include "libkappel/src/kappel.h"
#include "core/zstd/zstd_helper.h"
#include "testing/http/test_http_server.h"
#include "testing/tls/test_ca.h"

#include <gtest/gtest.h>
#include <zlib.h>
#include <zstd.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QLoggingCategory>
#include <QtCore/QStandardPaths>

#include <future>

using core::curl_easy::completion_code;
using namespace std::chrono_literals;
using test_support::http_request;
using test_support::http_response;
using test_support::test_http_server;

namespace
{
    // Certificates and options shared by every test of the program.
    struct environment
    {
        environment()
        {
            folder = test_support::make_temp_folder("transport");
            GetAppConfig().init(QString::fromStdString(folder));
            // The GOST proxy program runs only in the tests of the encryption mode.
            GetAppConfig().setValue(QStringLiteral("network/ulogostproxy_enabled"), false);
            test_support::trust_only(ca.write_root(folder));
            server_cert = ca.issue_server();
            test_support::write_files(server_cert, folder, "server");
            auto untrusted = stranger.issue_server();
            test_support::write_files(untrusted, folder, "untrusted");
            untrusted_cert = untrusted;
        }

        std::string folder;
        test_support::test_ca ca;
        test_support::test_ca stranger{"Stranger CA"};
        test_support::issued_certificate server_cert;
        test_support::issued_certificate untrusted_cert;
    };

    environment& env()
    {
        static environment e;
        return e;
    }

    std::string text_of(const std::shared_ptr<core::tools::stream>& s)
    {
        return s->available() > 0 ? std::string(s->read_available(), size_t(s->available())) : std::string();
    }

    std::string gzip(const std::string& text)
    {
        core::tools::binary_stream out;
        core::tools::compress_gzip(text.data(), int64_t(text.size()), out, 9);
        return std::string(out.read_available(), size_t(out.available()));
    }

    std::string gunzip(const std::string& data)
    {
        core::tools::binary_stream out;
        if (!core::tools::decompress_gzip(data.data(), int64_t(data.size()), out))
            return "<not gzip>";
        return std::string(out.read_available() ? out.read_available() : "", size_t(out.available()));
    }

    std::string builtin_dict(const char* which)
    {
        QFile f(QStringLiteral(TESSARY_SOURCE_DIR "/core/zstd/dictionaries/im-zstd-dict-desktop-%1-210720.zdict").arg(QLatin1String(which)));
        f.open(QIODevice::ReadOnly);
        return f.readAll().toStdString();
    }

    std::string zstd_with_dict(const std::string& text, const std::string& dict, bool compress)
    {
        std::string out(compress ? ZSTD_compressBound(text.size()) : 1 << 20, '\0');
        size_t n = 0;
        if (compress) {
            ZSTD_CCtx* c = ZSTD_createCCtx();
            n = ZSTD_compress_usingDict(c, out.data(), out.size(), text.data(), text.size(), dict.data(), dict.size(), 3);
            ZSTD_freeCCtx(c);
        } else {
            ZSTD_DCtx* d = ZSTD_createDCtx();
            n = ZSTD_decompress_usingDict(d, out.data(), out.size(), text.data(), text.size(), dict.data(), dict.size());
            ZSTD_freeDCtx(d);
        }
        if (ZSTD_isError(n))
            return "<zstd error>";
        out.resize(n);
        return out;
    }

    const std::string json_body = R"({"status":{"code":20000,"reason":"Ok"},"results":{"messages":[{"msgId":1,"text":"hello world meeting today report draft"}]}})";

    http_response echo(const http_request& r)
    {
        auto out = http_response::text(200, r.method + " " + r.target + " " + r.body, "application/json");
        out.headers.emplace_back("x-seen-version", std::to_string(r.version));
        return out;
    }

    // A linked core (its dispatcher holds the proxy settings, dictionaries and transport).
    class transport_test : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            env();
            core::get_core_instance(&instance_);
            connector_ = instance_->get_core_connector();
            connector_->link(&gui_, common::core_gui_settings{});
            ASSERT_TRUE(gui_.wait_for("core/logins"));
            // The service's main host is a name that no test server answers to: requests go
            // to the easy engine unless a test installs a server as the main host.
            set_main_host("api.service.invalid");
        }

        void TearDown() override
        {
            connector_->unlink();
            connector_->release();
            instance_->release();
            config::hosts::external_url_config::instance().clear();
        }

        static void set_main_host(const std::string& host)
        {
            auto record = std::make_shared<config::hosts::external_url_config::config_p>();
            record->hosts = {{0, QString::fromStdString(host)}};
            config::hosts::external_url_config::instance().install(record);
        }

        static test_http_server::options tls(bool http2 = true)
        {
            return {true, env().server_cert.cert_file, env().server_cert.key_file, http2};
        }

        static std::unique_ptr<core::http_request_simple> request(const std::string& url, int32_t priority = 45)
        {
            auto r = std::make_unique<core::http_request_simple>(QStringLiteral("tessary-test"), priority);
            r->set_url(QString::fromStdString(url));
            return r;
        }

        core::testing::log_capture logs_;
        transport_testing::configuration_scope configuration_;
        core::icore_interface* instance_ = nullptr;
        core::iconnector* connector_ = nullptr;
        core::testing::recording_connector gui_;
    };
}

TEST_F(transport_test, methods_bodies_and_header_lines_over_http1_tls)
{
    test_http_server server(tls(false), echo);
    server.start();

    auto get = request(server.base_url() + "/get?x=1");
    get->set_custom_header(QStringLiteral("X-Custom: yes"));
    get->set_request_id(QStringLiteral("req-1"));
    get->set_keep_alive();
    get->set_keep_alive();
    get->set_range(0, 99);
    ASSERT_EQ(get->get(), core::curl_easy::success);
    EXPECT_EQ(get->get_response_code(), 200u);
    EXPECT_EQ(text_of(get->get_response()), "GET /get?x=1 ");
    EXPECT_EQ(get->get_content_type(), core::content_json);
    EXPECT_EQ(core::tools::get_header_value(get->get_header(), "x-seen-version"), "1");

    auto post = request(server.base_url() + "/post");
    post->set_post_parameter(QStringLiteral("b"), QString());
    post->set_post_parameter(QStringLiteral("a"), QStringLiteral("1"));
    ASSERT_EQ(post->post(), core::curl_easy::success);
    EXPECT_EQ(text_of(post->get_response()), "POST /post a=1&b=");

    auto del = request(server.base_url() + "/item/7");
    ASSERT_EQ(del->delete_request(), core::curl_easy::success);
    EXPECT_EQ(text_of(del->get_response()), "DELETE /item/7 ");

    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].header("user-agent"), "tessary-test");
    EXPECT_EQ(seen[0].header("x-custom"), "yes");
    EXPECT_EQ(seen[0].header("x-request-id"), "req-1");
    EXPECT_EQ(seen[0].header("range"), "bytes=0-99");
    EXPECT_EQ(seen[0].header("connection"), "keep-alive");
    EXPECT_EQ(seen[0].header("accept-encoding"), "gzip");
    EXPECT_FALSE(seen[1].has_header("x-request-id")); // an empty id sends no line
    EXPECT_EQ(seen[1].header("content-type"), "application/x-www-form-urlencoded");
}

TEST_F(transport_test, multipart_forms_and_large_answers)
{
    std::string big = "[";
    while (big.size() < 12 * 1024 * 1024)
        big += json_body + ",";
    big += "{}]";
    test_http_server server(tls(false), [&big](const http_request& r) {
        if (r.path() == "/big")
            return http_response::text(200, big, "application/json");
        return echo(r);
    });
    server.start();

    const QString file = QString::fromStdString(env().folder) + "/attachment.bin";
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("file bytes");
    }
    auto form = request(server.base_url() + "/form");
    form->set_post_form(true);
    form->set_post_form_parameter(QStringLiteral("field"), QStringLiteral("value"));
    form->set_post_form_parameter(QStringLiteral("empty"), QString());
    form->add_post_form_file(QStringLiteral("upload"), file);
    form->add_post_form_file(QStringLiteral("missing"), file + ".none");
    core::tools::binary_stream buffer;
    buffer.write(std::string("buffer bytes"));
    form->add_post_form_buffer(QStringLiteral("buf"), std::move(buffer));
    EXPECT_EQ(buffer.available(), 0); // the caller's stream is emptied
    ASSERT_EQ(form->post(), core::curl_easy::success);
    const auto sent = server.requests().back();
    EXPECT_NE(sent.header("content-type").find("multipart/form-data"), std::string::npos);
    EXPECT_NE(sent.body.find("name=\"field\"\r\n\r\nvalue"), std::string::npos);
    EXPECT_EQ(sent.body.find("name=\"empty\""), std::string::npos); // an empty field is left out
    EXPECT_EQ(sent.body.find("name=\"missing\""), std::string::npos);
    EXPECT_NE(sent.body.find("name=\"upload\"; filename=\"attachment.bin\""), std::string::npos);
    EXPECT_NE(sent.body.find("file bytes"), std::string::npos);
    EXPECT_NE(sent.body.find("name=\"buf\"; filename=\"buf\""), std::string::npos);

    // 12 MiB of JSON: the body is whole, the log stops at its limit with one note.
    auto large = request(server.base_url() + "/big");
    ASSERT_EQ(large->get(), core::curl_easy::success);
    EXPECT_EQ(text_of(large->get_response()), big);
    ASSERT_TRUE(logs_.wait_for("max log data size has been reached"));
    EXPECT_EQ(logs_.count("*** max log data size has been reached; truncated; ***"), 1);
    EXPECT_TRUE(logs_.contains("curl_easy_perform result is 0 (No error)"));
}

TEST_F(transport_test, remote_configuration_is_fetched_cached_and_read)
{
    const std::string answer = R"({"config_v":3,"cond_s":"c","config":{"max_get_url_length":100,"feature":true}})";
    test_http_server server(tls(false), [&answer](const http_request& r) {
        if (r.path() != "/kappel")
            return http_response::text(404, "");
        http_response out = http_response::text(200, gzip(answer), "application/json");
        out.headers.emplace_back("content-encoding", "gzip");
        return out;
    });
    server.start();
    core::tools::set_master_key("transport test master key");
    const std::wstring cache = QString::fromStdString(env().folder + "/kappel.stg").toStdWString();

    kappellib::kappel_config config(server.base_url() + "/kappel", "key", 2);
    config.set_send_helper(&core::kappel_send_helper);
    config.set_save_helper(&core::kappel_save_helper);
    config.set_load_helper(&core::kappel_load_helper);
    kappellib::init(config, cache);
    std::promise<int> done;
    kappellib::update_data([&done](int code) { done.set_value(code); });
    auto f = done.get_future();
    ASSERT_EQ(f.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(f.get(), kappellib::success);
    EXPECT_TRUE(kappellib::get_bool("feature", false));
    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].target, "/kappel?kelvo_id=key&app_env=Release");
    EXPECT_EQ(seen[0].header("accept-encoding"), "gzip");

    // The cache holds the answer, encrypted, and the next start reads it back.
    EXPECT_EQ(core::kappel_load_helper(cache), answer);
    QFile raw(QString::fromStdWString(cache));
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    EXPECT_FALSE(raw.readAll().contains("max_get_url_length"));
    kappellib::reset(false);
    EXPECT_FALSE(kappellib::get_bool("feature", false));
    kappellib::init(config, cache);
    EXPECT_TRUE(kappellib::get_bool("feature", false));

    // The remote limit of GET URLs applies at once.
    auto too_long = request(server.base_url() + "/" + std::string(120, 'a'));
    EXPECT_EQ(too_long->get(), core::curl_easy::failed);
    EXPECT_EQ(too_long->get_response_code(), 414u);
}

TEST_F(transport_test, untrusted_certificate_is_refused)
{
    test_http_server stranger({true, env().untrusted_cert.cert_file, env().untrusted_cert.key_file, false}, echo);
    stranger.start();
    auto r = request(stranger.base_url() + "/");
    EXPECT_EQ(r->get(), core::curl_easy::failed);
    EXPECT_EQ(stranger.request_count(), 0u);
    EXPECT_TRUE(logs_.contains("unable to get issuer cert locally") || logs_.contains("self signed cert in chain"));

    // The same request to a server of the trusted authority goes through.
    test_http_server trusted(tls(false), echo);
    trusted.start();
    EXPECT_EQ(request(trusted.base_url() + "/")->get(), core::curl_easy::success);
}

TEST_F(transport_test, main_service_requests_share_one_http2_connection)
{
    test_http_server server(tls(true), echo);
    server.start();
    set_main_host("localhost:" + std::to_string(server.port()));

    constexpr int count = 40;
    std::vector<std::unique_ptr<core::http_request_simple>> requests;
    std::vector<std::promise<completion_code>> done(count);
    for (int i = 0; i < count; ++i) {
        requests.push_back(request(server.base_url() + "/m/" + std::to_string(i), i % 2 ? 1 : 45));
        requests.back()->get_async([&done, i](completion_code code) { done[size_t(i)].set_value(code); });
    }
    for (int i = 0; i < count; ++i) {
        auto f = done[size_t(i)].get_future();
        ASSERT_EQ(f.wait_for(20s), std::future_status::ready);
        EXPECT_EQ(f.get(), core::curl_easy::success);
        EXPECT_EQ(text_of(requests[size_t(i)]->get_response()), "GET /m/" + std::to_string(i) + " ");
        EXPECT_EQ(core::tools::get_header_value(requests[size_t(i)]->get_header(), "x-seen-version"), "2");
    }
    EXPECT_EQ(server.connection_count(), 1u);
}

TEST_F(transport_test, response_encodings)
{
    std::string big;
    for (int i = 0; i < 200; ++i)
        big += json_body;
    const std::string dict_name = "im-zstd-dict-desktop-response-210720.zdict";
    test_http_server server(tls(false), [&](const http_request& r) {
        http_response out = http_response::text(200, big, "application/json");
        if (r.path() == "/gzip") {
            out.body = gzip(big);
            out.headers.emplace_back("content-encoding", "gzip");
        } else if (r.path() == "/zstd") {
            out.body = zstd_with_dict(big, builtin_dict("response"), true);
            out.headers.emplace_back("content-encoding", "zstd");
            if (r.target.find("named") != std::string::npos)
                out.headers.emplace_back("IM-ZSTD-Response-Dict", dict_name);
        } else if (r.path() == "/br") {
            out.body = "not really brotli";
            out.headers.emplace_back("content-encoding", "br");
        }
        return out;
    });
    server.start();

    // gzip: asked for and decoded by the transfer library.
    auto plain = request(server.base_url() + "/gzip");
    ASSERT_EQ(plain->get(), core::curl_easy::success);
    EXPECT_EQ(text_of(plain->get_response()), big);

    // With the response dictionaries switched on the core asks for zstd and decodes it, with
    // the dictionary the answer names or else the newest local one.
    transport_testing::set_product_overrides({{{config::features::zstd_response_enabled, true}}, {}});
    for (const char* target : {"/zstd?named", "/zstd"}) {
        SCOPED_TRACE(target);
        auto r = request(server.base_url() + target);
        ASSERT_EQ(r->get(), core::curl_easy::success);
        EXPECT_EQ(text_of(r->get_response()), big);
    }
    const auto seen = server.requests();
    EXPECT_EQ(seen.back().header("accept-encoding"), "zstd, gzip");
    EXPECT_EQ(seen.back().header("im-zstd-response-dict"), dict_name);

    // An encoding the core cannot decode leaves the body as received.
    auto br = request(server.base_url() + "/br");
    ASSERT_EQ(br->get(), core::curl_easy::success);
    EXPECT_EQ(text_of(br->get_response()), "not really brotli");
    EXPECT_TRUE(logs_.wait_for("*** failed to decompress response"));
}

// An answer is capped after decoding, whoever decodes it: over the cap the transfer ends with
// the transport's error instead of growing the body without end.
TEST_F(transport_test, decoded_answers_are_capped)
{
    const std::string bomb(size_t(core::tools::max_decompressed_size) + 1024 * 1024, ' ');
    const std::string gzip_bomb = gzip(bomb);
    const std::string zstd_bomb = zstd_with_dict(bomb, builtin_dict("response"), true);
    ASSERT_LT(gzip_bomb.size(), bomb.size() / 100);
    test_http_server server(tls(false), [&](const http_request& r) {
        http_response out = http_response::text(200, std::string(2000, 'p'), "application/json");
        if (r.path() == "/gzip") {
            out.body = gzip_bomb;
            out.headers.emplace_back("content-encoding", "gzip");
        } else if (r.path() == "/zstd") {
            out.body = zstd_bomb;
            out.headers.emplace_back("content-encoding", "zstd");
        }
        return out;
    });
    server.start();

    // gzip decoded by the transfer library.
    auto by_library = request(server.base_url() + "/gzip");
    EXPECT_EQ(by_library->get(), core::curl_easy::failed);
    EXPECT_LE(by_library->get_response()->available(), core::tools::max_decompressed_size);

    // zstd decoded by the core.
    transport_testing::set_product_overrides({{{config::features::zstd_response_enabled, true}}, {}});
    auto by_core = request(server.base_url() + "/zstd");
    EXPECT_EQ(by_core->get(), core::curl_easy::failed);
    EXPECT_TRUE(logs_.wait_for("Maximum file size exceeded"));

    // A cap of the request's own, on a plain answer of 2000 bytes, synchronous and not.
    for (const int64_t cap : {int64_t(1999), int64_t(2000)}) {
        SCOPED_TRACE(cap);
        auto r = request(server.base_url() + "/plain");
        r->set_max_response_size(cap);
        EXPECT_EQ(r->get(), cap < 2000 ? core::curl_easy::failed : core::curl_easy::success);
        auto a = request(server.base_url() + "/plain");
        a->set_max_response_size(cap);
        std::promise<completion_code> done;
        a->get_async([&done](completion_code code) { done.set_value(code); });
        EXPECT_EQ(done.get_future().get(), cap < 2000 ? core::curl_easy::failed : core::curl_easy::success);
    }
}

TEST_F(transport_test, request_bodies_are_compressed_when_it_helps)
{
    std::string big;
    for (int i = 0; i < 100; ++i)
        big += json_body;
    test_http_server server(tls(false), echo);
    server.start();

    auto gz = request(server.base_url() + "/gz");
    gz->set_post_data(QString::fromStdString(big));
    gz->set_compression(1);
    ASSERT_EQ(gz->post(), core::curl_easy::success);

    auto tiny = request(server.base_url() + "/tiny");
    tiny->set_post_data(QStringLiteral("0123456789"));
    tiny->set_compression(1);
    ASSERT_EQ(tiny->post(), core::curl_easy::success);

    // zstd with the request dictionary, once the switches allow it.
    transport_testing::set_product_overrides({{{config::features::zstd_request_enabled, true}}, {}});
    auto z = request(server.base_url() + "/zstd");
    z->set_compression_auto();
    z->set_post_data(QString::fromStdString(big));
    ASSERT_EQ(z->post(), core::curl_easy::success);

    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].header("content-encoding"), "gzip");
    EXPECT_EQ(gunzip(seen[0].body), big);
    EXPECT_FALSE(seen[1].has_header("content-encoding"));
    EXPECT_EQ(seen[1].body, "0123456789");
    EXPECT_TRUE(logs_.contains("*** compressed size >= original size; sent without compression"));
    EXPECT_EQ(seen[2].header("content-encoding"), "zstd");
    EXPECT_EQ(seen[2].header("im-zstd-request-dict"), "im-zstd-dict-desktop-request-210720.zdict");
    EXPECT_EQ(zstd_with_dict(seen[2].body, builtin_dict("request"), false), big);
}

TEST_F(transport_test, failures_time_outs_and_cancellation)
{
    test_http_server server(tls(false), [](const http_request& r) {
        http_response out = http_response::text(200, "late");
        if (r.path() == "/drop")
            out.drop = true;
        else if (r.path() == "/silent")
            out.withhold = true;
        return out;
    });
    server.start();

    EXPECT_EQ(request(server.base_url() + "/drop")->get(), core::curl_easy::failed);

    auto slow = request(server.base_url() + "/silent");
    slow->set_timeout(1000); // no byte for a second ends the transfer
    EXPECT_EQ(slow->get(), core::curl_easy::failed);

    std::atomic<bool> stop{false};
    auto stoppable = std::make_unique<core::http_request_simple>(QStringLiteral("t"), 45, [&stop] { return stop.load(); });
    stoppable->set_url(QString::fromStdString(server.base_url() + "/silent"));
    std::promise<completion_code> done;
    stoppable->get_async([&done](completion_code code) { done.set_value(code); });
    ASSERT_TRUE(core::testing::wait_until([&] { return server.request_count() == 3; }));
    stop = true;
    auto f = done.get_future();
    ASSERT_EQ(f.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(f.get(), core::curl_easy::cancelled);
    EXPECT_TRUE(logs_.wait_for("cancelled after"));

    auto nowhere = request("https://no-such-host.invalid/");
    EXPECT_EQ(nowhere->get(), core::curl_easy::resolve_failed);
}

TEST_F(transport_test, long_get_urls_are_refused_before_sending)
{
    test_http_server server(tls(false), echo);
    server.start();
    const std::string base = server.base_url() + "/";
    auto fits = request(base + std::string(3500 - base.size(), 'a'));
    EXPECT_EQ(fits->get(), core::curl_easy::success);
    auto too_long = request(base + std::string(3501 - base.size(), 'a'));
    EXPECT_EQ(too_long->get(), core::curl_easy::failed);
    EXPECT_EQ(too_long->get_response_code(), 414u);
    std::promise<completion_code> done;
    too_long->get_async([&done](completion_code code) { done.set_value(code); });
    EXPECT_EQ(done.get_future().get(), core::curl_easy::success);
    EXPECT_EQ(too_long->get_response_code(), 414u);
    auto post = request(base + std::string(3600, 'b'));
    EXPECT_EQ(post->post(), core::curl_easy::success);
    EXPECT_EQ(server.request_count(), 2u);
}

TEST_F(transport_test, logs_are_masked_and_hide_html)
{
    test_http_server server(tls(false), [](const http_request& r) {
        if (r.path() == "/html")
            return http_response::text(200, "<html>secret page</html>", "text/html");
        return http_response::text(200, R"({"token":"abcdef"})", "application/json");
    });
    server.start();
    auto html = request(server.base_url() + "/html");
    ASSERT_EQ(html->get(), core::curl_easy::success);
    EXPECT_TRUE(logs_.wait_for("content was hidden; "));
    EXPECT_FALSE(logs_.contains("secret page"));

    core::log_replace_functor masking;
    masking.add_json_marker("token");
    masking.add_marker("aimsid", core::aimsid_range_evaluator{});
    auto json = request(server.base_url() + "/json?aimsid=001.123.456789:12");
    json->set_replace_log_function(masking);
    ASSERT_EQ(json->get(), core::curl_easy::success);
    EXPECT_EQ(text_of(json->get_response()), R"({"token":"abcdef"})"); // the answer itself is untouched
    EXPECT_TRUE(logs_.wait_for(R"({"token":"*"})"));
    EXPECT_TRUE(logs_.contains("aimsid=001.123.****:12"));
    EXPECT_FALSE(logs_.contains("abcdef"));
}

// With the transfer library's own log switched on, the header lines that carry secrets (in
// the request and in the answer) reach the log masked, like the same values in a query.
TEST_F(transport_test, secret_header_lines_are_masked_in_the_verbose_log)
{
    QLoggingCategory::setFilterRules(QStringLiteral("curl.info=true"));
    test_http_server server(tls(false), [](const http_request&) {
        auto out = http_response::text(200, "{}", "application/json");
        out.headers.emplace_back("set-cookie", "session=answercookiesecret; Path=/");
        return out;
    });
    server.start();
    auto r = request(server.base_url() + "/headers");
    r->set_custom_header(QStringLiteral("X-Corvex-Aimsid: 001.1234567.sessionsecretpart:alice@tessary.test"));
    r->set_custom_header(QStringLiteral("Authorization: Bearer bearertokensecret"));
    r->set_custom_header(QStringLiteral("proxy-authorization: Basic proxybasicsecret"));
    r->set_custom_header(QStringLiteral("Cookie: sid=requestcookiesecret"));
    ASSERT_EQ(r->get(), core::curl_easy::success);
    ASSERT_EQ(server.requests().front().header("authorization"), "Bearer bearertokensecret"); // sent unchanged
    EXPECT_TRUE(logs_.wait_for(QStringLiteral("priority is")));
    QLoggingCategory::setFilterRules(QString());

    EXPECT_TRUE(logs_.contains(QStringLiteral("X-Corvex-Aimsid: 001.1234567.")));
    EXPECT_TRUE(logs_.contains(QStringLiteral(":alice@tessary.test")));
    for (const char* secret : {"sessionsecretpart", "bearertokensecret", "proxybasicsecret", "requestcookiesecret", "answercookiesecret"})
        EXPECT_FALSE(logs_.contains(QLatin1String(secret))) << secret;
}

// Redirects go to https only; a request that carries credentials follows one only within its
// own origin, so neither the session id nor a sign-in form reaches another server.
TEST_F(transport_test, redirects_stay_on_https_and_credentials_stay_with_their_origin)
{
    test_http_server plain({}, [](const http_request&) { return http_response::text(200, "plain", "application/json"); });
    plain.start();
    test_http_server other(tls(false), [](const http_request&) { return http_response::text(200, "other", "application/json"); });
    other.start();
    test_http_server origin(tls(false), [&](const http_request& r) {
        if (r.path() == "/final")
            return http_response::text(200, "final " + r.method + " " + r.body, "application/json");
        http_response out = http_response::text(std::stoi(r.path().substr(1, 3)), "", "text/plain");
        const std::string to = r.target.substr(r.target.find('?') + 1);
        out.headers.emplace_back("location", to == "plain" ? plain.base_url() + "/stolen" : to == "other" ? other.base_url() + "/stolen" : "/final");
        return out;
    });
    origin.start();

    enum class credentials { none, session_header, authorization, sign_in_form, token_in_body, session_in_packed_json };
    struct redirect_case
    {
        const char* target;
        credentials carried;
        completion_code expected;
        const char* answer; // the answer that ends a followed redirect
    };
    const redirect_case cases[] = {
        { "/302?plain", credentials::none, core::curl_easy::failed, nullptr },
        { "/302?plain", credentials::session_header, core::curl_easy::failed, nullptr },
        { "/307?plain", credentials::sign_in_form, core::curl_easy::failed, nullptr },
        { "/302?other", credentials::none, core::curl_easy::success, "other" },
        { "/302?other", credentials::session_header, core::curl_easy::failed, nullptr },
        { "/301?other", credentials::authorization, core::curl_easy::failed, nullptr },
        { "/307?other", credentials::sign_in_form, core::curl_easy::failed, nullptr },
        { "/308?other", credentials::token_in_body, core::curl_easy::failed, nullptr },
        { "/307?other", credentials::session_in_packed_json, core::curl_easy::failed, nullptr },
        { "/302?same", credentials::session_header, core::curl_easy::success, "final GET " },
        { "/307?same", credentials::sign_in_form, core::curl_easy::success, "final POST f=json&login=alice&pwd=alice-demo-password" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.target) + " with credentials " + std::to_string(int(c.carried)));
        auto r = request(origin.base_url() + c.target);
        switch (c.carried) {
        case credentials::none: break;
        case credentials::session_header: r->set_custom_header(QStringLiteral("X-Corvex-Aimsid: 001.1234567.sessionsecretpart:alice@tessary.test")); break;
        case credentials::authorization: r->set_custom_header(QStringLiteral("Authorization: Bearer bearertokensecret")); break;
        case credentials::sign_in_form:
            r->set_post_parameter(QStringLiteral("f"), QStringLiteral("json"));
            r->set_post_parameter(QStringLiteral("login"), QStringLiteral("alice"));
            r->set_post_parameter(QStringLiteral("pwd"), QStringLiteral("alice-demo-password"));
            break;
        case credentials::token_in_body: r->set_post_data(QStringLiteral("k=key&a=tokensecret&ts=1")); break;
        case credentials::session_in_packed_json: {
            std::string params = "[" + json_body;
            for (int i = 0; i < 20; ++i)
                params += "," + json_body;
            r->set_post_data(QString::fromStdString(R"({"aimsid":"001.1234567.sessionsecretpart:alice@tessary.test","params":)" + params + "]}"));
            r->set_compression(1); // the body goes out packed
            break;
        }
        }
        const bool post = c.carried >= credentials::sign_in_form;
        EXPECT_EQ(post ? r->post() : r->get(), c.expected);
        if (c.answer) {
            EXPECT_EQ(text_of(r->get_response()), c.answer);
        }
    }
    EXPECT_EQ(plain.request_count(), 0u);
    EXPECT_EQ(other.request_count(), 1u); // the redirect of the request without credentials
}

TEST_F(transport_test, requests_go_through_the_proxy_in_force)
{
    test_http_server server(tls(false), echo);
    server.start();
    test_support::test_connect_proxy proxy;
    proxy.start();

    // The local GOST proxy takes every request while it runs with host patterns.
    core::gost_proxy_status gost;
    gost.running = true;
    gost.port = proxy.port();
    gost.hosts = {QStringLiteral(".*")};
    core::g_core->set_gost_proxy_state(gost);
    auto via_gost = request(server.base_url() + "/gost");
    ASSERT_EQ(via_gost->get(), core::curl_easy::success);
    EXPECT_TRUE(logs_.wait_for("via ulogostproxy; "));
    auto skipping = request(server.base_url() + "/direct");
    skipping->set_skip_gost_proxy(true);
    ASSERT_EQ(skipping->get(), core::curl_easy::success);
    core::g_core->set_gost_proxy_state(core::gost_proxy_status());

    const auto heads = proxy.request_heads();
    ASSERT_EQ(heads.size(), 1u);
    EXPECT_EQ(heads[0].substr(0, heads[0].find("\r\n")), "CONNECT localhost:" + std::to_string(server.port()) + " HTTP/1.1");
    EXPECT_EQ(server.request_count(), 2u);
}

TEST_F(transport_test, multi_engine_queue_limit_and_resets)
{
    test_http_server server(tls(true), [](const http_request& r) {
        http_response out = http_response::text(200, "ok");
        out.withhold = r.path() == "/hold";
        return out;
    });
    server.start();
    set_main_host("localhost:" + std::to_string(server.port()));
    auto& multi = core::curl_handler::instance().multi_engine();

    // With no room, tasks above priority 2 wait in priority order; 1 and 2 enter at once.
    multi.set_parallel_transfer_limit(0);
    std::vector<std::unique_ptr<core::http_request_simple>> held;
    std::vector<std::shared_ptr<std::promise<completion_code>>> results;
    const auto send = [&](const std::string& path, int32_t priority, int64_t id = -1) {
        held.push_back(request(server.base_url() + path, priority));
        held.back()->set_id(id);
        auto p = std::make_shared<std::promise<completion_code>>();
        results.push_back(p);
        held.back()->get_async([p](completion_code code) { p->set_value(code); });
    };
    send("/ok", 150);
    send("/ok", 45, 1001);
    send("/ok", 45, 1002);
    send("/ok", 3);
    send("/hold", 1);
    ASSERT_TRUE(core::testing::wait_until([&] { return multi.pending_priorities().size() == 4 && multi.active_count() == 1; }));
    EXPECT_EQ(multi.pending_priorities(), (std::vector<int32_t>{3, 45, 45, 150}));
    multi.raise_task(1001); // behind the other task of its priority
    ASSERT_TRUE(core::testing::wait_until([&] { return server.request_count() == 1; }));

    // A network change ends what is in flight (as a failure when the network went down);
    // pending tasks stay.
    multi.on_network_changed(true);
    auto hold_result = results[4]->get_future();
    ASSERT_EQ(hold_result.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(hold_result.get(), core::curl_easy::failed);
    EXPECT_EQ(multi.pending_priorities().size(), 4u);

    // Room again: the waiting tasks run, in priority order.
    multi.set_parallel_transfer_limit(1);
    for (int i = 0; i < 4; ++i) {
        auto f = results[size_t(i)]->get_future();
        ASSERT_EQ(f.wait_for(10s), std::future_status::ready);
        EXPECT_EQ(f.get(), core::curl_easy::success);
    }
    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 5u);

    // A reset cancels pending and in-flight tasks; the next transfer uses a new connection.
    multi.set_parallel_transfer_limit(20);
    const size_t connections = server.connection_count();
    send("/hold", 45);
    ASSERT_TRUE(core::testing::wait_until([&] { return server.request_count() == 6; }));
    core::curl_handler::instance().reset_connections();
    auto reset_result = results.back()->get_future();
    ASSERT_EQ(reset_result.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(reset_result.get(), core::curl_easy::cancelled);
    send("/ok", 45);
    auto after = results.back()->get_future();
    ASSERT_EQ(after.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(after.get(), core::curl_easy::success);
    EXPECT_GT(server.connection_count(), connections);
}

TEST_F(transport_test, host_lookup_answers_on_core_main)
{
    std::promise<std::pair<std::string, int>> done;
    core::curl_handler::instance().resolve_host("localhost", [&done](std::string address, int error) {
        done.set_value({std::move(address), error});
    });
    auto f = done.get_future();
    ASSERT_EQ(f.wait_for(10s), std::future_status::ready);
    const auto [address, error] = f.get();
    EXPECT_EQ(error, 0);
    EXPECT_EQ(address, "127.0.0.1");
}

TEST(transport_engines, after_cleanup_new_tasks_end_at_once)
{
    auto& handler = core::curl_handler::instance();
    handler.cleanup();
    auto context = std::make_shared<core::curl_context>(std::make_shared<core::tools::binary_stream>(), core::stop_function{}, core::progress_function{}, false);
    context->set_url(QStringLiteral("https://localhost:1/"));
    EXPECT_EQ(handler.easy_engine().perform(context).get(), core::curl_easy::cancelled);
    EXPECT_EQ(handler.multi_engine().perform(context).get(), core::curl_easy::cancelled);
    bool called = false;
    handler.multi_engine().perform_async(context, [&called](completion_code code) { called = code == core::curl_easy::cancelled; });
    EXPECT_TRUE(called);
    std::pair<std::string, int> lookup{"x", 0};
    handler.resolve_host("localhost", [&lookup](std::string a, int e) { lookup = {a, e}; });
    EXPECT_EQ(lookup, (std::pair<std::string, int>{"", 6}));
    handler.init();
}

TEST(transport_engines, easy_engine_routes_by_priority)
{
    using d = core::curl_easy_handler::destination;
    const std::pair<int32_t, d> cases[] = {{0, d::fetch}, {1, d::proto}, {2, d::proto}, {-1, d::proto}, {-40, d::proto},
                                           {3, d::top}, {50, d::top}, {51, d::medium}, {150, d::medium}, {151, d::low}};
    for (const auto& [priority, expected] : cases)
        EXPECT_EQ(core::curl_easy_handler::route(priority), expected) << priority;
}
