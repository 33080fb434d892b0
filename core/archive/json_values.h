#pragma once

// Typed reads of JSON members for the archive's readers: a member is taken only when its value
// has the expected JSON type; otherwise the target keeps what it held.

#include <cstdint>
#include <string>
#include <string_view>

#include <rapidjson/document.h>

#include <QString>

namespace core::archive::json
{
    using value = rapidjson::Value;
    using allocator = rapidjson::Document::AllocatorType;

    inline const value* member(const value& node, const char* name)
    {
        if (!node.IsObject())
            return nullptr;
        const auto it = node.FindMember(name);
        return it == node.MemberEnd() ? nullptr : &it->value;
    }

    inline std::string_view view(const value& v) { return { v.GetString(), v.GetStringLength() }; }

    inline bool get(const value& node, const char* name, std::string& out)
    {
        const auto* v = member(node, name);
        if (!v || !v->IsString())
            return false;
        out.assign(v->GetString(), v->GetStringLength());
        return true;
    }

    inline bool get(const value& node, const char* name, QString& out)
    {
        const auto* v = member(node, name);
        if (!v || !v->IsString())
            return false;
        out = QString::fromUtf8(v->GetString(), static_cast<qsizetype>(v->GetStringLength()));
        return true;
    }

    inline bool get(const value& node, const char* name, int64_t& out)
    {
        const auto* v = member(node, name);
        if (!v || !v->IsInt64())
            return false;
        out = v->GetInt64();
        return true;
    }

    inline bool get(const value& node, const char* name, int32_t& out)
    {
        const auto* v = member(node, name);
        if (!v || !v->IsInt())
            return false;
        out = v->GetInt();
        return true;
    }

    // A JSON boolean, or (when integers_count) an integer: not 0 is true.
    inline bool get_flag(const value& node, const char* name, bool& out, bool integers_count = true)
    {
        const auto* v = member(node, name);
        if (!v)
            return false;
        if (v->IsBool())
        {
            out = v->GetBool();
            return true;
        }
        if (integers_count && (v->IsInt64() || v->IsUint64()))
        {
            out = v->IsInt64() ? v->GetInt64() != 0 : v->GetUint64() != 0;
            return true;
        }
        return false;
    }

    inline value string_value(std::string_view text, allocator& a)
    {
        return value(text.data(), static_cast<rapidjson::SizeType>(text.size()), a);
    }

    inline value string_value(const QString& text, allocator& a)
    {
        const QByteArray utf8 = text.toUtf8();
        return value(utf8.constData(), static_cast<rapidjson::SizeType>(utf8.size()), a);
    }

    // Compact JSON text of a value.
    std::string to_text(const value& v);
}
