// The root certificate that ferrin makes on its first start: its 4096-bit key is found by
// several searches side by side. Measured against the bare library call for one key, in the
// same run; "ratio" is our time divided by the library's (the mean and the spread over many
// keys are what the first start's answer time follows).
#include <benchmark/benchmark.h>

#include <openssl/evp.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "tls_proxy/tlsutil/certificates.h"

namespace {

void BM_RootKey4096(benchmark::State& state) {
    const auto folder = std::filesystem::temp_directory_path() / "tunnix_root_key_bench";
    std::filesystem::create_directories(folder);
    double ours = 0;
    double library = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        tunnix::tlsutil::DefaultCertificateFactory factory;
        auto error = factory.GenerateRootTLSCert(4096, (folder / "cert.pem").string(), (folder / "key.pem").string(), "bench");
        if (error) state.SkipWithError("root certificate not made");
        auto middle = std::chrono::steady_clock::now();
        EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", size_t{4096});
        auto end = std::chrono::steady_clock::now();
        EVP_PKEY_free(key);
        ours += std::chrono::duration<double>(middle - start).count();
        library += std::chrono::duration<double>(end - middle).count();
        state.SetIterationTime(std::chrono::duration<double>(middle - start).count());
    }
    state.counters["ratio"] = library > 0 ? ours / library : 0;
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_RootKey4096)->UseManualTime()->Iterations(12)->Unit(benchmark::kMillisecond);

}  // namespace

