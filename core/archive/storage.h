#pragma once

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/tools/binary_stream.h"
#include "core/tools/storage_key.h"

namespace core::archive
{
    // Open modes: read and write appending (created when missing), read an existing file from
    // the start, or rewrite (created or emptied).
    enum class open_mode : int32_t
    {
        read_write = 0,
        read = 1,
        rewrite = 256,
    };

    // Which key a file is encrypted with.
    enum class encryption : int32_t
    {
        none = 0,
        custom_key = 1,
        master_key = 2,
        master_key_when_enabled = 3,
    };

    // The plaintext of a block-encrypted file, cut into 4096-byte blocks that are encrypted one
    // by one and stored every 4112 bytes.
    class block_crypto
    {
    public:
        static constexpr int64_t plain_block_size = 4096;
        static constexpr int64_t cipher_block_size = 4112;

        block_crypto(std::fstream& file, std::string path, tools::storage_key key);

        bool open();
        bool read(char* out, int64_t size);
        bool write(const char* data, int64_t size);
        bool seek(int64_t position);
        bool flush();
        int64_t size() const { return size_; }
        int64_t position() const { return position_; }
        bool failed() const { return failed_; }

    private:
        bool load_block(int64_t index);
        // Takes the last block, which does not decrypt, as one that lost its end, once the key
        // is known to be right; its whole cipher pieces are read from then on.
        bool accept_torn_block(int64_t index);
        bool read_torn_block(const char* cipher, int64_t length);
        // Loads the block of the position when needed; the offset inside it, or -1 on failure.
        int64_t enter_current_block();

        std::fstream& file_;
        std::string path_;
        tools::storage_key key_;
        int64_t size_ = 0;
        int64_t position_ = 0;
        int64_t block_index_ = -1;
        int64_t torn_index_ = -1;
        std::vector<char> buffer_;
        bool dirty_ = false;
        bool failed_ = false;
        bool size_known_ = false;
    };

    class storage_stream;

    // One file of the core: whole-file reads and writes, or length-guarded data blocks,
    // optionally encrypted with AES-256-CBC.
    class storage
    {
    public:
        struct result_type
        {
            bool succeeded = false;
            int32_t error = 0;
        };

        explicit storage(std::wstring path);
        ~storage();

        storage(const storage&) = delete;
        storage& operator=(const storage&) = delete;

        bool open(open_mode mode, encryption choice = encryption::none, const std::string& custom_key = {}, bool block_encryption = false);
        void close();

        result_type write_data_block(tools::binary_stream& data, int64_t& offset);
        result_type update_data_block(int64_t offset, tools::binary_stream& data);
        bool read_data_block(int64_t offset, tools::binary_stream& data);

        int64_t get_offset() const;
        void seek_to_end();
        int32_t get_last_error() const { return last_error_; }

        static constexpr int64_t block_size_limit() { return 1048576; }

        static bool read_file(const std::wstring& path, tools::binary_stream& data, encryption choice = encryption::none,
                              const std::string& custom_key = {});
        static bool write_file(const std::wstring& path, tools::binary_stream& data, encryption choice = encryption::none,
                               const std::string& custom_key = {});

    private:
        std::wstring path_;
        std::unique_ptr<storage_stream> stream_;
        int32_t last_error_ = 0;
    };

    // Whole-file replacement: the new contents are written to `replacement_path(path)` beside the
    // target; `finish_replacement` then moves that file over the target when `written`, or
    // removes it, so a crash or a failure in the middle leaves the previous file intact.
    std::wstring replacement_path(const std::wstring& path);
    bool finish_replacement(const std::wstring& temp, const std::wstring& path, bool written);
}
