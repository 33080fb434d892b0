#pragma once

#include <cstdint>
#include <vector>
#include <memory>
#include <string>
#include <string_view>

#include <QString>

#include "core/tools/binary_stream.h"

namespace core::tools
{
    class tlvpack;

    class iserializable_tlv
    {
    public:
        virtual ~iserializable_tlv() = default;
        virtual void serialize(tlvpack& pack) const = 0;
        virtual bool unserialize(const tlvpack& pack) = 0;
    };

    // One record: [u32 type][u32 length][length bytes], little-endian.
    class tlv
    {
    public:
        tlv() = default;
        tlv(uint32_t type, const QString& text);
        tlv(uint32_t type, int32_t value);
        tlv(uint32_t type, bool value);
        tlv(uint32_t type, char value);
        tlv(uint32_t type, const binary_stream& value);
        virtual ~tlv() = default;

        uint32_t get_type() const { return type_; }
        void set_type(uint32_t type) { type_ = type; }

        template <typename T>
        void set_value(const T& value);

        template <typename T>
        T get_value() const;

        std::string get_value(const std::string& def) const;
        QString get_value(const QString& def) const;

        const binary_stream& value_stream() const { return value_; }
        binary_stream& value_stream() { return value_; }

    private:
        uint32_t type_ = 0;
        mutable binary_stream value_;
    };

    using tlv_ptr = std::shared_ptr<tlv>;

    // An ordered list of records; records are shared with whoever takes them out.
    class tlvpack
    {
    public:
        tlvpack() = default;
        tlvpack(const tlvpack& other);
        tlvpack& operator=(const tlvpack& other);
        tlvpack(tlvpack&&) noexcept = default;
        tlvpack& operator=(tlvpack&&) noexcept = default;
        virtual ~tlvpack() = default;

        void push_child(tlv&& record);
        void push_child(tlv_ptr record);

        void serialize(binary_stream& stream) const;
        bool unserialize(binary_stream& stream);

        tlv_ptr get_item(uint32_t type) const;
        tlv_ptr get_first();
        tlv_ptr get_next();
        size_t size() const { return records_.size(); }
        void reserve(size_t count) { records_.reserve(count); }

        static tlvpack from_tlv(const tlv& record);

    private:
        std::vector<tlv_ptr> records_;
        size_t cursor_ = 0;
        bool has_cursor_ = false;
    };

    template <>
    void tlv::set_value<std::string>(const std::string& value);
    template <>
    void tlv::set_value<std::string_view>(const std::string_view& value);
    template <>
    void tlv::set_value<binary_stream>(const binary_stream& value);
    template <>
    void tlv::set_value<tlvpack>(const tlvpack& value);
    template <>
    void tlv::set_value<iserializable_tlv>(const iserializable_tlv& value);

    template <>
    std::string tlv::get_value<std::string>() const;
    template <>
    QString tlv::get_value<QString>() const;
    template <>
    int32_t tlv::get_value<int32_t>() const;
    template <>
    binary_stream tlv::get_value<binary_stream>() const;
}
