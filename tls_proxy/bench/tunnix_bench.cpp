// Throughput of HTTPS through the proxy in interception mode against direct access to the
// same local server, measured in the same run. Each iteration runs both and the counter
// "ratio" is the proxy's throughput divided by the direct throughput.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "tls_proxy/tests/support/https_fixtures.h"
#include "tls_proxy/tests/support/log_capture.h"
#include "tls_proxy/tunnix/server.h"

namespace {

using tunnix::testing::TargetPki;
using tunnix::testing::TlsHttpServer;

constexpr size_t kBigSize = 100u << 20;

struct Setup {
    TargetPki pki{"example.test"};
    std::shared_ptr<const std::string> big = std::make_shared<const std::string>(
        "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kBigSize) + "\r\n\r\n" + std::string(kBigSize, 'x'));
    TlsHttpServer target{pki, [big = big](const tunnix::HttpHead& req, const std::string&, tunnix::netutil::Conn& out) {
        if (req.target == "/big")
            out.Write(*big);
        else
            out.Write(TlsHttpServer::Ok("small answer"));
    }};
    tunnix::testing::BridgeProxy bridge{pki.caFile};
    tunnix::testing::TempDir dir;
    std::string rootCert = dir.file("root.pem");
    std::string rootKey = dir.file("root.key");
    std::unique_ptr<tunnix::testing::LogCapture> log = std::make_unique<tunnix::testing::LogCapture>();
    int proxyPort = 0;

    Setup() {
        curl_global_init(CURL_GLOBAL_ALL);
        tunnix::GenerateRootTLSCert(2048, rootCert, rootKey, "Bench Root");
        std::filesystem::create_directories(dir.file("cache"));
        dir.write("local.html", "local");
        // The host is intercepted; "/local" is answered from a file, everything else forwarded.
        auto [map, err] = tunnix::ParseTunnixReplaceMap("- domain_regexp: '^api\\.example\\.test$'\n  base_path: " +
                                                        dir.path().string() +
                                                        "\n  replacements:\n    - {path_regexp: '^/local', body_file: local.html}\n");
        tunnix::StartTunnixServerWithCertFile(rootCert, rootKey, 0, "localhost", bridge.port(), dir.file("cache"), map);
        proxyPort = log->startedPort();
    }
    std::string url(const std::string& path) const {
        return "https://api.example.test:" + std::to_string(target.port()) + path;
    }
    std::string resolve() const { return "api.example.test:" + std::to_string(target.port()) + ":127.0.0.1"; }
};

// Lives until the process ends, so late log lines of closing connections stay captured.
Setup& setup() {
    static Setup* s = new Setup;
    return *s;
}

size_t Discard(char*, size_t size, size_t n, void* counter) {
    *static_cast<size_t*>(counter) += size * n;
    return size * n;
}

// A client as a user would configure it: direct, or with the proxy and its root.
struct Client {
    CURL* easy = curl_easy_init();
    curl_slist* resolve = nullptr;
    size_t received = 0;
    Client(bool viaProxy) {
        Setup& s = setup();
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, Discard);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &received);
        curl_easy_setopt(easy, CURLOPT_NOPROXY, "");
        if (viaProxy) {
            curl_easy_setopt(easy, CURLOPT_PROXY, ("http://127.0.0.1:" + std::to_string(s.proxyPort)).c_str());
            curl_easy_setopt(easy, CURLOPT_CAINFO, s.rootCert.c_str());
        } else {
            resolve = curl_slist_append(nullptr, s.resolve().c_str());
            curl_easy_setopt(easy, CURLOPT_RESOLVE, resolve);
            curl_easy_setopt(easy, CURLOPT_CAINFO, s.pki.caFile.c_str());
        }
    }
    ~Client() {
        curl_easy_cleanup(easy);
        curl_slist_free_all(resolve);
    }
    bool get(const std::string& url) {
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        long status = 0;
        bool ok = curl_easy_perform(easy) == CURLE_OK;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        return ok && status == 200;
    }
};

template <typename F>
double Seconds(F&& f) {
    auto begin = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

void BM_Download100MB(benchmark::State& state) {
    Setup& s = setup();
    double direct = 0, proxied = 0;
    for (auto _ : state) {
        Client d(false), p(true);
        direct += Seconds([&] { if (!d.get(s.url("/big"))) state.SkipWithError("direct download failed"); });
        proxied += Seconds([&] { if (!p.get(s.url("/big"))) state.SkipWithError("proxied download failed"); });
        if (d.received < kBigSize || p.received < kBigSize) state.SkipWithError("short download");
        state.SetIterationTime(direct + proxied);
    }
    double mb = static_cast<double>(state.iterations()) * kBigSize / (1 << 20);
    state.counters["direct_MBps"] = mb / direct;
    state.counters["tunnix_MBps"] = mb / proxied;
    state.counters["ratio"] = direct / proxied;
}
BENCHMARK(BM_Download100MB)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_1000SmallRequests(benchmark::State& state) {
    Setup& s = setup();
    double direct = 0, proxied = 0;
    for (auto _ : state) {
        Client d(false), p(true);
        direct += Seconds([&] {
            for (int i = 0; i < 1000; ++i)
                if (!d.get(s.url("/small?i=" + std::to_string(i)))) state.SkipWithError("direct request failed");
        });
        proxied += Seconds([&] {
            for (int i = 0; i < 1000; ++i)
                if (!p.get(s.url("/small?i=" + std::to_string(i)))) state.SkipWithError("proxied request failed");
        });
        state.SetIterationTime(direct + proxied);
        s.log->clear();
    }
    double requests = static_cast<double>(state.iterations()) * 1000;
    state.counters["direct_rps"] = requests / direct;
    state.counters["tunnix_rps"] = requests / proxied;
    state.counters["ratio"] = direct / proxied;
}
BENCHMARK(BM_1000SmallRequests)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
