#include "core/archive/storage.h"

#include <cerrno>
#include <cstring>
#include <limits>
#include <filesystem>

#include <QDebug>
#include <QString>

#include "core/core_dispatcher.h"

namespace core::archive
{
    namespace
    {
        std::string utf8(const std::wstring& path) { return QString::fromStdWString(path).toStdString(); }

        tools::storage_key choose_key(encryption choice, const std::string& custom_key)
        {
            std::string key_text;
            switch (choice)
            {
            case encryption::custom_key:
                if (custom_key.empty())
                {
                    qInfo("try to use encryption with empty custom key");
                    return {};
                }
                key_text = custom_key;
                break;
            case encryption::master_key:
                key_text = tools::get_master_key();
                break;
            case encryption::master_key_when_enabled:
                if (g_core && g_core->is_encryption_enabled())
                    key_text = tools::get_master_key();
                break;
            case encryption::none:
                break;
            }
            if (key_text.empty())
                return {};
            return tools::make_storage_key(key_text);
        }
    }

    // block_crypto

    block_crypto::block_crypto(std::fstream& file, std::string path, tools::storage_key key)
        : file_(file)
        , path_(std::move(path))
        , key_(std::move(key))
    {
        buffer_.reserve(cipher_block_size);
    }

    bool block_crypto::open()
    {
        file_.clear();
        file_.seekg(0, std::ios::end);
        const int64_t file_size = file_.tellg();
        if (file_size < 0)
            return false;
        const int64_t last = file_size / cipher_block_size;
        if (!load_block(last) && !accept_torn_block(last))
            return false;
        size_ = last * plain_block_size + static_cast<int64_t>(buffer_.size());
        size_known_ = true;
        position_ = 0;
        return true;
    }

    bool block_crypto::read_torn_block(const char* cipher, int64_t length)
    {
        // An append rewrites the last block in place. Cut short by a crash or a full disk, the
        // block keeps the cipher text of everything written before the cut: CBC pieces before
        // the first changed byte are unchanged, and each piece decrypts with the one before it.
        // Only the padding at the end is missing, so the whole pieces are read without it.
        buffer_.resize(static_cast<size_t>(length) + 16);
        int plain_length = 0;
        if (!tools::aes_decrypt_unpadded(reinterpret_cast<uint8_t*>(buffer_.data()), plain_length, reinterpret_cast<const uint8_t*>(cipher),
                                         static_cast<int>(length), key_))
        {
            buffer_.clear();
            return false;
        }
        buffer_.resize(static_cast<size_t>(std::min<int64_t>(plain_length, plain_block_size)));
        return true;
    }

    bool block_crypto::accept_torn_block(int64_t index)
    {
        // Without padding any key decrypts, so the key is proven on what the file holds besides:
        // the whole block before this one, or else the lengths of the first data block.
        if (index > 0)
        {
            if (!load_block(index - 1) || static_cast<int64_t>(buffer_.size()) != plain_block_size)
                return false;
        }
        torn_index_ = index;
        if (!load_block(index))
        {
            torn_index_ = -1;
            return false;
        }
        if (index == 0 && buffer_.size() >= 8)
        {
            uint32_t lengths[2] = {};
            std::memcpy(lengths, buffer_.data(), sizeof(lengths));
            if (lengths[0] != lengths[1] || lengths[0] > storage::block_size_limit())
            {
                torn_index_ = -1;
                buffer_.clear();
                return false;
            }
        }
        qWarning("torn end of block %lld read as %zu bytes, file: %s", static_cast<long long>(index), buffer_.size(), path_.c_str());
        return true;
    }

    bool block_crypto::flush()
    {
        if (!dirty_)
            return true;
        std::vector<uint8_t> cipher(buffer_.size() + 16);
        int cipher_length = 0;
        if (!tools::aes_encrypt(cipher.data(), cipher_length, reinterpret_cast<const uint8_t*>(buffer_.data()),
                                static_cast<int>(buffer_.size()), key_))
        {
            qCritical("failed to encrypt block, file: %s", path_.c_str());
            return false;
        }
        file_.clear();
        file_.seekp(block_index_ * cipher_block_size);
        file_.write(reinterpret_cast<const char*>(cipher.data()), cipher_length);
        if (!file_)
            return false;
        dirty_ = false;
        if (block_index_ == torn_index_)
            torn_index_ = -1;
        return true;
    }

