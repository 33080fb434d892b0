#include "enhancement/enh/core/nnet/model_cipher.h"

#include <openssl/evp.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace ulo::enh {

namespace {

bool parseHex16(const std::string& text, unsigned char out[16]) {
    if (text.size() != 32) return false;
    for (size_t i = 0; i < 16; ++i) {
        unsigned v = 0;
        for (size_t j = 0; j < 2; ++j) {
            char c = text[2 * i + j];
            v <<= 4;
            if (c >= '0' && c <= '9') v |= static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f') v |= static_cast<unsigned>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') v |= static_cast<unsigned>(c - 'A' + 10);
            else return false;
        }
        out[i] = static_cast<unsigned char>(v);
    }
    return true;
}

}  // namespace

void decipherModel(const Config& modelParams, std::vector<uint8_t>& bytes) {
    unsigned char key[16], iv[16];
    if (!parseHex16(modelParams.getFieldStr("cipher_key", ""), key) ||
        !parseHex16(modelParams.getFieldStr("cipher_iv", ""), iv) || bytes.empty())
        return;
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    int len = 0;
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_128_ctr(), nullptr, key, iv) != 1 ||
        EVP_DecryptUpdate(ctx.get(), bytes.data(), &len, bytes.data(), static_cast<int>(bytes.size())) != 1)
        throw std::runtime_error("Failed to decipher the model");
}

}  // namespace ulo::enh
