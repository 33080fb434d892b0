// The formatted text: how format ranges follow every edit, views on parts of a text and the builder.
#include "gui/data/fstring.h"
#include "gui/utils/text_formatting.h"

#include <gtest/gtest.h>

using core::data::format_list;
using core::data::format_type;
using core::data::range_format;

namespace
{
    range_format r(format_type type, int32_t offset, int32_t length, std::optional<std::string> data = std::nullopt)
    {
        return range_format{type, {offset, length, 1}, std::move(data)};
    }

    constexpr auto bold = format_type::bold;
    constexpr auto italic = format_type::italic;
}

TEST(FormattedText, EditsMoveGrowAndShrinkRanges)
{
    struct Case
    {
        const char* name;
        QString text;
        range_format range;
        std::function<void(Data::FString&)> edit;
        QString expectedText;
        range_format expected;
    };
    const std::vector<Case> cases = {
        {"typing right after a bold word stays bold", QStringLiteral("ab"), r(bold, 0, 2), [](auto& s) { s.insert(2, u'x'); }, QStringLiteral("abx"), r(bold, 0, 3)},
        {"typing right before a range does not join it", QStringLiteral("ab"), r(bold, 0, 2), [](auto& s) { s.insert(0, u'x'); }, QStringLiteral("xab"), r(bold, 1, 2)},
        {"chopping past the start empties the text and the range", QStringLiteral("abcde"), r(bold, 1, 2), [](auto& s) { s.chop(10); }, QString(), r(bold, 0, 0)},
        {"removing before a range moves it", QStringLiteral("abcd"), r(italic, 2, 2), [](auto& s) { s.remove(1, 2); }, QStringLiteral("ad"), r(italic, 1, 1)},
        {"removing a whole range leaves it empty in place", QStringLiteral("abcd"), r(italic, 1, 2), [](auto& s) { s.remove(1, 2); }, QStringLiteral("ad"), r(italic, 1, 0)},
        {"a longer replacement grows the range it ends in", QStringLiteral("abcd"), r(bold, 0, 2), [](auto& s) { s.replace(0, 2, u"xyz"); }, QStringLiteral("xyzcd"), r(bold, 0, 3)},
        {"a longer replacement moves later ranges", QStringLiteral("abcd"), r(bold, 2, 2), [](auto& s) { s.replace(0, 2, u"xyz"); }, QStringLiteral("xyzcd"), r(bold, 3, 2)},
        {"a replacement past the end changes nothing", QStringLiteral("abcd"), r(bold, 2, 2), [](auto& s) { s.replace(5, 1, u"x"); }, QStringLiteral("abcd"), r(bold, 2, 2)},
        {"a negative count changes nothing", QStringLiteral("abcd"), r(bold, 2, 2), [](auto& s) { s.replace(1, -1, u"x"); }, QStringLiteral("abcd"), r(bold, 2, 2)},
        {"a negative removal position changes nothing in the ranges", QStringLiteral("abcd"), r(bold, 2, 2), [](auto& s) { s.remove(-1, 2); }, QStringLiteral("abcd"), r(bold, 2, 2)},
    };
    for (const auto& c : cases)
    {
        Data::FString s(c.text, c.range);
        c.edit(s);
        EXPECT_EQ(s.string(), c.expectedText) << c.name;
        ASSERT_EQ(s.formats().size(), 1) << c.name;
        EXPECT_EQ(s.formats()[0], c.expected) << c.name;
        EXPECT_EQ(s.formats()[0].range.offset, c.expected.range.offset) << c.name;
    }
}

TEST(FormattedText, AppendingMergesAdjacentEqualRanges)
{
    Data::FString a(QStringLiteral("ab"), bold);
    a += Data::FString(QStringLiteral("cd"), bold);
    EXPECT_EQ(a.formats(), (format_list{r(bold, 0, 4)}));

    Data::FString links(QStringLiteral("ab"), format_type::link, std::string("https://a"));
    links += Data::FString(QStringLiteral("cd"), format_type::link, std::string("https://b"));
    EXPECT_EQ(links.formats().size(), 2) << "links to different addresses stay apart";

    Data::FString tail(QStringLiteral("x"), bold);
    tail += Data::FString(QStringLiteral("yz"), format_list{r(bold, 0, 1), r(bold, 1, 1)});
    EXPECT_EQ(tail.formats(), (format_list{r(bold, 0, 3)}));
}