    bool block_crypto::load_block(int64_t index)
    {
        if (!flush())
            return false;
        block_index_ = index;
        buffer_.clear();
        // A block past the known end holds nothing yet; there is no need to ask the file.
        if (size_known_ && index * plain_block_size >= size_)
            return true;

        char cipher[cipher_block_size];
        file_.clear();
        file_.seekg(index * cipher_block_size);
        file_.read(cipher, cipher_block_size);
        const auto got = file_.gcount();
        file_.clear();
        if (got <= 0)
            return true;

        buffer_.resize(static_cast<size_t>(got));
        int plain_length = 0;
        if (!tools::aes_decrypt(reinterpret_cast<uint8_t*>(buffer_.data()), plain_length, reinterpret_cast<const uint8_t*>(cipher),
                                static_cast<int>(got), key_))
        {
            if (index == torn_index_)
                return read_torn_block(cipher, got);
            buffer_.clear();
            qCritical("failed to decrypt block, file: %s", path_.c_str());
            return false;
        }
        buffer_.resize(static_cast<size_t>(plain_length));
        return true;
    }

    int64_t block_crypto::enter_current_block()
    {
        const int64_t index = position_ / plain_block_size;
        if (index != block_index_ && !load_block(index))
        {
            failed_ = true;
            return -1;
        }
        return position_ - index * plain_block_size;
    }

    bool block_crypto::read(char* out, int64_t size)
    {
        while (size > 0)
        {
            const int64_t offset = enter_current_block();
            if (offset < 0)
                return false;
            const int64_t held = static_cast<int64_t>(buffer_.size()) - offset;
            if (held <= 0)
            {
                failed_ = true;
                return false;
            }
            const int64_t n = std::min(held, size);
            std::memcpy(out, buffer_.data() + offset, static_cast<size_t>(n));
            out += n;
            size -= n;
            position_ += n;
        }
        return true;
    }

    bool block_crypto::write(const char* data, int64_t size)
    {
        // The first write after a torn end rewrites that block whole, so that no cut-off cipher
        // text stays in the file, also when the write goes on past it.
        if (torn_index_ >= 0)
        {
            if (block_index_ != torn_index_ && !load_block(torn_index_))
            {
                failed_ = true;
                return false;
            }
            dirty_ = true;
            if (!flush())
            {
                failed_ = true;
                return false;
            }
        }
        while (size > 0)
        {
            const int64_t offset = enter_current_block();
            if (offset < 0)
                return false;
            const int64_t n = std::min(size, plain_block_size - offset);
            if (static_cast<int64_t>(buffer_.size()) < offset + n)
                buffer_.resize(static_cast<size_t>(offset + n), '\0');
            std::memcpy(buffer_.data() + offset, data, static_cast<size_t>(n));
            data += n;
            size -= n;
            position_ += n;
            size_ = std::max(size_, position_);
            dirty_ = true;
        }
        return true;
    }

    bool block_crypto::seek(int64_t position)
    {
        if (position < 0 || position > size_)
        {
            failed_ = true;
            return false;
        }
        // A failed read leaves the stream failed until it is moved somewhere valid.
        position_ = position;
        failed_ = false;
        return true;
    }

    // The open file: plain, or through the block layer.
    class storage_stream
    {
    public:
        storage_stream(const std::wstring& path, open_mode mode, tools::storage_key key)
            : path_(utf8(path))
            , mode_(mode)
            , key_(std::move(key))
        {
        }

        int32_t open(bool block_encryption)
        {
            namespace fs = std::filesystem;
            // From the UTF-8 form: a wide name that is not valid Unicode would make the path
            // conversion throw.
            const fs::path file_path(path_);
            std::error_code ec;
            const bool exists = fs::exists(file_path, ec);
            if (mode_ == open_mode::read && !exists)
                return 2;

            const auto folder = file_path.parent_path();
            if (!folder.empty() && !fs::exists(folder, ec))
            {
                if (!fs::create_directories(folder, ec) && !fs::exists(folder, ec))
                    return 3;
            }

            auto flags = std::ios::in | std::ios::out | std::ios::binary;
            if (!exists || mode_ == open_mode::rewrite)
                flags |= std::ios::trunc;
            file_.open(file_path, flags);
            if (!file_.is_open())
                return 4;

            if (block_encryption && !key_.empty())
            {
                blocks_ = std::make_unique<block_crypto>(file_, path_, key_);
                if (!blocks_->open())
                    return 4;
            }

            if (mode_ != open_mode::read)
                seek_to_end();
            else
                seek(0);
            return 0;
        }

