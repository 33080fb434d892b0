#include "core/tools/storage_key.h"

#include <memory>
#include <mutex>
#include <sstream>

#include <openssl/evp.h>

namespace core::tools
{
    namespace
    {
        std::string master_key;
        std::mutex master_key_mutex;

        constexpr int pbkdf2_iterations = 1000;
        constexpr int derived_size = 80;
        constexpr int chunk_size = 4080;
        constexpr int cipher_block = 16;

        struct ctx_deleter
        {
            void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
        };
        using cipher_ctx = std::unique_ptr<EVP_CIPHER_CTX, ctx_deleter>;

        cipher_ctx make_ctx(const storage_key& key, bool encrypt)
        {
            if (key.empty())
                return nullptr;
            cipher_ctx ctx(EVP_CIPHER_CTX_new());
            if (!ctx)
                return nullptr;
            if (EVP_CipherInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, key.key.data(), key.iv.data(), encrypt ? 1 : 0) != 1)
                return nullptr;
            return ctx;
        }

        // One update over the whole input, then the final step.
        bool run_buffer(uint8_t* out, int& out_length, const uint8_t* in, int in_length, const storage_key& key, bool encrypt)
        {
            out_length = 0;
            auto ctx = make_ctx(key, encrypt);
            if (!ctx || in_length < 0)
                return false;
            int written = 0;
            if (in_length > 0 && EVP_CipherUpdate(ctx.get(), out, &written, in, in_length) != 1)
                return false;
            int final_length = 0;
            if (EVP_CipherFinal_ex(ctx.get(), out + written, &final_length) != 1)
                return false;
            out_length = written + final_length;
            return true;
        }

        // Chunks of at most 4080 bytes through one context; each piece of output goes to `sink`.
        template <typename Source, typename Sink>
        bool run_chunks(Source&& next_chunk, Sink&& sink, const storage_key& key, bool encrypt)
        {
            auto ctx = make_ctx(key, encrypt);
            if (!ctx)
                return false;
            uint8_t in[chunk_size];
            uint8_t out[chunk_size + cipher_block];
            for (;;)
            {
                const int got = next_chunk(in, chunk_size);
                if (got < 0)
                    return false;
                if (got == 0)
                    break;
                int written = 0;
                if (EVP_CipherUpdate(ctx.get(), out, &written, in, got) != 1)
                    return false;
                if (written > 0 && !sink(out, written))
                    return false;
            }
            int final_length = 0;
            if (EVP_CipherFinal_ex(ctx.get(), out, &final_length) != 1)
                return false;
            return final_length == 0 || sink(out, final_length);
        }

        auto from_memory(const uint8_t* data, int length)
        {
            return [data, length, pos = 0](uint8_t* buffer, int max) mutable {
                const int n = std::min(max, length - pos);
                if (n > 0)
                    std::memcpy(buffer, data + pos, static_cast<size_t>(n));
                pos += std::max(n, 0);
                return std::max(n, 0);
            };
        }

        auto from_stream(std::istream& in)
        {
            return [&in](uint8_t* buffer, int max) {
                if (!in)
                    return 0;
                in.read(reinterpret_cast<char*>(buffer), max);
                if (in.bad())
                    return -1;
                return static_cast<int>(in.gcount());
            };
        }
    }

    // The key is set by the launcher or a test while the core's threads may already read it.
    void set_master_key(const std::string& key)
    {
        std::lock_guard lock(master_key_mutex);
        if (&key != &master_key)
            master_key = key;
    }

    std::string get_master_key()
    {
        std::lock_guard lock(master_key_mutex);
        return master_key;
    }

    storage_key make_storage_key(const std::string& password)
    {
        unsigned char derived[derived_size];
        storage_key result;
        if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), nullptr, 0, pbkdf2_iterations, EVP_sha512(),
                              derived_size, derived) != 1)
            return result;
        result.key.assign(derived, derived + 64);
        result.iv.assign(derived + 64, derived + derived_size);
        return result;
    }

    bool aes_encrypt(uint8_t* out, int& out_length, const uint8_t* in, int in_length, const storage_key& key)
    {
        return run_buffer(out, out_length, in, in_length, key, true);
    }

    bool aes_decrypt(uint8_t* out, int& out_length, const uint8_t* in, int in_length, const storage_key& key)
    {
        return run_buffer(out, out_length, in, in_length, key, false);
    }

    bool aes_decrypt_unpadded(uint8_t* out, int& out_length, const uint8_t* in, int in_length, const storage_key& key)
    {
        out_length = 0;
        auto ctx = make_ctx(key, false);
        if (!ctx || in_length < 0 || EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1)
            return false;
        const int whole = in_length / cipher_block * cipher_block;
        if (whole > 0 && EVP_CipherUpdate(ctx.get(), out, &out_length, in, whole) != 1)
            return false;
        return true;
    }

    bool aes_encrypt(std::ostream& out, const uint8_t* in, int in_length, const storage_key& key)
    {
        return run_chunks(
            from_memory(in, in_length),
            [&out](const uint8_t* data, int n) {
                out.write(reinterpret_cast<const char*>(data), n);
                return static_cast<bool>(out);
            },
            key, true);
    }

    bool aes_decrypt(uint8_t* out, int& out_length, std::istream& in, const storage_key& key)
    {
        return run_chunks(
            from_stream(in),
            [out, &out_length](const uint8_t* data, int n) {
                std::memcpy(out + out_length, data, static_cast<size_t>(n));
                out_length += n;
                return true;
            },
            key, false);
    }

    namespace
    {
        bool run_byte_array(QByteArray& out, const QByteArray& in, const storage_key& key, bool encrypt)
        {
            QByteArray result;
            result.reserve(in.size() + cipher_block);
            const bool ok = run_chunks(
                from_memory(reinterpret_cast<const uint8_t*>(in.constData()), static_cast<int>(in.size())),
                [&result](const uint8_t* data, int n) {
                    result.append(reinterpret_cast<const char*>(data), n);
                    return true;
                },
                key, encrypt);
            if (ok)
                out = result;
            return ok;
        }
    }

    bool aes_encrypt(QByteArray& out, const QByteArray& in, const storage_key& key) { return run_byte_array(out, in, key, true); }

    bool aes_decrypt(QByteArray& out, const QByteArray& in, const storage_key& key) { return run_byte_array(out, in, key, false); }
}