TEST(FormattedText, ConstructionEqualityAndCopies)
{
    const Data::FString empty(QString(), bold);
    EXPECT_EQ(empty.formats(), (format_list{r(bold, 0, 0)}));

    range_format numbered = r(format_type::ordered_list, 0, 2);
    numbered.range.start_index = 5;
    EXPECT_EQ(Data::FString(QStringLiteral("ab"), numbered), Data::FString(QStringLiteral("ab"), r(format_type::ordered_list, 0, 2)))
        << "the start index takes no part in equality";

    Data::FString original(QStringLiteral("ab"), bold);
    Data::FString copy = original;
    copy.insert(0, u'x');
    copy.clearFormats();
    EXPECT_EQ(original.string(), QStringLiteral("ab"));
    EXPECT_EQ(original.formats(), (format_list{r(bold, 0, 2)}));
}

TEST(FormattedText, QueriesOnFormats)
{
    EXPECT_FALSE(Data::FString(QStringLiteral("ab"), r(format_type::link, 0, 2)).mentionsAreConsistent()) << "a link without a URL";
    EXPECT_FALSE(Data::FString(QStringLiteral("ab"), r(format_type::link, 0, 2, "@[x]")).mentionsAreConsistent()) << "a link holding a mention";
    EXPECT_FALSE(Data::FString(QStringLiteral("abc]"), r(format_type::mention, 0, 4, "a")).mentionsAreConsistent());
    EXPECT_TRUE(Data::FString(QStringLiteral("@[a]"), r(format_type::mention, 0, 4, "a")).mentionsAreConsistent());

    Data::FString mixed(QStringLiteral("abcdef"), format_list{r(format_type::quote, 0, 2), r(format_type::link, 2, 2, "u"),
                                                             r(format_type::pre, 4, 1), r(format_type::mention, 5, 1, "m")});
    EXPECT_TRUE(mixed.containsAnyFormatExceptFor(uint32_t(format_type::link) | uint32_t(format_type::mention)));
    EXPECT_EQ(mixed.firstFormatOf(format_type::pre), r(format_type::pre, 4, 1));
    EXPECT_EQ(mixed.firstFormatOf(bold), range_format{}) << "absent type gives the default range";
    mixed.removeBlockFormats();
    EXPECT_EQ(mixed.formats(), (format_list{r(format_type::link, 2, 2, "u"), r(format_type::mention, 5, 1, "m")}));
    EXPECT_FALSE(mixed.containsAnyFormatExceptFor(uint32_t(format_type::link) | uint32_t(format_type::mention)));

    Data::FString clipped(QStringLiteral("abc"));
    clipped.setFormats(format_list{r(bold, 1, 10), r(italic, 7, 1)});
    EXPECT_EQ(clipped.formats(), (format_list{r(italic, 0, 0), r(bold, 1, 2)})) << "clipped to the text, then sorted";
}

TEST(FormattedTextView, RangeValidityAndLifetime)
{
    const Data::FString six(QStringLiteral("abcdef"));
    EXPECT_EQ(Data::FStringView(six, 3, 5).range().offset, 0);
    EXPECT_EQ(Data::FStringView(six, 3, 5).size(), 0) << "a range beyond the text becomes empty";
    EXPECT_EQ(Data::FStringView(six, 2).size(), 4);
    const Data::FStringView middle(six, 1, 4);
    EXPECT_EQ(middle.mid(1, 2).toString(), QStringLiteral("cd"));
    EXPECT_EQ(middle.mid(-3, 5).toString(), QStringLiteral("bc"));
    EXPECT_EQ(middle.mid(2, -1).size(), 0) << "a negative count gives an empty view";
    EXPECT_EQ(middle.right(2).toString(), QStringLiteral("de"));

    Data::FStringView orphan;
    {
        Data::FString gone(QStringLiteral("hello"));
        orphan = Data::FStringView(gone, 1, 3);
    }
    EXPECT_EQ(orphan.size(), 3) << "the stored size until a reference is taken";
    EXPECT_TRUE(orphan.toString().isEmpty());
    EXPECT_EQ(orphan.size(), 0);
    EXPECT_TRUE(orphan.isEmpty());

    Data::FString shrinking(QStringLiteral("abcdef"));
    const Data::FStringView tail(shrinking, 3, 3);
    shrinking.chop(2);
    EXPECT_TRUE(tail.string().isEmpty());
    EXPECT_EQ(tail.size(), 3);
}

