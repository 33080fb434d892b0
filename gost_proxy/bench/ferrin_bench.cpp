// A 100 MB download through ferrin's HTTP proxy against the same download straight from the
// local HTTPS server, in one run: the counter "ratio" is the proxy's throughput divided by the
// direct throughput. "peak_MB" is how far the process's peak resident size rose above its
// size before the proxied download (the proxy, the client and the server share the process;
// the server's 100 MB answer is made before). The slow reader takes the same download at a
// limited speed while the server sends at full speed: its peak shows what the proxy holds back.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <QCoreApplication>
#include <QFile>
#include <QLoggingCategory>
#include <QMetaObject>
#include <QSslCertificate>
#include <QThread>

#include <chrono>
#include <memory>
#include <string>

#include "gost_proxy/http_proxy_server.h"
#include "gost_proxy/shared_proxy_config.h"
#include "tls_proxy/tests/support/https_fixtures.h"

namespace {

using tunnix::testing::TargetPki;
using tunnix::testing::TlsHttpServer;

constexpr size_t kBigSize = 100u << 20;

long StatusKb(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field)) return line.mid(static_cast<qsizetype>(qstrlen(field))).trimmed().split(' ').first().toLong();
    return -1;
}

// Makes the peak resident size start again from the current size.
void ResetPeak() {
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly)) refs.write("5");
}

struct Setup {
    TargetPki pki{"localhost"};
    std::shared_ptr<const std::string> big = std::make_shared<const std::string>(
        "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kBigSize) + "\r\n\r\n" + std::string(kBigSize, 'x'));
    TlsHttpServer target{pki, [big = big](const tunnix::HttpHead&, const std::string&, tunnix::netutil::Conn& out) {
        out.Write(*big);
    }};
    // The proxy's accepting side runs its own event loop, as the program's main thread does.
    QThread proxyThread;
    QObject* context = new QObject;
    HttpProxyServer* server = nullptr;
    int proxyPort = 0;

    Setup() {
        curl_global_init(CURL_GLOBAL_ALL);
        SharedProxyConfig config;
        config.caCertificates = QSslCertificate::fromPath(QString::fromStdString(pki.caFile));
        SharedProxyConfig::publish(config);
        proxyThread.start();
        context->moveToThread(&proxyThread);
        QMetaObject::invokeMethod(
            context,
            [this] {
                server = new HttpProxyServer;
                proxyPort = server->serverPort();
            },
            Qt::BlockingQueuedConnection);
    }
    std::string directUrl() const { return "https://localhost:" + std::to_string(target.port()) + "/big"; }
    // Plain HTTP inside the tunnel: the proxy makes the TLS connection to the target itself.
    std::string proxiedUrl() const { return "http://localhost:" + std::to_string(target.port()) + "/big"; }
};

// Lives until the process ends.
Setup& setup() {
    static Setup* s = new Setup;
    return *s;
}

size_t Discard(char*, size_t size, size_t n, void* counter) {
    *static_cast<size_t*>(counter) += size * n;
    return size * n;
}

struct Client {
    CURL* easy = curl_easy_init();
    size_t received = 0;
    explicit Client(bool viaProxy, curl_off_t maxBytesPerSecond = 0) {
        Setup& s = setup();
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, Discard);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &received);
        curl_easy_setopt(easy, CURLOPT_NOPROXY, "");
        if (maxBytesPerSecond > 0) curl_easy_setopt(easy, CURLOPT_MAX_RECV_SPEED_LARGE, maxBytesPerSecond);
        if (viaProxy) {
            curl_easy_setopt(easy, CURLOPT_PROXY, ("http://127.0.0.1:" + std::to_string(s.proxyPort)).c_str());
            curl_easy_setopt(easy, CURLOPT_HTTPPROXYTUNNEL, 1L);
            curl_easy_setopt(easy, CURLOPT_URL, s.proxiedUrl().c_str());
        } else {
            curl_easy_setopt(easy, CURLOPT_CAINFO, s.pki.caFile.c_str());
            curl_easy_setopt(easy, CURLOPT_URL, s.directUrl().c_str());
        }
    }
    ~Client() { curl_easy_cleanup(easy); }
    bool get() {
        long status = 0;
        const bool ok = curl_easy_perform(easy) == CURLE_OK;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        return ok && status == 200 && received == kBigSize;
    }
};

template <typename F>
double Seconds(F&& f) {
    auto begin = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

void BM_Download100MB(benchmark::State& state) {
    setup();
    double direct = 0, proxied = 0;
    long peakKb = 0;
    for (auto _ : state) {
        Client d(false), p(true);
        direct += Seconds([&] { if (!d.get()) state.SkipWithError("direct download failed"); });
        const long baseKb = StatusKb("VmRSS:");
        ResetPeak();
        proxied += Seconds([&] { if (!p.get()) state.SkipWithError("proxied download failed"); });
        peakKb = std::max(peakKb, StatusKb("VmHWM:") - baseKb);
        state.SetIterationTime(direct + proxied);
    }
    const double mb = static_cast<double>(state.iterations()) * kBigSize / (1 << 20);
    state.counters["direct_MBps"] = mb / direct;
    state.counters["ferrin_MBps"] = mb / proxied;
    state.counters["ratio"] = direct / proxied;
    state.counters["peak_MB"] = static_cast<double>(peakKb) / 1024;
}
BENCHMARK(BM_Download100MB)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_SlowReader100MB(benchmark::State& state) {
    setup();
    long peakKb = 0;
    for (auto _ : state) {
        Client p(true, 50 << 20);
        const long baseKb = StatusKb("VmRSS:");
        ResetPeak();
        state.SetIterationTime(Seconds([&] { if (!p.get()) state.SkipWithError("proxied download failed"); }));
        peakKb = std::max(peakKb, StatusKb("VmHWM:") - baseKb);
    }
    state.counters["peak_MB"] = static_cast<double>(peakKb) / 1024;
}
BENCHMARK(BM_SlowReader100MB)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // A line per piece of the download would cost more than the proxy's own work.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false"));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
