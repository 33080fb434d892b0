// Writing and reading a block-encrypted file, against the same cipher through OpenSSL EVP
// directly over the same bytes and the same file operations.
#include <openssl/evp.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include <QtGlobal>

#include "bench_pair.h"
#include "core/archive/storage.h"
#include "core/tools/storage_key.h"

namespace
{
    void BM_BlockEncryptedFile(benchmark::State& state)
    {
        const auto previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
        const auto total = static_cast<size_t>(state.range(0));
        constexpr size_t record = 65536;
        std::vector<char> plain(total);
        for (size_t i = 0; i < total; ++i)
            plain[i] = static_cast<char>(i * 13);

        const auto dir = std::filesystem::temp_directory_path() / ("core_storage_bench_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        const auto ours_path = (dir / "ours.db").wstring();
        const auto base_path = dir / "base.db";
        const auto key = core::tools::make_storage_key("benchmark key");

        int64_t sink = 0;
        core::bench::run_pair(
            state,
            [&] {
                {
                    core::archive::storage file(ours_path);
                    file.open(core::archive::open_mode::rewrite, core::archive::encryption::custom_key, "benchmark key", true);
                    for (size_t at = 0; at < total; at += record)
                    {
                        core::tools::binary_stream block;
                        block.write_bytes(plain.data() + at, static_cast<int64_t>(std::min(record, total - at)));
                        int64_t offset = 0;
                        file.write_data_block(block, offset);
                    }
                }
                core::archive::storage file(ours_path);
                file.open(core::archive::open_mode::read, core::archive::encryption::custom_key, "benchmark key", true);
                core::tools::binary_stream out;
                out.reserve(static_cast<int64_t>(total) * 2);
                while (file.read_data_block(-1, out))
                {
                }
                sink += out.available();
            },
            [&] {
                // The same cipher, one context per 4096-byte block, written and read back.
                std::vector<unsigned char> cipher(4096 + 16);
                std::vector<unsigned char> back(4096 + 32);
                {
                    std::ofstream out(base_path, std::ios::binary | std::ios::trunc);
                    for (size_t at = 0; at < total; at += 4096)
                    {
                        EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
                        EVP_EncryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, key.key.data(), key.iv.data());
                        int n = 0, f = 0;
                        EVP_EncryptUpdate(ctx, cipher.data(), &n, reinterpret_cast<const unsigned char*>(plain.data() + at),
                                          static_cast<int>(std::min<size_t>(4096, total - at)));
                        EVP_EncryptFinal_ex(ctx, cipher.data() + n, &f);
                        EVP_CIPHER_CTX_free(ctx);
                        out.write(reinterpret_cast<const char*>(cipher.data()), n + f);
                    }
                }
                std::ifstream in(base_path, std::ios::binary);
                std::vector<char> result;
                result.reserve(total);
                while (in.read(reinterpret_cast<char*>(cipher.data()), 4112) || in.gcount() > 0)
                {
                    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
                    EVP_DecryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, key.key.data(), key.iv.data());
                    int n = 0, f = 0;
                    EVP_DecryptUpdate(ctx, back.data(), &n, cipher.data(), static_cast<int>(in.gcount()));
                    EVP_DecryptFinal_ex(ctx, back.data() + n, &f);
                    EVP_CIPHER_CTX_free(ctx);
                    result.insert(result.end(), back.data(), back.data() + n + f);
                }
                sink += static_cast<int64_t>(result.size());
            });
        benchmark::DoNotOptimize(sink);
        state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * total));
        std::filesystem::remove_all(dir);
        qInstallMessageHandler(previous);
    }
}

BENCHMARK(BM_BlockEncryptedFile)->Arg(1 << 20)->UseManualTime();
