#include "core/tools/tlv.h"

#include <bit>

#include <QByteArray>

namespace core::tools
{
    namespace
    {
        // Numbers go to disk little-endian; this machine stores them that way.
        static_assert(std::endian::native == std::endian::little);

        void write_u32(binary_stream& stream, uint32_t value) { stream.write_bytes(&value, sizeof(value)); }
    }

    tlv::tlv(uint32_t type, const QString& text)
        : type_(type)
    {
        value_.write(text);
    }

    tlv::tlv(uint32_t type, int32_t value)
        : type_(type)
    {
        value_.write_bytes(&value, sizeof(value));
    }

    tlv::tlv(uint32_t type, bool value)
        : type_(type)
    {
        const char byte = value ? 1 : 0;
        value_.write_bytes(&byte, 1);
    }

    tlv::tlv(uint32_t type, char value)
        : type_(type)
    {
        value_.write_bytes(&value, 1);
    }

    tlv::tlv(uint32_t type, const binary_stream& value)
        : type_(type)
        , value_(value)
    {
    }

    template <>
    void tlv::set_value<std::string_view>(const std::string_view& value)
    {
        value_.reset();
        value_.write(value);
    }

    template <>
    void tlv::set_value<std::string>(const std::string& value)
    {
        set_value<std::string_view>(std::string_view(value));
    }

    template <>
    void tlv::set_value<binary_stream>(const binary_stream& value)
    {
        value_ = value;
    }

    template <>
    void tlv::set_value<tlvpack>(const tlvpack& value)
    {
        value.serialize(value_);
    }

    template <>
    void tlv::set_value<iserializable_tlv>(const iserializable_tlv& value)
    {
        tlvpack pack;
        value.serialize(pack);
        pack.serialize(value_);
    }

    std::string tlv::get_value(const std::string& def) const
    {
        const auto size = value_.available();
        if (size <= 0)
            return def;
        std::string out(value_.read_available(), static_cast<size_t>(size));
        value_.reset_out();
        return out;
    }

    QString tlv::get_value(const QString& def) const
    {
        const auto size = value_.available();
        if (size <= 0)
            return def;
        return QString::fromUtf8(value_.read_available(), static_cast<qsizetype>(size));
    }

    template <>
    std::string tlv::get_value<std::string>() const
    {
        return get_value(std::string());
    }

    template <>
    QString tlv::get_value<QString>() const
    {
        return get_value(QString());
    }

    template <>
    int32_t tlv::get_value<int32_t>() const
    {
        const auto value = value_.read<int32_t>();
        value_.reset_out();
        return value;
    }

    template <>
    binary_stream tlv::get_value<binary_stream>() const
    {
        return value_;
    }

    // tlvpack

    tlvpack::tlvpack(const tlvpack& other)
    {
        records_.reserve(other.records_.size());
        for (const auto& record : other.records_)
            records_.push_back(std::make_shared<tlv>(*record));
    }

    tlvpack& tlvpack::operator=(const tlvpack& other)
    {
        if (this != &other)
        {
            tlvpack copy(other);
            records_.swap(copy.records_);
            cursor_ = 0;
            has_cursor_ = false;
        }
        return *this;
    }

    void tlvpack::push_child(tlv&& record)
    {
        records_.push_back(std::make_shared<tlv>(std::move(record)));
    }

    void tlvpack::push_child(tlv_ptr record)
    {
        if (record)
            records_.push_back(std::move(record));
    }

    void tlvpack::serialize(binary_stream& stream) const
    {
        int64_t total = 0;
        for (const auto& record : records_)
        {
            if (record->value_stream().all_size() > 0)
                total += record->value_stream().all_size() + 8;
        }
        stream.reserve(stream.get_output_pos() + total + 1);

        for (const auto& record : records_)
        {
            auto& value = record->value_stream();
            if (value.all_size() == 0)
                continue;
            const auto length = value.available();
            write_u32(stream, record->get_type());
            write_u32(stream, static_cast<uint32_t>(length));
            if (length > 0)
                stream.write_bytes(value.read_available(), length);
            value.reset_out();
        }
    }

    bool tlvpack::unserialize(binary_stream& stream)
    {
        while (stream.available() > 0)
        {
            auto record = std::make_shared<tlv>();
            if (stream.available() < 8)
            {
                stream.read(stream.available());
                records_.push_back(std::move(record));
                return true;
            }
            const auto type = stream.read<uint32_t>();
            const auto length = stream.read<uint32_t>();
            if (length > 0)
            {
                const char* data = stream.read(static_cast<int64_t>(length));
                if (!data)
                    return false;
                record->value_stream().write_bytes(data, length);
            }
            record->set_type(type);
            records_.push_back(std::move(record));
        }
        return true;
    }

    tlv_ptr tlvpack::get_item(uint32_t type) const
    {
        for (const auto& record : records_)
        {
            if (record->get_type() == type)
                return record;
        }
        return nullptr;
    }

    tlv_ptr tlvpack::get_first()
    {
        cursor_ = 0;
        has_cursor_ = true;
        return records_.empty() ? nullptr : records_.front();
    }

    tlv_ptr tlvpack::get_next()
    {
        if (!has_cursor_ || cursor_ >= records_.size())
            return nullptr;
        ++cursor_;
        return cursor_ < records_.size() ? records_[cursor_] : nullptr;
    }

    tlvpack tlvpack::from_tlv(const tlv& record)
    {
        tlvpack pack;
        pack.unserialize(const_cast<tlv&>(record).value_stream());
        return pack;
    }
}
