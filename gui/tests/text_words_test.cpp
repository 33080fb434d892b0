// Text metrics and words of the text engine: caches, fitting prefixes, emoji counts, word
// kinds, pieces, widths, selection and click actions.
#include "gui/textrendering/text_metrics.h"
#include "gui/textrendering/text_word.h"
#include "gui/utils/inter_connector.h"
#include "gui/utils/utils.h"

#include <gtest/gtest.h>

#include <QtGui/QFont>
#include <QtTest/QSignalSpy>

using namespace Ui::TextRendering;
using core::data::format_type;

namespace
{
    QFont testFont()
    {
        QFont f(QStringLiteral("Noto Sans"));
        f.setPixelSize(15);
        return f;
    }

    TextWord plainWord(const Data::FString& s, LinksVisibility lv = SHOW_LINKS, WordType type = TEXT, Space space = WITHOUT_SPACE_AFTER)
    {
        return TextWord(Data::FStringView(s), space, type, lv, 0);
    }

    EmojiCode emojiCodeOf(const QString& s)
    {
        qsizetype pos = 0;
        EmojiCode code{};
        EXPECT_TRUE(EmojiByProperties::parseEmojiAt(s, pos, code)) << s.toStdString();
        return code;
    }
}

TEST(TextMetrics, EqualFontsShareOneCacheEntry)
{
    QFont a = testFont();
    QFont b = testFont();
    EXPECT_EQ(&cachedMetrics(a), &cachedMetrics(b));
    b.setWeight(QFont::Bold);
    EXPECT_NE(&cachedMetrics(a), &cachedMetrics(b));
    EXPECT_DOUBLE_EQ(spaceWidth(a), QFontMetricsF(a).horizontalAdvance(QStringLiteral(" ")));
}

TEST(TextMetrics, PrefixFittingWidth)
{
    const QFont f = testFont();
    const QString text = QStringLiteral("Formatted message text");
    EXPECT_TRUE(prefixFittingWidth(f, text, 0).isEmpty());
    EXPECT_EQ(prefixFittingWidth(f, text, 10000), text);

    for (int n = 1; n < text.size(); ++n)
    {
        const QString prefix = text.left(n);
        const int exact = roundToInt(textAdvance(f, prefix));
        const QString fit = prefixFittingWidth(f, text, exact);
        // The prefix whose rounded advance equals the width is kept; nothing longer exceeds it.
        EXPECT_GE(fit.size(), n) << n;
        EXPECT_LE(roundToInt(textAdvance(f, fit)), exact) << n;
        if (fit.size() < text.size())
        {
            EXPECT_GT(roundToInt(textAdvance(f, text.left(fit.size() + 1))), exact) << n;
        }
    }

    // A view keeps its place in the string and its formats.
    Data::FString s(QStringLiteral("xx bold words"), core::data::range_format{format_type::bold, {3, 10}});
    const auto view = Data::FStringView(s, 3, 10);
    const auto cut = viewPrefixFittingWidth(view, f, roundToInt(textAdvance(f, u"bold")));
    EXPECT_EQ(cut.toString(), QStringLiteral("bold"));
    EXPECT_TRUE(cut.containsFormat(format_type::bold));
    EXPECT_TRUE(viewPrefixFittingWidth(view, f, 0).isEmpty());
}

