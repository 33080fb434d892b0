#include "common/text/formatted_text.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <gtest/gtest.h>

#include <limits>

using core::data::format_list;
using core::data::format_type;
using core::data::range_format;
using core::data::text_range;

namespace
{
range_format range(format_type type, int offset, int length, int startIndex = 1,
                   std::optional<std::string> data = std::nullopt)
{
    return range_format{type, text_range{offset, length, startIndex}, std::move(data)};
}

format_list parse(const char* json)
{
    rapidjson::Document document;
    document.Parse(json);
    return core::tools::parse_formatted_text(document);
}

std::string serialize(const format_list& formats)
{
    rapidjson::Document document;
    const rapidjson::Value value = core::tools::serialize_formatted_text(formats, document.GetAllocator());
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    value.Accept(writer);
    return buffer.GetString();
}

std::vector<std::pair<int, int>> spans(const format_list& formats)
{
    std::vector<std::pair<int, int>> result;
    for (const auto& r : formats)
        result.emplace_back(r.range.offset, r.range.length);
    return result;
}
} // namespace

TEST(FormattedTextTest, TypeNames)
{
    EXPECT_EQ(core::data::format_type_from_name("ordered_list"), format_type::ordered_list);
    EXPECT_EQ(core::data::format_type_from_name("Bold"), format_type::none);
    EXPECT_EQ(core::data::format_type_name(format_type::inline_code), "inline_code");
    EXPECT_EQ(core::data::format_type_name(format_type(3)), "");
}

TEST(FormattedTextTest, WritesOneMemberPerStyle)
{
    const format_list formats{range(format_type::bold, 0, 4), range(format_type::ordered_list, 5, 10, 3),
                              range(format_type::link, 1, 2), range(format_type::link, 3, 1, 1, "https://a.example/"),
                              range(format_type::pre, 6, 2, 1, "cpp"), range(format_type::bold, 9, 1)};
    EXPECT_EQ(serialize(formats),
              "{\"bold\":[{\"offset\":0,\"length\":4},{\"offset\":9,\"length\":1}],"
              "\"ordered_list\":[{\"offset\":5,\"length\":10,\"startIndex\":3}],"
              "\"link\":[{\"offset\":1,\"length\":2},{\"offset\":3,\"length\":1,\"url\":\"https://a.example/\"}],"
              "\"pre\":[{\"offset\":6,\"length\":2,\"lang\":\"cpp\"}]}");
    EXPECT_EQ(serialize(format_list()), "{}");
}

TEST(FormattedTextTest, ReadsWhatItCanAndDefaultsTheRest)
{
    const format_list formats = parse(R"({
        "bold": [{"offset": 0, "length": 4}],
        "link": [{"offset": 1, "length": 2, "url": ""}, {"offset": 3, "length": 1, "url": "https://a.example/"}],
        "pre": [{"offset": 6, "length": 2, "lang": "cpp"}, {"offset": 8, "length": 1, "pre": "go"}],
        "Bold": [{"offset": 1, "length": 1}],
        "ordered_list": [{"offset": 5, "length": 10, "startIndex": 3}],
        "italic": [{"offset": 1.5, "length": "2"}, {"offset": 4294967296, "length": -3}, 7],
        "quote": {"offset": 1},
        "mention": []
    })");

    const format_list expected{range(format_type::bold, 0, 4),
                               range(format_type::link, 1, 2),
                               range(format_type::link, 3, 1, 1, "https://a.example/"),
                               range(format_type::pre, 6, 2),
                               range(format_type::pre, 8, 1, 1, "go"),
                               range(format_type::none, 1, 1),
                               range(format_type::ordered_list, 5, 10, 3),
                               range(format_type::italic, 0, 0),
                               range(format_type::italic, 0, -3),
                               range(format_type::italic, 0, 0)};
    EXPECT_EQ(formats, expected);
    EXPECT_EQ(formats[6].range.start_index, 3);
    EXPECT_EQ(formats[0].range.start_index, 1);

    EXPECT_EQ(parse("[1,2]").size(), 0);
    EXPECT_EQ(parse("\"bold\"").size(), 0);
    // An unknown style travels on as "none".
    EXPECT_EQ(serialize(parse(R"({"sparkle":[{"offset":1,"length":2}]})")), "{\"none\":[{\"offset\":1,\"length\":2}]}");
}