        void close()
        {
            if (blocks_)
                blocks_->flush();
            file_.close();
        }

        bool read(char* out, int64_t size)
        {
            if (blocks_)
                return blocks_->read(out, size);
            // Consecutive reads continue where the file stands; a seek would drop its buffer.
            if (last_ != last_op::read || file_position_ != position_)
            {
                file_.clear();
                file_.seekg(position_);
            }
            file_.read(out, size);
            if (file_.gcount() != size)
            {
                failed_ = true;
                last_ = last_op::none;
                return false;
            }
            position_ += size;
            file_position_ = position_;
            last_ = last_op::read;
            return true;
        }

        bool write(const char* data, int64_t size)
        {
            if (blocks_)
                return blocks_->write(data, size);
            // Consecutive writes go on without a seek, which would flush the buffer each time.
            if (last_ != last_op::write || file_position_ != position_)
            {
                file_.clear();
                file_.seekp(position_);
            }
            file_.write(data, size);
            if (!file_)
            {
                failed_ = true;
                last_ = last_op::none;
                return false;
            }
            position_ += size;
            file_position_ = position_;
            last_ = last_op::write;
            size_ = std::max(size_, position_);
            return true;
        }

        bool seek(int64_t position)
        {
            if (blocks_)
                return blocks_->seek(position);
            if (position < 0 || position > size())
            {
                failed_ = true;
                return false;
            }
            position_ = position;
            failed_ = false;
            return true;
        }

        void seek_to_end() { seek(size()); }

        int64_t position() const { return blocks_ ? blocks_->position() : position_; }

        int64_t size()
        {
            if (blocks_)
                return blocks_->size();
            // The size is learnt once; this stream's own writes keep it current.
            if (size_ < 0)
            {
                file_.clear();
                file_.seekg(0, std::ios::end);
                const int64_t end = file_.tellg();
                size_ = end < 0 ? 0 : end;
                last_ = last_op::none;
            }
            return size_;
        }

        bool failed() const { return blocks_ ? blocks_->failed() : failed_; }
        bool at_end() { return position() >= size(); }

        std::fstream& file() { return file_; }
        const tools::storage_key& key() const { return key_; }

    private:
        std::string path_;
        open_mode mode_;
        tools::storage_key key_;
        std::fstream file_;
        std::unique_ptr<block_crypto> blocks_;
        int64_t position_ = 0;
        bool failed_ = false;

        enum class last_op
        {
            none,
            read,
            write,
        };
        last_op last_ = last_op::none;
        int64_t file_position_ = -1;
        int64_t size_ = -1;
    };

    // storage

    storage::storage(std::wstring path)
        : path_(std::move(path))
    {
    }

    storage::~storage()
    {
        if (stream_)
            close();
    }

    bool storage::open(open_mode mode, encryption choice, const std::string& custom_key, bool block_encryption)
    {
        if (stream_)
        {
            qCritical("file stream already opened <%s>", utf8(path_).c_str());
            return false;
        }
        auto stream = std::make_unique<storage_stream>(path_, mode, choose_key(choice, custom_key));
        const int32_t error = stream->open(block_encryption);
        if (error != 0)
        {
            qWarning("open storage <%s> fail, error: %d", utf8(path_).c_str(), error);
            last_error_ = error;
            return false;
        }
        last_error_ = 0;
        stream_ = std::move(stream);
        return true;
    }

    void storage::close()
    {
        if (!stream_)
        {
            qCritical("file stream not opened %s", utf8(path_).c_str());
            return;
        }
        stream_->close();
        stream_.reset();
    }

    storage::result_type storage::write_data_block(tools::binary_stream& data, int64_t& offset)
    {
        if (!stream_)
        {
            qCritical("file stream not opened %s", utf8(path_).c_str());
            return { false, 0 };
        }
        offset = stream_->position();
        const int64_t length = data.available();
        if (length == 0)
            return { false, std::numeric_limits<int32_t>::max() };

        const uint32_t l = static_cast<uint32_t>(length);
        const char* bytes = data.read(length);
        const std::pair<const char*, int64_t> parts[] = {
            { reinterpret_cast<const char*>(&l), 4 }, { reinterpret_cast<const char*>(&l), 4 }, { bytes, length },
            { reinterpret_cast<const char*>(&l), 4 }, { reinterpret_cast<const char*>(&l), 4 },
        };
        for (const auto& [part, size] : parts)
        {
            if (!stream_->write(part, size))
                return { false, errno };
        }
        return { true, 0 };
    }