TEST(TextMetrics, WidthsOfSpacesLinesAndEmoji)
{
    const QFont f = testFont();
    EXPECT_DOUBLE_EQ(textWidth(f, u"   "), textAdvance(f, u"   "));
    EXPECT_GT(textWidth(f, u"   "), 0);
    EXPECT_DOUBLE_EQ(lineWidth({}), 1);

    const EmojiCode smile = emojiCodeOf(QStringLiteral("\U0001F600"));
    auto emojiWords = [&smile](int n, Space space) {
        QList<TextWord> words;
        for (int i = 0; i < n; ++i)
            words.append(TextWord(smile, i + 1 < n ? space : WITHOUT_SPACE_AFTER, 1));
        return words;
    };
    EXPECT_EQ(emojiOnlyCount(emojiWords(1, WITHOUT_SPACE_AFTER)), 1);
    EXPECT_EQ(emojiOnlyCount(emojiWords(3, WITHOUT_SPACE_AFTER)), 3);
    EXPECT_EQ(emojiOnlyCount(emojiWords(4, WITHOUT_SPACE_AFTER)), 0);
    EXPECT_EQ(emojiOnlyCount(emojiWords(2, WITH_SPACE_AFTER)), 0);
    EXPECT_EQ(emojiOnlyCount({}), 0);
    Data::FString a(QStringLiteral("a"));
    EXPECT_EQ(emojiOnlyCount({TextWord(smile, WITHOUT_SPACE_AFTER, 1), plainWord(a)}), 0);

    EXPECT_GT(emojiSize(f, 1), emojiSize(f, 2));
    EXPECT_GT(emojiSize(f, 2), emojiSize(f, 3));
    EXPECT_EQ(emojiSize(f, 0), fontHeight(f) + Utils::scaleValue(1));
    EXPECT_EQ(smallerEmojiSize(f, 4), emojiSize(f, 4));

    // Line width: 1 + widths + spaces after words that have one.
    Data::FString text(QStringLiteral("ab cd"));
    TextWord w1(Data::FStringView(text, 0, 3), WITH_SPACE_AFTER, TEXT, SHOW_LINKS, 0);
    TextWord w2(Data::FStringView(text, 3, 2), WITHOUT_SPACE_AFTER, TEXT, SHOW_LINKS, 0);
    w1.setFont(f);
    w2.setFont(f);
    w1.calcWidth();
    w2.calcWidth();
    EXPECT_EQ(w1.getText(), QStringLiteral("ab"));
    EXPECT_DOUBLE_EQ(lineWidth({w1, w2}), 1 + textAdvance(f, u"ab") + spaceWidth(f) + textAdvance(f, u"cd"));
}