TEST(FormattedTextTest, EditsKeepRangesInPlace)
{
    format_list inserted{range(format_type::bold, 5, 2), range(format_type::italic, 2, 3), range(format_type::quote, 0, 1)};
    inserted.on_text_inserted(5, 3);
    EXPECT_EQ(spans(inserted), (std::vector<std::pair<int, int>>{{8, 2}, {2, 6}, {0, 1}}));

    format_list removed{range(format_type::bold, 8, 5), range(format_type::bold, 7, 2), range(format_type::bold, 2, 5),
                        range(format_type::bold, 1, 3), range(format_type::bold, 12, 2)};
    removed.on_text_removed(10, 4);
    EXPECT_EQ(spans(removed), (std::vector<std::pair<int, int>>{{6, 3}, {7, 0}, {2, 4}, {1, 3}, {8, 2}}));

    const format_list before = removed;
    removed.on_text_removed(3, 4); // more than there is before the end
    EXPECT_EQ(removed, before);
}

TEST(FormattedTextTest, ClampFitsRangesToTheTextAndSorts)
{
    format_list formats{range(format_type::italic, 6, 1, 4), range(format_type::bold, 0, 10), range(format_type::bold, -2, 1)};
    formats.clamp(4);
    EXPECT_EQ(spans(formats), (std::vector<std::pair<int, int>>{{0, 0}, {0, 0}, {0, 4}}));
    EXPECT_EQ(formats[0].range.start_index, 1);
    EXPECT_EQ(formats[1].range.start_index, 1);

    format_list fitting{range(format_type::bold, 3, 1), range(format_type::bold, 0, 1)};
    fitting.clamp(4);
    EXPECT_EQ(spans(fitting), (std::vector<std::pair<int, int>>{{3, 1}, {0, 1}}));
}

TEST(FormattedTextTest, ExtremePositionsFromOutsideDoNotOverflow)
{
    constexpr int maxInt = std::numeric_limits<int>::max();
    format_list formats = parse(R"({"bold":[{"offset":2147483647,"length":2147483647},{"offset":-2147483648,"length":2147483647}]})");
    formats.on_text_inserted(0, maxInt);
    EXPECT_EQ(formats[0].range.offset, maxInt);
    formats.on_text_removed(maxInt, maxInt);
    formats.clamp(10);
    for (const auto& r : formats)
    {
        EXPECT_GE(r.range.offset, 0);
        EXPECT_LE(std::int64_t(r.range.offset) + r.range.length, 10);
    }

    EXPECT_EQ(core::data::intersect({maxInt, maxInt, 1}, {0, maxInt, 1}).length, 0);
    text_range front{maxInt - 1, maxInt, 1};
    core::data::drop_front(front, 5);
    EXPECT_EQ(front.offset, maxInt);
}

TEST(FormattedTextTest, ListOperations)
{
    format_list formats{range(format_type::link, 4, 2, 1, "u"), range(format_type::bold, 0, 1),
                        range(format_type::ordered_list, 1, 2), range(format_type::link, 1, 1)};

    formats.set_range(range(format_type::link, 7, 3, 2));
    EXPECT_EQ(formats[0], range(format_type::link, 7, 3, 1, "u"));
    formats.set_range(range(format_type::quote, 9, 1));
    EXPECT_EQ(formats.size(), 5);

    formats.set_ordered_list_start(5);
    EXPECT_EQ(formats[2].range.start_index, 5);

    auto names = formats.style_names();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string_view>{"bold", "link", "ordered_list", "quote"}));

    // Copies share until one of them changes.
    const format_list copy = formats;
    formats.remove_types([](format_type t) { return t == format_type::link; });
    EXPECT_EQ(formats.size(), 3);
    EXPECT_EQ(copy.size(), 5);
    formats.remove_ranges([](const range_format& r) { return r.range.offset == 9; });
    EXPECT_EQ(formats.size(), 2);

    format_list order{range(format_type::link, 1, 2, 1, "b"), range(format_type::link, 1, 2, 1, "ab"),
                      range(format_type::link, 1, 2), range(format_type::bold, 1, 2), range(format_type::bold, 0, 5)};
    order.sort();
    EXPECT_EQ(order, (format_list{range(format_type::bold, 0, 5), range(format_type::bold, 1, 2),
                                  range(format_type::link, 1, 2), range(format_type::link, 1, 2, 1, "ab"),
                                  range(format_type::link, 1, 2, 1, "b")}));
    // The start index takes no part in equality.
    EXPECT_EQ(range(format_type::ordered_list, 1, 2, 3), range(format_type::ordered_list, 1, 2, 7));

    EXPECT_EQ(core::data::intersect({2, 5, 1}, {4, 10, 1}).offset, 4);
    EXPECT_EQ(core::data::intersect({2, 5, 1}, {4, 10, 1}).length, 3);
    EXPECT_EQ(core::data::intersect({0, 2, 1}, {2, 2, 1}).length, 0);
    text_range r{2, 3, 1};
    core::data::drop_front(r, 5);
    EXPECT_EQ(r.offset, 5);
    EXPECT_EQ(r.length, 0);
    text_range l{2, 3, 1};
    core::data::limit_length(l, -1);
    EXPECT_EQ(l.length, 0);
}
