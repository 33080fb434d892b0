#include "common/text/formatted_text.h"

#include <algorithm>
#include <array>
#include <limits>
#include <utility>

namespace core::data
{
namespace
{
constexpr std::array<std::pair<format_type, std::string_view>, 12> type_names = {{
    {format_type::none, "none"},
    {format_type::bold, "bold"},
    {format_type::italic, "italic"},
    {format_type::underline, "underline"},
    {format_type::strikethrough, "strikethrough"},
    {format_type::inline_code, "inline_code"},
    {format_type::link, "link"},
    {format_type::mention, "mention"},
    {format_type::quote, "quote"},
    {format_type::pre, "pre"},
    {format_type::ordered_list, "ordered_list"},
    {format_type::unordered_list, "unordered_list"},
}};

// Positions come from outside (server replies, the clipboard); arithmetic on them is done in
// 64 bits and kept within the 32-bit range, so extreme values cannot overflow.
std::int32_t saturated(std::int64_t value)
{
    return std::int32_t(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                 std::numeric_limits<std::int32_t>::max()));
}

std::int64_t end_of(const text_range& range)
{
    return std::int64_t(range.offset) + range.length;
}
} // namespace

format_type format_type_from_name(std::string_view name)
{
    for (const auto& [type, text] : type_names)
    {
        if (text == name)
            return type;
    }
    return format_type::none;
}

std::string_view format_type_name(format_type type)
{
    for (const auto& [known, text] : type_names)
    {
        if (known == type)
            return text;
    }
    return {};
}

bool range_format::operator==(const range_format& other) const
{
    return type == other.type && range.offset == other.range.offset && range.length == other.range.length
           && data == other.data;
}

bool range_format::operator<(const range_format& other) const
{
    if (range.offset != other.range.offset)
        return range.offset < other.range.offset;
    if (range.length != other.range.length)
        return range.length < other.range.length;
    if (type != other.type)
        return type < other.type;
    // No data comes before data; data compares byte by byte, a prefix first.
    return data < other.data;
}

text_range intersect(const text_range& a, const text_range& b)
{
    const std::int64_t start = std::max(a.offset, b.offset);
    const std::int64_t end = std::min(end_of(a), end_of(b));
    if (end > start)
        return {std::int32_t(start), saturated(end - start), 1};
    return {0, 0, 1};
}

void drop_front(text_range& range, std::int32_t n)
{
    const std::int32_t count = std::max(0, std::min(range.length, n));
    range.offset = saturated(std::int64_t(range.offset) + count);
    range.length -= count;
}

void limit_length(text_range& range, std::int32_t n)
{
    range.length = std::max(0, std::min(range.length, n));
}

format_list::format_list(std::initializer_list<range_format> ranges)
    : ranges_(ranges)
{
}

std::vector<std::string_view> format_list::style_names() const
{
    std::vector<std::string_view> names;
    for (const auto& r : ranges_)
    {
        const std::string_view name = format_type_name(r.type);
        if (std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(name);
    }
    return names;
}

void format_list::sort()
{
    std::sort(ranges_.begin(), ranges_.end());
}

void format_list::set_range(const range_format& range)
{
    for (auto& r : ranges_)
    {
        if (r.type == range.type)
        {
            r.range = range.range;
            return;
        }
    }
    ranges_.append(range);
}

void format_list::resize(qsizetype size)
{
    ranges_.resize(size);
}

void format_list::on_text_inserted(std::int32_t position, std::int32_t count)
{
    for (auto& r : ranges_)
    {
        if (r.range.offset >= position)
            r.range.offset = saturated(std::int64_t(r.range.offset) + count);
        else if (end_of(r.range) >= position)
            r.range.length = saturated(std::int64_t(r.range.length) + count);
    }
}

void format_list::on_text_removed(std::int32_t end, std::int32_t count)
{
    if (count > end)
        return;

    const std::int64_t a = end;
    const std::int64_t n = count;
    for (auto& r : ranges_)
    {
        const std::int64_t e = r.range.offset;
        const std::int64_t f = r.range.length;
        if (e >= a)
        {
            r.range.offset = saturated(e - n);
        }
        else if (e + f >= a)
        {
            r.range.length = saturated(std::max<std::int64_t>(0, f - std::min(n, a - e)));
            if (a - n < e)
                r.range.offset = saturated(a - n);
        }
        else if (e + f > a - n)
        {
            r.range.length = saturated(std::max<std::int64_t>(0, a - n - e));
        }
    }
}

void format_list::clamp(std::int32_t text_length)
{
    bool changed = false;
    for (auto& r : ranges_)
    {
        if (r.range.offset < 0 || r.range.offset >= text_length)
        {
            if (r.range.offset != 0 || r.range.length != 0 || r.range.start_index != 1)
            {
                r.range = text_range{};
                changed = true;
            }
        }
        else if (text_length - r.range.offset < r.range.length)
        {
            r.range.length = text_length - r.range.offset;
            changed = true;
        }
    }
    if (changed)
        sort();
}

void format_list::remove_types(const std::function<bool(format_type)>& predicate)
{
    ranges_.removeIf([&predicate](const range_format& r) { return predicate(r.type); });
}

void format_list::remove_ranges(const std::function<bool(const range_format&)>& predicate)
{
    ranges_.removeIf(predicate);
}

void format_list::set_ordered_list_start(std::int32_t start_index)
{
    for (auto& r : ranges_)
    {
        if (r.type == format_type::ordered_list)
        {
            r.range.start_index = start_index;
            return;
        }
    }
}

void format_list::append(const range_format& range)
{
    ranges_.append(range);
}

void format_list::append(const format_list& other)
{
    ranges_.append(other.ranges_);
}

void format_list::erase(qsizetype first, qsizetype last)
{
    ranges_.erase(ranges_.begin() + first, ranges_.begin() + last);
}

range_format& format_list::operator[](qsizetype i)
{
    return ranges_[i];
}

const range_format& format_list::operator[](qsizetype i) const
{
    return ranges_[i];
}

qsizetype format_list::size() const
{
    return ranges_.size();
}

bool format_list::empty() const
{
    return ranges_.isEmpty();
}

format_list::const_iterator format_list::begin() const
{
    return ranges_.cbegin();
}

format_list::const_iterator format_list::end() const
{
    return ranges_.cend();
}

bool format_list::operator==(const format_list& other) const
{
    return ranges_ == other.ranges_;
}

bool format_list::operator!=(const format_list& other) const
{
    return !(*this == other);
}
} // namespace core::data

