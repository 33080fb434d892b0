#pragma once

// Typed reads of server JSON: a member is looked up by its exact name and taken only with the
// expected JSON type; otherwise the target keeps what it held.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include <QByteArray>
#include <QString>

#include <rapidjson/document.h>

namespace core::tools
{
    using json_allocator = rapidjson::Document::AllocatorType;

    // The member of an object, or null when the value is no object or lacks the member.
    inline const rapidjson::Value* find_member(const rapidjson::Value& node, std::string_view name)
    {
        if (!node.IsObject())
            return nullptr;
        const auto it = node.FindMember(rapidjson::Value(rapidjson::StringRef(name.data(), name.size())));
        return it == node.MemberEnd() ? nullptr : &it->value;
    }

    inline std::string_view string_view_of(const rapidjson::Value& value)
    {
        return { value.GetString(), value.GetStringLength() };
    }

    // Several members of an object found in one pass: out[i] is the member named names[i], or
    // null. For readers that take many members of one object.
    template <size_t N>
    std::array<const rapidjson::Value*, N> find_members(const rapidjson::Value& node, const std::array<std::string_view, N>& names)
    {
        std::array<const rapidjson::Value*, N> out{};
        if (!node.IsObject())
            return out;
        for (auto m = node.MemberBegin(); m != node.MemberEnd(); ++m)
        {
            const std::string_view name(m->name.GetString(), m->name.GetStringLength());
            for (size_t i = 0; i < N; ++i)
            {
                if (!out[i] && names[i] == name)
                {
                    out[i] = &m->value;
                    break;
                }
            }
        }
        return out;
    }

    // Typed reads of a member found before (null when absent).
    inline bool value_of(const rapidjson::Value* v, std::string& out)
    {
        if (!v || !v->IsString())
            return false;
        out.assign(v->GetString(), v->GetStringLength());
        return true;
    }

    inline bool value_of(const rapidjson::Value* v, int64_t& out)
    {
        if (!v || !v->IsInt64())
            return false;
        out = v->GetInt64();
        return true;
    }

    inline bool value_of(const rapidjson::Value* v, uint32_t& out)
    {
        if (!v || !v->IsUint())
            return false;
        out = v->GetUint();
        return true;
    }

    inline QString qstring_of(const rapidjson::Value& value)
    {
        return QString::fromUtf8(value.GetString(), static_cast<qsizetype>(value.GetStringLength()));
    }

    // A string member into a text; true when it was taken.
    inline bool unserialize_value(const rapidjson::Value& node, std::string_view name, std::string& out)
    {
        return value_of(find_member(node, name), out);
    }

    inline bool unserialize_value(const rapidjson::Value& node, std::string_view name, QString& out)
    {
        const auto* v = find_member(node, name);
        if (!v || !v->IsString())
            return false;
        out = qstring_of(*v);
        return true;
    }

    // An "integer": a number that fits a signed 64-bit integer.
    inline bool unserialize_value(const rapidjson::Value& node, std::string_view name, int64_t& out)
    {
        return value_of(find_member(node, name), out);
    }

    inline bool unserialize_value(const rapidjson::Value& node, std::string_view name, int32_t& out)
    {
        const auto* v = find_member(node, name);
        if (!v || !v->IsInt())
            return false;
        out = v->GetInt();
        return true;
    }

    // A "count": a number that fits an unsigned 32-bit integer.
    inline bool unserialize_value(const rapidjson::Value& node, std::string_view name, uint32_t& out)
    {
        return value_of(find_member(node, name), out);
    }

    // A "flag": true or false, or an integer that fits 32 bits (signed or unsigned), non-zero
    // meaning true.
    inline bool is_flag(const rapidjson::Value& v)
    {
        return v.IsBool() || v.IsInt() || v.IsUint();
    }

    inline bool flag_of(const rapidjson::Value& v)
    {
        if (v.IsBool())
            return v.GetBool();
        return v.IsInt() ? v.GetInt() != 0 : v.GetUint() != 0;
    }

    inline bool flag_value_of(const rapidjson::Value* v, bool& out)
    {
        if (!v || !is_flag(*v))
            return false;
        out = flag_of(*v);
        return true;
    }

    inline bool unserialize_flag(const rapidjson::Value& node, std::string_view name, bool& out)
    {
        return flag_value_of(find_member(node, name), out);
    }

    // JSON strings whose bytes are copied into the document.
    inline rapidjson::Value make_string(std::string_view text, json_allocator& a)
    {
        return rapidjson::Value(text.data(), static_cast<rapidjson::SizeType>(text.size()), a);
    }

    inline rapidjson::Value make_string(const QString& text, json_allocator& a)
    {
        const QByteArray utf8 = text.toUtf8();
        return rapidjson::Value(utf8.constData(), static_cast<rapidjson::SizeType>(utf8.size()), a);
    }

    // Adds a member whose name is a literal kept by the program.
    template <typename T>
    void add_member(rapidjson::Value& node, const char* name, T&& value, json_allocator& a)
    {
        node.AddMember(rapidjson::StringRef(name), std::forward<T>(value), a);
    }

    // Compact JSON text of a value.
    std::string make_json_text(const rapidjson::Value& value);
}
