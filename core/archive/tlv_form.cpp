#include "core/archive/tlv_form.h"

#include <bit>

#include <QByteArray>

namespace core::archive::tlv_form
{
    static_assert(std::endian::native == std::endian::little, "stored forms are little-endian");

    bool pack_view::parse(std::string_view bytes)
    {
        items_.clear();
        ok_ = true;
        const char* p = bytes.data();
        size_t left = bytes.size();
        while (left >= 8)
        {
            uint32_t header[2];
            std::memcpy(header, p, sizeof(header));
            p += 8;
            left -= 8;
            if (header[1] > left)
            {
                ok_ = false;
                return false;
            }
            items_.push_back({ header[0], p, header[1] });
            p += header[1];
            left -= header[1];
        }
        return true;
    }

    void writer::bytes(uint32_t type, const void* data, size_t size)
    {
        if (size == 0)
            return;
        const uint32_t header[2] = { type, static_cast<uint32_t>(size) };
        out_.write_bytes(header, sizeof(header));
        out_.write_bytes(data, static_cast<int64_t>(size));
    }

    void writer::qtext(uint32_t type, const QString& value)
    {
        if (value.isEmpty())
            return;
        const QByteArray utf8 = value.toUtf8();
        bytes(type, utf8.constData(), static_cast<size_t>(utf8.size()));
    }

    int64_t writer::begin(uint32_t type)
    {
        const int64_t mark = out_.get_output_pos();
        const uint32_t header[2] = { type, 0 };
        out_.write_bytes(header, sizeof(header));
        return mark;
    }

    void writer::end(int64_t mark)
    {
        const int64_t length = out_.get_output_pos() - mark - 8;
        if (length <= 0)
        {
            out_.set_output_pos(mark);
            return;
        }
        const uint32_t size = static_cast<uint32_t>(length);
        std::memcpy(out_.get_data() + mark + 4, &size, sizeof(size));
    }
}