TEST(FormattedTextView, FormatsClipToTheViewAndViewsGrow)
{
    const Data::FString text(QString(12, u'x'), format_list{r(bold, 2, 4), r(italic, 10, 2)});
    const Data::FStringView view(text, 4, 6);
    EXPECT_EQ(view.formats(), (format_list{r(bold, 0, 2)}));
    EXPECT_TRUE(Data::FStringView(text, 3, 2).isWhollyFormatted(uint32_t(bold)));
    EXPECT_FALSE(Data::FStringView(text, 5, 3).isWhollyFormatted(uint32_t(bold)));

    const Data::FString gaps(QStringLiteral("abc \nfgh\t x"));
    Data::FStringView first(gaps, 0, 3);
    EXPECT_TRUE(first.tryToAppend(Data::FStringView(gaps, 5, 3)));
    EXPECT_EQ(first.range().length, 8);
    EXPECT_FALSE(first.tryToAppend(Data::FStringView(gaps, 10, 1))) << "a tab is no gap to skip";
    EXPECT_FALSE(first.tryToAppend(Data::FStringView(gaps, 6, 1))) << "a view starting inside fails";

    const Data::FString spaces(QStringLiteral("ab   "));
    const auto trimmed = Data::FStringView(spaces, 2, 3).trimmed();
    EXPECT_EQ(trimmed.size(), 0);
    EXPECT_EQ(trimmed.range().offset, 5);
}

TEST(FormattedTextBuilder, JoinsPiecesAndSkipsRepeatedMentions)
{
    const Data::FString mentionA(QStringLiteral("@[a]"), format_type::mention, std::string("a"));
    Data::FStringBuilder repeated;
    repeated.append(mentionA);
    repeated.append(QStringLiteral(", "));
    repeated.append(mentionA);
    EXPECT_EQ(repeated.finalize(true).string(), QStringLiteral("@[a], "));

    Data::FStringBuilder separated;
    separated.append(mentionA);
    separated.append(Data::FString(QStringLiteral(" and ")));
    separated.append(mentionA);
    EXPECT_EQ(separated.finalize(true).string(), QStringLiteral("@[a] and @[a]"));

    Data::FStringBuilder bolds;
    bolds.append(Data::FString(QStringLiteral("ab"), bold));
    bolds.append(Data::FString(QStringLiteral("cd"), bold));
    EXPECT_EQ(bolds.finalize().formats(), (format_list{r(bold, 0, 4)}));
}

TEST(TextConversions, RtlOverridesMentionsAndCodeMarkup)
{
    Data::FString rtl(QStringLiteral("a\u202Ebc\u202E"), r(bold, 2, 2));
    Utils::removeRightToLeftOverride(rtl);
    EXPECT_EQ(rtl.string(), QStringLiteral("abc"));
    EXPECT_EQ(rtl.formats(), (format_list{r(bold, 1, 2)}));

    EXPECT_EQ(Utils::replaceMentions(QStringLiteral("hi @[a] and @[b] @[c"), {{QStringLiteral("a"), QStringLiteral("Ann")}}),
              QStringLiteral("hi Ann and @[b] @[c"));

    Data::FString mention(QStringLiteral("x @[a] y"), r(format_type::mention, 2, 4, "a"));
    Utils::convertMentions(mention, {{QStringLiteral("a"), QStringLiteral("Ann")}});
    EXPECT_EQ(mention.string(), QStringLiteral("x Ann y"));
    EXPECT_EQ(mention.formats(), (format_list{r(format_type::mention, 2, 3, "@[a]")}));

    Data::FString code(QStringLiteral("run `ls` now ``"));
    code.convertCodeMarkup(3);
    EXPECT_EQ(code.string(), QStringLiteral("run ls now ``"));
    EXPECT_EQ(code.formats(), (format_list{r(format_type::inline_code, 4, 2)}));

    Data::FString styled(QStringLiteral("`a`"), bold);
    styled.convertCodeMarkup(3);
    EXPECT_EQ(styled.string(), QStringLiteral("`a`")) << "styled text keeps its markup";
}
