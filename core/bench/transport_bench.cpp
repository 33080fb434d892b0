// 1000 small GETs to a local HTTP/2 server through the multi-handle engine (request objects,
// contexts, the priority queue and the parallel limit of 20), against a bare libcurl multi loop
// that keeps the same 20 transfers in flight over the same kind of connection.

#include "bench_pair.h"
#include "common/app_config/app_config.h"
#include "core/hosts/external_url_config.h"
#include "core/http/curl_handler.h"
#include "core/http/http_request.h"
#include "testing/http/test_http_server.h"
#include "testing/tls/test_ca.h"

#include <curl/curl.h>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace
{
    constexpr int request_count = 1000;
    constexpr int in_flight = 20;

    struct setup
    {
        setup()
        {
            folder = test_support::make_temp_folder("transport-bench");
            GetAppConfig().init(QString::fromStdString(folder));
            root_file = ca.write_root(folder);
            test_support::trust_only(root_file);
            auto cert = ca.issue_server();
            test_support::write_files(cert, folder, "server");
            server = std::make_unique<test_support::test_http_server>(
                test_support::test_http_server::options{true, cert.cert_file, cert.key_file, true},
                [](const test_support::http_request&) { return test_support::http_response::text(200, R"({"status":{"code":20000}})", "application/json"); });
            server->start();
            auto record = std::make_shared<config::hosts::external_url_config::config_p>();
            record->hosts = {{0, QStringLiteral("localhost:%1").arg(server->port())}};
            config::hosts::external_url_config::instance().install(record);
            core::curl_handler::instance().init();
            core::curl_handler::instance().set_parallel_transfer_limit(in_flight);
            bare = curl_multi_init();
            curl_multi_setopt(bare, CURLMOPT_PIPELINING, long(CURLPIPE_MULTIPLEX));
        }

        ~setup()
        {
            curl_multi_cleanup(bare);
            core::curl_handler::instance().cleanup();
        }

        CURLM* bare = nullptr;

        std::string folder;
        test_support::test_ca ca;
        std::string root_file;
        std::unique_ptr<test_support::test_http_server> server;
    };

    void run_engine(const std::string& base)
    {
        std::mutex mutex;
        std::condition_variable done;
        int finished = 0;
        std::vector<std::unique_ptr<core::http_request_simple>> requests;
        requests.reserve(request_count);
        for (int i = 0; i < request_count; ++i) {
            requests.push_back(std::make_unique<core::http_request_simple>(QStringLiteral("bench"), 45));
            requests.back()->set_url(QString::fromStdString(base + "/r/" + std::to_string(i)));
            requests.back()->get_async([&](core::curl_easy::completion_code) {
                std::lock_guard lock(mutex);
                if (++finished == request_count)
                    done.notify_one();
            });
        }
        std::unique_lock lock(mutex);
        done.wait(lock, [&] { return finished == request_count; });
    }

    size_t discard(char*, size_t size, size_t count, void* body)
    {
        static_cast<std::string*>(body)->append(size * count, ' ');
        return size * count;
    }

    // The baseline keeps its multi handle (and with it its connection) across runs, as the
    // engine does.
    void run_bare_multi(CURLM* multi, const std::string& base, const std::string& root_file)
    {
        std::vector<std::string> bodies(request_count);
        int next = 0;
        int running_count = 0;
        const auto add = [&] {
            CURL* handle = curl_easy_init();
            const std::string url = base + "/r/" + std::to_string(next);
            curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
            curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_2TLS));
            curl_easy_setopt(handle, CURLOPT_PIPEWAIT, 1L);
            curl_easy_setopt(handle, CURLOPT_CAINFO, root_file.c_str());
            curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &discard);
            curl_easy_setopt(handle, CURLOPT_WRITEDATA, &bodies[size_t(next)]);
            curl_multi_add_handle(multi, handle);
            ++next;
            ++running_count;
        };
        while (next < request_count && running_count < in_flight)
            add();
        int still_running = 0;
        while (running_count > 0) {
            curl_multi_perform(multi, &still_running);
            int left = 0;
            while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
                if (message->msg != CURLMSG_DONE)
                    continue;
                curl_multi_remove_handle(multi, message->easy_handle);
                curl_easy_cleanup(message->easy_handle);
                --running_count;
                if (next < request_count)
                    add();
            }
            if (running_count > 0)
                curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
        }
    }

    void BM_MultiEngine1000Gets(benchmark::State& state)
    {
        static setup s;
        const std::string base = s.server->base_url();
        size_t ours_connections = 0;
        core::bench::run_pair(
            state,
            [&] {
                const size_t before = s.server->connection_count();
                run_engine(base);
                ours_connections += s.server->connection_count() - before;
            },
            [&] { run_bare_multi(s.bare, base, s.root_file); });
        state.counters["new_connections"] = double(ours_connections);
        state.counters["requests"] = request_count;
    }
}

BENCHMARK(BM_MultiEngine1000Gets)->UseManualTime()->Unit(benchmark::kMillisecond);
