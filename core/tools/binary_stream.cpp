#include "core/tools/binary_stream.h"
#include "core/tools/compression.h"

#include <algorithm>
#include <utility>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "common/files/file_utils.h"

namespace core::tools
{
    binary_stream::binary_stream(binary_stream&& other) noexcept
        : buffer_(std::move(other.buffer_))
        , write_pos_(std::exchange(other.write_pos_, 0))
        , read_pos_(std::exchange(other.read_pos_, 0))
    {
        other.buffer_.clear();
    }

    binary_stream& binary_stream::operator=(binary_stream&& other) noexcept
    {
        if (this != &other)
        {
            buffer_ = std::move(other.buffer_);
            other.buffer_.clear();
            write_pos_ = std::exchange(other.write_pos_, 0);
            read_pos_ = std::exchange(other.read_pos_, 0);
        }
        return *this;
    }

    void binary_stream::reserve(int64_t size)
    {
        if (size > 0 && static_cast<size_t>(size) > buffer_.capacity())
            buffer_.reserve(static_cast<size_t>(size));
    }

    void binary_stream::write_bytes(const void* data, int64_t size)
    {
        if (size <= 0)
            return;

        const int64_t needed = write_pos_ + size;
        if (needed > all_size())
        {
            const auto new_size = static_cast<size_t>(needed + 1);
            if (new_size > buffer_.capacity())
            {
                const size_t grown = buffer_.capacity() + buffer_.capacity() / 2;
                buffer_.reserve(std::max(new_size, grown));
            }
            buffer_.resize(new_size);
        }
        std::memcpy(buffer_.data() + write_pos_, data, static_cast<size_t>(size));
        write_pos_ = needed;
    }

    void binary_stream::write(std::string_view text)
    {
        if (!text.empty())
            write_bytes(text.data(), static_cast<int64_t>(text.size()));
    }

    void binary_stream::write(const QString& text)
    {
        if (!text.isEmpty())
        {
            const QByteArray utf8 = text.toUtf8();
            write_bytes(utf8.constData(), utf8.size());
        }
    }

    char* binary_stream::alloc_buffer(int64_t size)
    {
        if (size < 0)
            return nullptr;
        const int64_t needed = write_pos_ + size;
        if (needed > all_size())
            buffer_.resize(static_cast<size_t>(needed * 2));
        char* out = buffer_.data() + write_pos_;
        write_pos_ = needed;
        return out;
    }

    const char* binary_stream::read(int64_t size)
    {
        if (size < 0 || available() < size)
            return nullptr;
        const char* out = buffer_.data() + read_pos_;
        read_pos_ += size;
        return out;
    }

    void binary_stream::swap(stream& other)
    {
        if (auto bs = dynamic_cast<binary_stream*>(&other))
            swap(*bs);
    }

    void binary_stream::swap(binary_stream& other) noexcept
    {
        buffer_.swap(other.buffer_);
        std::swap(write_pos_, other.write_pos_);
        std::swap(read_pos_, other.read_pos_);
    }

    bool binary_stream::step_tlv(uint32_t type, uint32_t& length)
    {
        length = 0;
        if (available() < 8)
            return false;
        const auto record_type = read<uint32_t>();
        const auto record_length = read<uint32_t>();
        if (record_length == 0)
            return true;
        if (static_cast<int64_t>(record_length) > available())
            return false;
        if (record_type == type)
        {
            length = record_length;
            return true;
        }
        read_pos_ += record_length;
        return true;
    }

    bool binary_stream::load_from_file(const QString& path)
    {
        QFile file(path);
        if (!file.exists() || !file.open(QIODevice::ReadOnly))
            return false;

        const int64_t file_size = file.size();
        reserve(write_pos_ + file_size + 1);

        constexpr int64_t chunk_size = 65536;
        std::vector<char> chunk(chunk_size);
        while (!file.atEnd())
        {
            const qint64 got = file.read(chunk.data(), chunk_size);
            if (got < 0)
                return false;
            if (got == 0)
                break;
            write_bytes(chunk.data(), got);
        }
        return file.error() == QFileDevice::NoError;
    }

    bool binary_stream::save_2_file(const QString& path)
    {
        const auto size = available();
        const char* data = size > 0 ? buffer_.data() + read_pos_ : nullptr;
        read_pos_ = write_pos_;
        return save_bytes_to_file(data, size, path);
    }
}
