#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <QString>

namespace core::tools
{
    // Byte-stream interface shared by the core's buffers and the stream values of collections.
    class stream
    {
    public:
        virtual ~stream() = default;

        virtual void write_bytes(const void* data, int64_t size) = 0;
        virtual int64_t all_size() const = 0;
        virtual int64_t available() const = 0;
        virtual char* get_data() = 0;
        virtual char* read_available() = 0;
        virtual void swap(stream& other) = 0;
        virtual void reserved() {}
    };

    // A growable byte buffer with a write position and a read position; the bytes between
    // the two are the unread data. After a write that grew the buffer, one zero byte
    // follows the written data.
    class binary_stream : public stream
    {
    public:
        binary_stream() = default;
        binary_stream(const binary_stream&) = default;
        binary_stream& operator=(const binary_stream&) = default;
        binary_stream(binary_stream&& other) noexcept;
        binary_stream& operator=(binary_stream&& other) noexcept;
        ~binary_stream() override = default;

        void write_bytes(const void* data, int64_t size) override;
        int64_t all_size() const override { return static_cast<int64_t>(buffer_.size()); }
        int64_t available() const override { return write_pos_ - read_pos_; }
        char* get_data() override { return buffer_.empty() ? nullptr : buffer_.data(); }
        const char* get_data() const { return buffer_.empty() ? nullptr : buffer_.data(); }
        char* read_available() override { return available() > 0 ? buffer_.data() + read_pos_ : nullptr; }
        const char* read_available() const { return available() > 0 ? buffer_.data() + read_pos_ : nullptr; }
        void swap(stream& other) override;
        void swap(binary_stream& other) noexcept;

        void write(const std::string& text) { write(std::string_view(text)); }
        void write(std::string_view text);
        void write(const QString& text);

        // Room for `size` bytes at the write position, filled by the caller.
        char* alloc_buffer(int64_t size);
        void resize(int64_t size) { buffer_.resize(static_cast<size_t>(size)); }
        void reserve(int64_t size);

        // Pointer to `size` unread bytes, advancing the read position; null when fewer remain.
        const char* read(int64_t size);

        // A number of the machine's (little-endian) order; 0 when too few bytes remain.
        template <typename T>
        T read()
        {
            static_assert(std::is_trivially_copyable_v<T>);
            T value{};
            if (const char* p = read(static_cast<int64_t>(sizeof(T))))
                std::memcpy(&value, p, sizeof(T));
            return value;
        }

        void reset() { read_pos_ = write_pos_ = 0; }
        void reset_out() { read_pos_ = 0; }

        int64_t get_output_pos() const { return write_pos_; }
        int64_t get_input_pos() const { return read_pos_; }
        void set_output_pos(int64_t pos) { write_pos_ = pos; }
        void set_input_pos(int64_t pos) { read_pos_ = pos; }

        // Steps to the next tlv record of `type`: true with its length and the read position at
        // its value; true with length 0 after skipping another record (or for an empty one);
        // false when no whole record header or value remains.
        bool step_tlv(uint32_t type, uint32_t& length);

        bool load_from_file(const QString& path);
        bool save_2_file(const QString& path);

    private:
        std::vector<char> buffer_;
        int64_t write_pos_ = 0;
        int64_t read_pos_ = 0;
    };
}