TEST(TextMetrics, LinksAndSingleEmoji)
{
    EXPECT_TRUE(linkOfText(u"example.com and more").isEmpty());
    EXPECT_TRUE(linkOfText(u"https://example.com/a b").isEmpty());
    EXPECT_FALSE(linkOfText(u"https://example.com/path").isEmpty());
    EXPECT_TRUE(linkOfText(u"plainword").isEmpty());

    struct Case { QString text; bool single; };
    const Case cases[] = {
        {QStringLiteral("\U0001F600"), true},
        {QStringLiteral("\U0001F600abc"), true},
        {QStringLiteral("\U0001F600\U0001F600"), false},
        {QStringLiteral("abc"), false},
        {QString(), false},
        {QStringLiteral("\U0001F1E9\U0001F1EA"), true},                       // a flag
        {QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467"), true}, // a joined family
        {QStringLiteral("\U0001F44D\U0001F3FD"), true},                       // with a skin tone
        {QStringLiteral("1\uFE0F\u20E3"), true},                              // a keycap
        {QStringLiteral("1"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isSingleEmoji(c.text), c.single) << c.text.toStdString();
}

TEST(TextWords, NicksAndCommandsAreRecognised)
{
    struct Case { QString text; WordType type; QString command; };
    const Case cases[] = {
        {QStringLiteral("@a"), NICK, {}},
        {QStringLiteral("@"), TEXT, {}},
        {QStringLiteral("@.a"), TEXT, {}},
        {QStringLiteral("@a@b"), TEXT, {}},
        {QStringLiteral("@a_b.c"), NICK, {}},
        {QStringLiteral("/start"), COMMAND, QStringLiteral("/start")},
        {QStringLiteral("/start!"), COMMAND, QStringLiteral("/start")},
        {QStringLiteral("/a"), COMMAND, QStringLiteral("/a")},
        {QStringLiteral("/set-up:now_x"), COMMAND, QStringLiteral("/set-up:now_x")},
        {QStringLiteral("/1go"), TEXT, {}},
        {QStringLiteral("/start/x"), TEXT, {}},
        {QStringLiteral("/st@rt"), TEXT, {}},
        {QStringLiteral("/"), TEXT, {}},
        {u'/' + QString(32, u'a'), COMMAND, u'/' + QString(32, u'a')},
        {u'/' + QString(33, u'a'), TEXT, {}},
    };
    for (const auto& c : cases)
    {
        Data::FString s(c.text);
        const auto shown = plainWord(s);
        EXPECT_EQ(shown.getType(), c.type) << c.text.toStdString();
        EXPECT_EQ(shown.getLinkTarget(), c.command) << c.text.toStdString();
        EXPECT_EQ(plainWord(s, DONT_SHOW_LINKS).getType(), TEXT) << c.text.toStdString();
    }

    Data::FString command(QStringLiteral("/start"));
    auto w = plainWord(command);
    EXPECT_EQ(w.disableCommand(), QStringLiteral("/start"));
    EXPECT_EQ(w.getType(), TEXT);
    EXPECT_FALSE(w.isLinkLike());
}

TEST(TextWords, FormatsCutWordsIntoStyledPieces)
{
    const QFont f = testFont();
    QFont mono(QStringLiteral("DejaVu Sans Mono"));
    mono.setPixelSize(14);

    // "ab" plain, "cd" bold, "ef" inline code: one word, three pieces.
    Data::FString s(QStringLiteral("abcdef"), core::data::format_list{
        {format_type::bold, {2, 2}},
        {format_type::inline_code, {4, 2}},
    });
    auto w = plainWord(s);
    ASSERT_EQ(w.getSubwords().size(), 3);
    EXPECT_EQ(w.getFormatFlags(), unsigned(format_type::bold) | unsigned(format_type::inline_code));
    w.applyFont(f, mono);
    EXPECT_LE(w.getSubwords()[0].getFont().weight(), 500);
    EXPECT_GT(w.getSubwords()[1].getFont().weight(), 500);
    EXPECT_EQ(w.getSubwords()[2].getFont().family(), mono.family());
    EXPECT_EQ(w.getText(), QStringLiteral("abcdef"));

    const double width = w.calcWidth();
    double sum = 0;
    for (const auto& sub : w.getSubwords())
        sum += sub.cachedWidth();
    EXPECT_DOUBLE_EQ(width, sum);

    // A link format with its URL makes a link; its text is cut before the space.
    Data::FString link(QStringLiteral("my page"), core::data::range_format{format_type::link, {0, 7}, std::string("example.org")});
    auto l = plainWord(link);
    EXPECT_EQ(l.getType(), LINK);
    EXPECT_EQ(l.getLinkTarget(), QStringLiteral("example.org"));
    EXPECT_TRUE(l.hasLinkFormat());
    ASSERT_EQ(l.getSubwords().size(), 2);
    EXPECT_EQ(l.getSubwords()[1].getView().toString(), QStringLiteral(" page"));
    EXPECT_EQ(l.getSubwords()[1].getLink(), QStringLiteral("example.org"));
    EXPECT_EQ(l.linkInfo().url, QStringLiteral("example.org"));
    EXPECT_EQ(l.linkInfo().text, QStringLiteral("my page"));
    EXPECT_TRUE(static_cast<bool>(l.openLinkHandler({})));

    // An emoji inside a link becomes an emoji piece.
    Data::FString emojiLink(QStringLiteral("https://e.com/\U0001F600x"));
    auto e = plainWord(emojiLink, SHOW_LINKS, LINK);
    ASSERT_EQ(e.getSubwords().size(), 3);
    EXPECT_EQ(e.getSubwords()[1].getType(), EMOJI);
    EXPECT_EQ(e.getSubwords()[1].getText(), QStringLiteral("\U0001F600"));
    EXPECT_EQ(e.getSubwords()[2].getText(), QStringLiteral("x"));
}

TEST(TextWords, CharIndexAndSplitByWidth)
{
    const QFont f = testFont();
    Data::FString s(QStringLiteral("word"));
    auto w = plainWord(s);
    w.setFont(f);
    const double width = w.calcWidth();
    EXPECT_EQ(w.getCharIndexAt(0), 0);
    EXPECT_EQ(w.getCharIndexAt(-3), 0);
    EXPECT_EQ(w.getCharIndexAt(width), 4);
    const double firstTwo = textAdvance(f, u"w") + textAdvance(f, u"o");
    EXPECT_EQ(w.getCharIndexAt(firstTwo - 0.5), 1);
    EXPECT_EQ(w.getCharIndexAt(firstTwo + 0.5), 2);

    TextWord emoji(emojiCodeOf(QStringLiteral("\U0001F600")), WITHOUT_SPACE_AFTER, 0);
    emoji.setFont(f);
    const double ew = emoji.calcWidth();
    EXPECT_EQ(emoji.getText(), QStringLiteral("\U0001F600"));
    EXPECT_EQ(emoji.getCharIndexAt(ew / 2 - 0.5), 0);
    EXPECT_EQ(emoji.getCharIndexAt(ew / 2), 1);

    // A word of pieces is cut inside the piece that crosses the width.
    Data::FString formatted(QStringLiteral("aaaabbbbbbbb"), core::data::range_format{format_type::bold, {4, 8}});
    auto long_ = plainWord(formatted, SHOW_LINKS, TEXT, WITH_SPACE_AFTER);
    long_.applyFont(f, f);
    long_.calcWidth();
    const double limit = textAdvance(f, u"aaaa") + textAdvance(long_.getSubwords()[1].getFont(), u"bbb") + 0.5;
    const auto parts = long_.splitByWidth(limit);
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(parts[0].getText(), QStringLiteral("aaaabbb"));
    EXPECT_EQ(parts[1].getView().toString(), QStringLiteral("bbbbb"));
    EXPECT_TRUE(parts[0].isCutAtLineEnd());
    EXPECT_FALSE(parts[0].isSpaceAfter());
    EXPECT_TRUE(parts[1].isSpaceAfter());
    EXPECT_LE(parts[0].cachedWidth(), limit);
    EXPECT_EQ(long_.splitByWidth(10000).size(), 1);
    EXPECT_TRUE(w.splitByWidth(1).isEmpty());
}

TEST(TextWords, Selection)
{
    Data::FString s(QStringLiteral("words"));
    auto w = plainWord(s, SHOW_LINKS, TEXT, WITH_SPACE_AFTER);
    w.select(1, 3, false);
    EXPECT_EQ(w.selectedFrom(), 1);
    EXPECT_EQ(w.selectedTo(), 3);
    w.select(2, 2, false);
    EXPECT_EQ(w.selectedFrom(), 1) << "an empty range off the start changes nothing";
    w.select(0, 5, false);
    EXPECT_TRUE(w.isFullSelected());
    EXPECT_TRUE(w.isSpaceSelected());
    w.select(0, 0, false);
    EXPECT_FALSE(w.isSelected());

    w.selectAll(true);
    EXPECT_TRUE(w.isFullSelected());
    EXPECT_FALSE(w.isSpaceSelected());

    // A locked word keeps its selection.
    w.select(1, 2, false);
    w.fixSelection();
    w.clearSelection();
    w.select(0, 5, false);
    w.selectAll(false);
    EXPECT_EQ(w.selectedFrom(), 1);
    EXPECT_EQ(w.selectedTo(), 2);
    w.clearSelectionFix();
    w.clearSelection();
    EXPECT_FALSE(w.isSelected());

    // Any part of a mention selects all of it.
    Data::FString m(QStringLiteral("@[42]"));
    auto mention = plainWord(m);
    mention.setType(MENTION);
    mention.setDisplayText(QStringLiteral("Alice Smith"));
    mention.select(2, 4, true);
    EXPECT_EQ(mention.selectedFrom(), 0);
    EXPECT_EQ(mention.selectedTo(), 11);
    EXPECT_TRUE(mention.matchesMention(u"42"));
    EXPECT_FALSE(mention.matchesMention(u"4"));
}

TEST(TextWords, HighlightAndSpellRanges)
{
    Data::FString s(QStringLiteral("Hello"));
    auto w = plainWord(s);
    w.highlightTerms({QStringLiteral("zzz"), QStringLiteral("LL")});
    EXPECT_EQ(w.highlightedFrom(), 2);
    EXPECT_EQ(w.highlightedTo(), 4);
    w.setHighlighted(-5, 50);
    EXPECT_TRUE(w.isHighlightedToEnd());
    EXPECT_EQ(w.highlightedFrom(), 0);

    Data::FString two(QStringLiteral("can't stop"));
    auto t = plainWord(two, DONT_SHOW_LINKS);
    const auto ranges = t.getSpellRanges();
    ASSERT_FALSE(ranges.isEmpty());
    EXPECT_EQ(ranges[0].start, 0);
    EXPECT_EQ(ranges[0].length, 5);
    EXPECT_TRUE(t.markMisspelled(ranges[0]));
    EXPECT_FALSE(t.markMisspelled(SpellRange{1, 2}));
}

TEST(TextWords, ClickActions)
{
    auto& hub = Utils::InterConnector::instance();

    Data::FString tag(QStringLiteral("#tag"));
    auto h = plainWord(tag, SHOW_LINKS, HASHTAG);
    h.setLinkTarget(QStringLiteral("#tag"));
    QString handled;
    h.clickHandler([&handled](const QString& t) { handled = t; }, {})();
    EXPECT_EQ(handled, QStringLiteral("tag"));

    QSignalSpy search(&hub, &Utils::InterConnector::startSearchHashtag);
    h.clickHandler({}, {})();
    ASSERT_EQ(search.size(), 1);
    EXPECT_EQ(search[0][0].toString(), QStringLiteral("#tag"));
    EXPECT_FALSE(h.isClickableLink());

    QSignalSpy bot(&hub, &Utils::InterConnector::sendBotCommand);
    Data::FString command(QStringLiteral("/start!"));
    plainWord(command).clickHandler({}, {})();
    ASSERT_EQ(bot.size(), 1);
    EXPECT_EQ(bot[0][0].toString(), QStringLiteral("/start"));

    QSignalSpy byId(&hub, &Utils::InterConnector::openDialogOrProfileById);
    Data::FString nick(QStringLiteral("@someone"));
    plainWord(nick).clickHandler({}, {})();
    ASSERT_EQ(byId.size(), 1);
    EXPECT_EQ(byId[0][0].toString(), QStringLiteral("@someone"));
    EXPECT_EQ(byId[0][1].toBool(), false);

    // Nothing to open: plain text, and an unformatted link source with a space.
    Data::FString plain(QStringLiteral("plain"));
    EXPECT_FALSE(plainWord(plain).clickHandler({}, {}));
    Data::FString spaced(QStringLiteral("e.com x"));
    auto spacedLink = plainWord(spaced, SHOW_LINKS, LINK);
    EXPECT_FALSE(spacedLink.openLinkHandler({}));

    Data::FString mentionLink(QStringLiteral("x"));
    auto ml = plainWord(mentionLink);
    ml.setLinkTarget(QStringLiteral("@[42]"));
    EXPECT_EQ(ml.getType(), LINK);
    EXPECT_TRUE(static_cast<bool>(ml.clickHandler({}, {})));
    EXPECT_EQ(ml.linkInfo().url, QStringLiteral("@[42]"));
}
