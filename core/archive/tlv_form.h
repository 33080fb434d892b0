#pragma once

// The archive's stored forms are tlv packs: records [u32 type][u32 length][length bytes],
// little-endian, back to back, a record with an empty value never written. The archive writes
// and reads millions of them, so it works on the bytes directly: the writer appends records to
// a byte stream (nested packs are written in place and their length patched afterwards), and
// the view parses a pack without copying its values.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <boost/container/small_vector.hpp>

#include <QString>

#include "core/tools/binary_stream.h"

namespace core::archive::tlv_form
{
    // One record of a parsed pack; its value points into the parsed bytes.
    struct item
    {
        uint32_t type = 0;
        const char* data = nullptr;
        uint32_t size = 0;

        std::string_view view() const { return { data, size }; }
        std::string text() const { return std::string(view()); }
        QString qtext() const { return size ? QString::fromUtf8(data, static_cast<qsizetype>(size)) : QString(); }

        // A number from the value's first bytes; 0 when the value is shorter than the number.
        template <typename T>
        T number() const
        {
            T value{};
            if (size >= sizeof(T))
                std::memcpy(&value, data, sizeof(T));
            return value;
        }
        int64_t i64() const { return number<int64_t>(); }
        int32_t i32() const { return number<int32_t>(); }
        uint32_t u32() const { return number<uint32_t>(); }
        double f64() const { return number<double>(); }
        // The first byte; false for an empty value.
        bool flag() const { return size > 0 && data[0] != 0; }
    };

    // A parsed pack. A record whose length runs past the end makes the pack malformed (the
    // records before it stay); a trailing fragment shorter than a record header is ignored.
    class pack_view
    {
    public:
        pack_view() = default;
        explicit pack_view(std::string_view bytes) { parse(bytes); }
        explicit pack_view(const item& nested) { parse(nested.view()); }

        bool parse(std::string_view bytes);
        bool ok() const { return ok_; }

        const item* find(uint32_t type) const
        {
            for (const auto& i : items_)
                if (i.type == type)
                    return &i;
            return nullptr;
        }
        bool has(uint32_t type) const { return find(type) != nullptr; }
        const boost::container::small_vector<item, 24>& items() const { return items_; }
        size_t size() const { return items_.size(); }

    private:
        // Most packs hold few records: they are kept without a heap allocation.
        boost::container::small_vector<item, 24> items_;
        bool ok_ = true;
    };

    // Appends records to a stream; records with an empty value are left out.
    class writer
    {
    public:
        explicit writer(tools::binary_stream& out)
            : out_(out)
        {
        }

        void bytes(uint32_t type, const void* data, size_t size);
        void text(uint32_t type, std::string_view value) { bytes(type, value.data(), value.size()); }
        void qtext(uint32_t type, const QString& value);
        void i64(uint32_t type, int64_t value) { bytes(type, &value, sizeof(value)); }
        void i32(uint32_t type, int32_t value) { bytes(type, &value, sizeof(value)); }
        void u32(uint32_t type, uint32_t value) { bytes(type, &value, sizeof(value)); }
        void f64(uint32_t type, double value) { bytes(type, &value, sizeof(value)); }
        void flag(uint32_t type, bool value)
        {
            const char b = value ? 1 : 0;
            bytes(type, &b, 1);
        }

        // A nested pack: records written between begin and end become the value of one record,
        // which is dropped again when nothing was written into it.
        int64_t begin(uint32_t type);
        void end(int64_t mark);

        tools::binary_stream& stream() { return out_; }

    private:
        tools::binary_stream& out_;
    };

    // The unread bytes of a stream.
    inline std::string_view unread(const tools::binary_stream& s)
    {
        return s.available() > 0 ? std::string_view(s.read_available(), static_cast<size_t>(s.available())) : std::string_view();
    }
}