    storage::result_type storage::update_data_block(int64_t offset, tools::binary_stream& data)
    {
        if (!stream_)
        {
            qCritical("file stream not opened %s", utf8(path_).c_str());
            return { false, 0 };
        }
        stream_->seek(offset);
        int64_t written_at = 0;
        const auto result = write_data_block(data, written_at);
        stream_->seek_to_end();
        return result;
    }

    bool storage::read_data_block(int64_t offset, tools::binary_stream& data)
    {
        if (!stream_)
            return false;
        last_error_ = 0;
        if (offset != -1)
            stream_->seek(offset);
        if (stream_->failed())
        {
            last_error_ = 6;
            return false;
        }
        if (stream_->at_end())
        {
            last_error_ = 1;
            return false;
        }

        uint32_t lengths[2] = {};
        if (!stream_->read(reinterpret_cast<char*>(lengths), sizeof(lengths)))
            return false;
        if (lengths[0] != lengths[1] || lengths[0] > block_size_limit())
            return false;

        const int64_t length = lengths[0];
        if (length > 0)
        {
            const int64_t start = data.get_output_pos();
            char* room = data.alloc_buffer(length);
            if (!stream_->read(room, length))
            {
                data.set_output_pos(start);
                return false;
            }
        }

        uint32_t trailing[2] = {};
        if (!stream_->read(reinterpret_cast<char*>(trailing), sizeof(trailing)))
            return false;
        return trailing[0] == lengths[0] && trailing[1] == lengths[0];
    }

    int64_t storage::get_offset() const { return stream_ ? stream_->position() : 0; }

    void storage::seek_to_end()
    {
        if (stream_)
            stream_->seek_to_end();
    }

    bool storage::read_file(const std::wstring& path, tools::binary_stream& data, encryption choice, const std::string& custom_key)
    {
        storage file(path);
        if (!file.open(open_mode::read, choice, custom_key, false))
            return false;

        auto& stream = *file.stream_;
        const int64_t size = stream.size();
        if (size == 0)
            return false;

        auto& in = stream.file();
        in.clear();
        in.seekg(0);
        const int64_t start = data.get_output_pos();
        if (stream.key().empty())
        {
            char* room = data.alloc_buffer(size);
            in.read(room, size);
            if (in.gcount() != size)
                data.set_output_pos(start + std::max<int64_t>(in.gcount(), 0));
        }
        else
        {
            char* room = data.alloc_buffer(size);
            int plain_length = 0;
            if (!tools::aes_decrypt(reinterpret_cast<uint8_t*>(room), plain_length, in, stream.key()))
            {
                data.set_output_pos(start);
                qCritical("failed to decrypt file: %s", utf8(path).c_str());
                return false;
            }
            data.set_output_pos(start + plain_length);
        }
        return in.good() || in.eof();
    }

    bool storage::write_file(const std::wstring& path, tools::binary_stream& data, encryption choice, const std::string& custom_key)
    {
        const int64_t length = data.available();
        if (length <= 0)
            return false;

        // The bytes go to a temporary file beside the target, which replaces it only once it is
        // complete: a crash or a failure in the middle leaves the previous file as it was.
        const std::wstring temp = replacement_path(path);
        bool written = false;
        {
            storage file(temp);
            if (!file.open(open_mode::rewrite, choice, custom_key, false))
                return false;

            auto& stream = *file.stream_;
            auto& out = stream.file();
            const char* bytes = data.read(length);
            out.seekp(0);
            bool encoded = true;
            if (stream.key().empty())
            {
                out.write(bytes, length);
            }
            else if (!tools::aes_encrypt(out, reinterpret_cast<const uint8_t*>(bytes), static_cast<int>(length), stream.key()))
            {
                qCritical("failed to encrypt file: %s", utf8(path).c_str());
                encoded = false;
            }
            out.flush();
            written = encoded && static_cast<bool>(out);
        }
        return finish_replacement(temp, path, written);
    }

    std::wstring replacement_path(const std::wstring& path) { return path + L".tmp"; }

    bool finish_replacement(const std::wstring& temp, const std::wstring& path, bool written)
    {
        std::error_code ec;
        if (written)
        {
            std::filesystem::rename(std::filesystem::path(utf8(temp)), std::filesystem::path(utf8(path)), ec);
            if (!ec)
                return true;
            qWarning("failed to replace %s: %s", utf8(path).c_str(), ec.message().c_str());
        }
        std::filesystem::remove(std::filesystem::path(utf8(temp)), ec);
        return false;
    }
}
