#pragma once

#include <rapidjson/document.h>

#include <QList>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The formatting of a message text as ranges over its UTF-16 code units, and its JSON form
// (one member per style, each an array of {"offset", "length", ...} objects).
namespace core::data
{
enum class format_type : std::int32_t
{
    none = 0,
    bold = 1 << 0,
    italic = 1 << 1,
    underline = 1 << 2,
    strikethrough = 1 << 3,
    inline_code = 1 << 4,
    link = 1 << 5,
    mention = 1 << 6,
    quote = 1 << 7,
    pre = 1 << 8,
    ordered_list = 1 << 9,
    unordered_list = 1 << 10,
};

// Exact, case-sensitive; any other name is none.
format_type format_type_from_name(std::string_view name);
// Empty for a value outside the table.
std::string_view format_type_name(format_type type);

struct text_range
{
    std::int32_t offset = 0;
    std::int32_t length = 0;
    std::int32_t start_index = 1; // first item number of an ordered list
};

struct range_format
{
    format_type type = format_type::none;
    text_range range;
    std::optional<std::string> data; // the URL of a link, the language of a code block

    // start_index takes no part in equality or order.
    bool operator==(const range_format& other) const;
    bool operator<(const range_format& other) const;
};

// The common part of two ranges, (0, 0) when they do not overlap.
text_range intersect(const text_range& a, const text_range& b);
// Removes up to n code units from the range's front.
void drop_front(text_range& range, std::int32_t n);
// Length becomes the smaller of length and n, not below 0.
void limit_length(text_range& range, std::int32_t n);

// An ordered list of ranges, implicitly shared (copy on write). Ranges may overlap.
class format_list
{
public:
    using const_iterator = QList<range_format>::const_iterator;

    format_list() = default;
    format_list(std::initializer_list<range_format> ranges);

    std::vector<std::string_view> style_names() const;
    void sort();
    // The first range of the same type takes the argument's place; otherwise it is appended.
    void set_range(const range_format& range);
    void resize(qsizetype size);
    void on_text_inserted(std::int32_t position, std::int32_t count = 1);
    void on_text_removed(std::int32_t end, std::int32_t count);
    // Makes every range fit a text of the given length; sorts when anything changed.
    void clamp(std::int32_t text_length);
    void remove_types(const std::function<bool(format_type)>& predicate);
    void remove_ranges(const std::function<bool(const range_format&)>& predicate);
    void set_ordered_list_start(std::int32_t start_index);

    void append(const range_format& range);
    void append(const format_list& other);
    void erase(qsizetype first, qsizetype last);
    range_format& operator[](qsizetype i);
    const range_format& operator[](qsizetype i) const;
    qsizetype size() const;
    bool empty() const;
    const_iterator begin() const;
    const_iterator end() const;

    bool operator==(const format_list& other) const;
    bool operator!=(const format_list& other) const;

private:
    QList<range_format> ranges_;
};
} // namespace core::data

namespace core::tools
{
// Never fails: wrong types fall back to defaults, unknown styles become none,
// and a value that is not an object gives an empty list.
core::data::format_list parse_formatted_text(const rapidjson::Value& node);
rapidjson::Value serialize_formatted_text(const core::data::format_list& formats,
                                          rapidjson::Document::AllocatorType& allocator);
} // namespace core::tools
