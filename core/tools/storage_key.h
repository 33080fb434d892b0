#pragma once

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include <QByteArray>

namespace core::tools
{
    // The process-wide storage master key, set once at start-up.
    void set_master_key(const std::string& key);
    std::string get_master_key();

    // Key material of the storage cipher: the first 32 bytes of `key` are the AES-256 key,
    // `iv` the CBC initialisation vector. Both are empty when derivation failed.
    struct storage_key
    {
        std::vector<uint8_t> key;
        std::vector<uint8_t> iv;

        bool empty() const { return key.size() < 32 || iv.size() < 16; }
    };

    // PBKDF2-HMAC-SHA512 over the password, no salt, 1000 iterations, 80 bytes.
    storage_key make_storage_key(const std::string& password);

    // AES-256-CBC with PKCS#7 padding; every call uses a fresh cipher context. The output
    // buffer of the buffer forms holds at least the input length plus 16 bytes.
    bool aes_encrypt(uint8_t* out, int& out_length, const uint8_t* in, int in_length, const storage_key& key);
    bool aes_encrypt(std::ostream& out, const uint8_t* in, int in_length, const storage_key& key);
    bool aes_encrypt(QByteArray& out, const QByteArray& in, const storage_key& key);

    bool aes_decrypt(uint8_t* out, int& out_length, const uint8_t* in, int in_length, const storage_key& key);
    bool aes_decrypt(uint8_t* out, int& out_length, std::istream& in, const storage_key& key);
    bool aes_decrypt(QByteArray& out, const QByteArray& in, const storage_key& key);

    // Decrypts the whole 16-byte pieces of a cipher text that may have lost its end, without
    // looking for padding: each piece depends only on itself and the one before it.
    bool aes_decrypt_unpadded(uint8_t* out, int& out_length, const uint8_t* in, int in_length, const storage_key& key);
}