namespace core::tools
{
using core::data::format_type;

namespace
{
std::int32_t read_int(const rapidjson::Value& object, const char* name, std::int32_t fallback)
{
    const auto it = object.FindMember(name);
    return it != object.MemberEnd() && it->value.IsInt() ? it->value.GetInt() : fallback;
}

std::optional<std::string> read_data(const rapidjson::Value& object, const char* name)
{
    const auto it = object.FindMember(name);
    if (it == object.MemberEnd() || !it->value.IsString() || it->value.GetStringLength() == 0)
        return std::nullopt;
    return std::string(it->value.GetString(), it->value.GetStringLength());
}
} // namespace

core::data::format_list parse_formatted_text(const rapidjson::Value& node)
{
    core::data::format_list formats;
    if (!node.IsObject())
        return formats;

    for (auto member = node.MemberBegin(); member != node.MemberEnd(); ++member)
    {
        if (!member->value.IsArray())
            continue;
        const format_type type = core::data::format_type_from_name(
            std::string_view(member->name.GetString(), member->name.GetStringLength()));
        for (const auto& element : member->value.GetArray())
        {
            core::data::range_format range;
            range.type = type;
            if (element.IsObject())
            {
                range.range.offset = read_int(element, "offset", 0);
                range.range.length = read_int(element, "length", 0);
                range.range.start_index = read_int(element, "startIndex", 1);
                if (type == format_type::link)
                    range.data = read_data(element, "url");
                else if (type == format_type::pre)
                    range.data = read_data(element, "pre");
            }
            formats.append(range);
        }
    }
    return formats;
}

rapidjson::Value serialize_formatted_text(const core::data::format_list& formats,
                                          rapidjson::Document::AllocatorType& allocator)
{
    rapidjson::Value result(rapidjson::kObjectType);
    std::vector<format_type> order;
    for (const auto& r : formats)
    {
        if (std::find(order.begin(), order.end(), r.type) == order.end())
            order.push_back(r.type);
    }

    for (const format_type type : order)
    {
        const std::string_view name = core::data::format_type_name(type);
        if (name.empty())
            continue; // a type outside the table has no name to travel under

        rapidjson::Value ranges(rapidjson::kArrayType);
        for (const auto& r : formats)
        {
            if (r.type != type)
                continue;
            rapidjson::Value object(rapidjson::kObjectType);
            object.AddMember("offset", r.range.offset, allocator);
            object.AddMember("length", r.range.length, allocator);
            if (r.range.start_index > 1)
                object.AddMember("startIndex", r.range.start_index, allocator);
            if (r.data && type == format_type::link)
                object.AddMember("url", rapidjson::Value(r.data->data(), rapidjson::SizeType(r.data->size()), allocator),
                                 allocator);
            if (r.data && type == format_type::pre)
                object.AddMember("lang", rapidjson::Value(r.data->data(), rapidjson::SizeType(r.data->size()), allocator),
                                 allocator);
            ranges.PushBack(object, allocator);
        }
        result.AddMember(rapidjson::Value(rapidjson::StringRef(name.data(), rapidjson::SizeType(name.size()))), ranges,
                         allocator);
    }
    return result;
}
} // namespace core::tools
