// Text units laid out from formatted texts at several widths: line breaks, heights, paragraphs,
// link hit tests, mentions, emoji, right-to-left text, long words, line limits and painting.
#include "gui/textrendering/text_metrics.h"
#include "gui/textrendering/text_unit.h"
#include "gui/utils/utils.h"

#include <gtest/gtest.h>

#include <QtGui/QImage>
#include <QtGui/QPainter>

using namespace Ui::TextRendering;
using core::data::format_type;
using core::data::range_format;

namespace
{
    QFont textFont()
    {
        QFont f(QStringLiteral("Noto Sans"));
        f.setPixelSize(15);
        return f;
    }

    QFont codeFont()
    {
        QFont f(QStringLiteral("DejaVu Sans Mono"));
        f.setPixelSize(14);
        return f;
    }

    TextUnitPtr makeUnit(const Data::FString& text, int maxLines = -1, int emojiSizeType = 0, const Data::MentionMap& mentions = {},
                         int lineBreak = PREFER_WIDTH)
    {
        auto unit = makeTextUnit(text, mentions, SHOW_LINKS, KEEP_LINE_FEEDS, emojiSizeType);
        TextUnit::InitializeParameters params(textFont(), QColor(Qt::black));
        params.monospaceFont = codeFont();
        params.maxLinesCount = maxLines;
        params.lineBreak = lineBreak;
        unit->init(params);
        unit->setLinkColor(Styling::ThemeColorKey());
        return unit;
    }

    QString lineText(const QList<TextWord>& line)
    {
        QString s;
        for (const auto& w : line)
        {
            s += w.getText(0);
            if (w.isSpaceAfter())
                s += u' ';
        }
        return s.trimmed();
    }

    // Text lines of every text block, paragraphs included, in order.
    QStringList lineTexts(const BlocksList& blocks)
    {
        QStringList result;
        for (const auto& b : blocks)
        {
            if (const auto text = dynamic_cast<const TextDrawingBlock*>(b.get()))
            {
                for (const auto& line : text->lines())
                    result << lineText(line);
            }
            else if (const auto paragraph = dynamic_cast<const TextDrawingParagraph*>(b.get()))
            {
                result << lineTexts(paragraph->blocks());
            }
        }
        return result;
    }

    int advance(const QString& s)
    {
        return ceilToInt(textAdvance(textFont(), s)) + 2;
    }
}

TEST(TextLayout, LineBreaksAtWidths)
{
    struct Case
    {
        const char* name;
        QString text;
        QString widthOf; // the layout width is the advance of this text
        int maxLines;
        QStringList lines;
        int lineBreak = PREFER_SPACES;
    };
    const Case cases[] = {
        {"fits on one line", QStringLiteral("Hello world"), QStringLiteral("Hello world and more"), -1, {QStringLiteral("Hello world")}},
        {"wraps at the space", QStringLiteral("Hello world"), QStringLiteral("Hello wo"), -1, {QStringLiteral("Hello"), QStringLiteral("world")}},
        {"comma stays with its word", QStringLiteral("one two three, four"), QStringLiteral("one two three"), -1,
            {QStringLiteral("one two"), QStringLiteral("three, four")}},
        {"opening bracket moves with its word", QStringLiteral("aaa bbb (ccc)"), QStringLiteral("aaa bbb (c"), -1,
            {QStringLiteral("aaa bbb"), QStringLiteral("(ccc)")}},
        {"two lines exactly show no ellipsis", QStringLiteral("alpha beta"), QStringLiteral("alpha b"), 2,
            {QStringLiteral("alpha"), QStringLiteral("beta")}},
        {"a line limit fills lines by cutting words", QStringLiteral("alpha beta"), QStringLiteral("alpha b"), 2,
            {QStringLiteral("alpha b"), QStringLiteral("eta")}, PREFER_WIDTH},
        {"line limit ends with an ellipsis", QStringLiteral("alpha beta gamma delta epsilon zeta"), QStringLiteral("alpha beta"), 1,
            {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto unit = makeUnit(Data::FString(c.text), c.maxLines, 0, {}, c.lineBreak);
        const int width = advance(c.widthOf);
        const int height = unit->getHeight(width);
        const auto lines = lineTexts(unit->blocks());
        if (!c.lines.isEmpty())
        {
            EXPECT_EQ(lines, c.lines);
        }
        else
        {
            ASSERT_EQ(lines.size(), c.maxLines);
            EXPECT_TRUE(lines.last().endsWith(getEllipsis())) << lines.last().toStdString();
            EXPECT_TRUE(unit->isElided());
        }
        const auto block = dynamic_cast<const TextDrawingBlock*>(unit->blocks().front().get());
        ASSERT_NE(block, nullptr);
        EXPECT_GE(height, block->lineHeight() * int(lines.size()));
        EXPECT_EQ(unit->getLinesCount(), lines.size());
        EXPECT_LE(unit->getMaxLineWidth(), width + 1);
    }
}

TEST(TextLayout, LongWordsAreCutToTheWidth)
{
    const QString word(40, u'w');
    const int width = advance(QString(10, u'w'));
    for (const int lineBreak : {PREFER_SPACES, PREFER_WIDTH})
    {
        auto unit = makeUnit(Data::FString(word), -1, 0, {}, lineBreak);
        unit->getHeight(width);
        const auto block = dynamic_cast<const TextDrawingBlock*>(unit->blocks().front().get());
        ASSERT_NE(block, nullptr);
        const auto& lines = block->lines();
        ASSERT_GE(lines.size(), 4);
        QString joined;
        for (qsizetype i = 0; i < lines.size(); ++i)
        {
            joined += lineText(lines[i]);
            EXPECT_LE(lineWidth(lines[i]), width + 1) << i;
            EXPECT_EQ(lines[i].last().isCutAtLineEnd(), i + 1 < lines.size()) << i;
        }
        EXPECT_EQ(joined, word) << "no character is lost or repeated";
    }

    // A formatted long word is cut inside its pieces.
    Data::FString formatted(QString(20, u'a') + QString(20, u'b'), range_format{format_type::bold, {20, 20}});
    auto unit = makeUnit(formatted);
    unit->getHeight(advance(QString(12, u'a')));
    EXPECT_EQ(lineTexts(unit->blocks()).join(QString()), formatted.string());
    EXPECT_GE(unit->getLinesCount(), 3);
}

TEST(TextLayout, FormatsAndParagraphs)
{
    const int wide = 1000;

    // Bold and italic words are measured in their own fonts.
    Data::FString bold(QStringLiteral("word word"), range_format{format_type::bold, {5, 4}});
    auto b = makeUnit(bold);
    b->getHeight(wide);
    const auto& words = static_cast<const BaseDrawingBlock&>(*b->blocks().front()).getWords();
    ASSERT_EQ(words.size(), 3);
    EXPECT_GT(words[2].getFont().weight(), 500);
    EXPECT_GT(words[2].cachedWidth(), words[0].cachedWidth());
    Data::FString italic(QStringLiteral("slanted"), range_format{format_type::italic, {0, 7}});
    auto it = makeUnit(italic);
    EXPECT_TRUE(static_cast<const BaseDrawingBlock&>(*it->blocks().front()).getWords().front().getFont().italic());

    // A quote, a code block and lists become paragraphs with their insets.
    struct Case
    {
        format_type type;
        ParagraphType kind;
        int leftInset;
    };
    const Case paragraphs[] = {
        {format_type::quote, QUOTE, 16},
        {format_type::pre, PRE, 12},
        {format_type::ordered_list, ORDERED_LIST, 32},
        {format_type::unordered_list, UNORDERED_LIST, 32},
    };
    for (const auto& c : paragraphs)
    {
        const QString text = QStringLiteral("first item @nick\nsecond item");
        auto unit = makeUnit(Data::FString(text, range_format{c.type, {0, int(text.size())}}));
        const int height = unit->getHeight(wide);
        ASSERT_EQ(unit->blocks().size(), 1u);
        const auto paragraph = dynamic_cast<const TextDrawingParagraph*>(unit->blocks().front().get());
        ASSERT_NE(paragraph, nullptr);
        EXPECT_EQ(paragraph->paragraphType(), c.kind);
        EXPECT_EQ(paragraph->insets().left(), Utils::scaleValue(c.leftInset));
        EXPECT_EQ(paragraph->blocks().size(), 2u);
        EXPECT_EQ(lineTexts(unit->blocks()), (QStringList{QStringLiteral("first item @nick"), QStringLiteral("second item")}));
        EXPECT_GT(height, 2 * fontHeight(textFont()) - 1);
        const auto& first = static_cast<const BaseDrawingBlock&>(*paragraph->blocks().front()).getWords();
        const bool pre = c.kind == PRE;
        EXPECT_EQ(first.last().getType(), pre ? TEXT : NICK) << "no nick is recognised in code";
        EXPECT_EQ(first.front().getFont().family() == codeFont().family(), pre);
        EXPECT_EQ(unit->getText(), QStringLiteral("first item @nick\nsecond item"));
    }

    // Line feeds: an empty line between two text blocks; none for a single line feed.
    auto lf = makeUnit(Data::FString(QStringLiteral("a\n\nb\nc")));
    ASSERT_EQ(lf->blocks().size(), 4u);
    EXPECT_EQ(lf->blocks()[1]->getType(), TYPE_NEW_LINE);
    EXPECT_EQ(lf->getText(), QStringLiteral("a\n\nb\nc"));
    EXPECT_TRUE(makeUnit(Data::FString(QStringLiteral("\n\n")))->getText().isEmpty());
    auto empty = makeUnit(Data::FString());
    EXPECT_TRUE(empty->isEmpty());
    EXPECT_EQ(empty->getHeight(100), 0);
}

TEST(TextLayout, LinksHitTestsAndMentions)
{
    auto unit = makeUnit(Data::FString(QStringLiteral("see https://example.com/page now")));
    const int oneLine = unit->getHeight(1000);
    unit->setOffsets(10, 20);
    const auto rects = unit->getLinkRects();
    ASSERT_EQ(rects.size(), 1);
    const QRect link = rects.front();
    EXPECT_GT(link.width(), advance(QStringLiteral("https://example")));
    EXPECT_TRUE(unit->isOverLink(link.center()));
    EXPECT_FALSE(unit->isOverLink(QPoint(12, link.center().y())));
    EXPECT_FALSE(unit->isOverLink(QPoint(link.center().x(), 20 + oneLine + 30)));
    const auto info = unit->getTooltipInfo(link.center());
    EXPECT_TRUE(info.url.contains(QStringLiteral("example.com/page")));
    EXPECT_EQ(info.text, QStringLiteral("https://example.com/page"));

    // The link is taller than plain text of one line by the underline position.
    auto plain = makeUnit(Data::FString(QStringLiteral("see example now")));
    EXPECT_GE(oneLine, plain->getHeight(1000));

    // Wrapped: the link moves to the second line and its rectangle with it.
    unit->getHeight(advance(QStringLiteral("see https://")));
    const auto wrapped = unit->getLinkRects();
    ASSERT_FALSE(wrapped.isEmpty());
    EXPECT_GT(wrapped.front().top(), 20);

    // Mentions: the markup shows the name, glued punctuation stays apart.
    const Data::MentionMap mentions{{QStringLiteral("42"), QStringLiteral("Alice Smith")}, {QStringLiteral("7"), QStringLiteral("Bob")}};
    auto m = makeUnit(Data::FString(QStringLiteral("hi @[42]! and @[7], @[99]")), -1, 0, mentions);
    m->getHeight(1000);
    EXPECT_EQ(m->getText(), QStringLiteral("hi Alice Smith! and Bob, @[99]"));
    const auto& words = static_cast<const BaseDrawingBlock&>(*m->blocks().front()).getWords();
    const auto named = std::count_if(words.begin(), words.end(), [](const TextWord& w) { return w.getType() == MENTION; });
    EXPECT_EQ(named, 2);
    const auto mentionRects = m->getLinkRects();
    ASSERT_GE(mentionRects.size(), 2);
    const auto mentionInfo = m->getTooltipInfo(mentionRects.front().center());
    EXPECT_EQ(mentionInfo.url, QStringLiteral("@[42]"));
    EXPECT_EQ(mentionInfo.text, QStringLiteral("Alice Smith"));
}

TEST(TextLayout, EmojiAndRightToLeft)
{
    struct Case
    {
        QString text;
        int emojiSizeType;
        int expectedSize; // scaled; 0 for the font-height size
        bool big;
    };
    const QString e = QStringLiteral("\U0001F600");
    const Case cases[] = {
        {e, 1, 48, true},
        {e + e, 1, 40, true},
        {e + e + e, 1, 32, true},
        {e + e + e + e, 1, 0, false},
        {e + QStringLiteral(" ") + e, 1, 0, false},
        {e, 0, 0, true}, // emoji alone, but its size type keeps it small
    };
    for (const auto& c : cases)
    {
        auto unit = makeUnit(Data::FString(c.text), -1, c.emojiSizeType);
        const int height = unit->getHeight(1000);
        const auto& words = static_cast<const BaseDrawingBlock&>(*unit->blocks().front()).getWords();
        ASSERT_FALSE(words.isEmpty());
        const int size = words.front().emojiPixelSize();
        if (c.expectedSize != 0)
        {
            EXPECT_EQ(size, Utils::scaleValue(c.expectedSize)) << c.text.size();
            EXPECT_TRUE(unit->isBigEmoji());
            EXPECT_EQ(height, size + Utils::scaleValue(4));
        }
        else
        {
            EXPECT_LE(size, fontHeight(textFont()) + 2 * Utils::scaleValue(1)) << c.text.size();
            EXPECT_EQ(unit->isBigEmoji(), c.big);
        }
    }

    // Right-to-left text wraps like any other and keeps all its words.
    const QString hebrew = QStringLiteral("\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD \u05D2\u05D3\u05D5\u05DC \u05DE\u05D0\u05D5\u05D3");
    auto rtl = makeUnit(Data::FString(hebrew));
    rtl->getHeight(1000);
    EXPECT_EQ(rtl->getLinesCount(), 1);
    const int narrow = advance(hebrew.left(10));
    rtl->getHeight(narrow);
    EXPECT_GE(rtl->getLinesCount(), 2);
    EXPECT_EQ(lineTexts(rtl->blocks()).join(u' '), hebrew);
}

TEST(TextLayout, ElideAndPaint)
{
    const QString text = QStringLiteral("The quick brown fox jumps over the lazy dog");
    auto unit = makeUnit(Data::FString(text));
    const int full = unit->desiredWidth();
    unit->elide(full / 2);
    EXPECT_TRUE(unit->isElided());
    const auto lines = lineTexts(unit->blocks());
    ASSERT_EQ(lines.size(), 1) << lines.join(u'|').toStdString() << " " << full;
    EXPECT_TRUE(lines.front().endsWith(getEllipsis()));
    EXPECT_LE(unit->getMaxLineWidth(), full / 2 + 1);
    unit->elide(full + 10);
    EXPECT_FALSE(unit->isElided());
    EXPECT_EQ(lineTexts(unit->blocks()), QStringList{text});

    // Painting a laid-out unit of every kind puts ink inside its rectangle only.
    Data::FString rich(QStringLiteral("bold link https://example.com\nquoted\ncode"), core::data::format_list{
        {format_type::bold, {0, 4}},
        {format_type::quote, {30, 6}},
        {format_type::pre, {37, 4}},
    });
    auto r = makeUnit(rich);
    const int h = r->getHeight(300);
    QImage image(320, h + 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        r->setOffsets(10, 20);
        r->draw(&p);
    }
    int inked = 0;
    int outside = 0;
    for (int y = 0; y < image.height(); ++y)
    {
        for (int x = 0; x < image.width(); ++x)
        {
            if (image.pixel(x, y) == qRgb(255, 255, 255))
                continue;
            const bool inside = x >= 10 && x < 310 && y >= 20 && y < 20 + h + 2;
            inside ? ++inked : ++outside;
        }
    }
    EXPECT_GT(inked, 100);
    EXPECT_EQ(outside, 0);
}

namespace
{
    struct PlacedWord
    {
        QString text;
        QPoint center;
    };

    // The centre of every word of every line in unit coordinates, in the order a hit test walks
    // a line (a right-to-left line from its last word); paragraphs through their insets.
    void placeWords(const BlocksList& blocks, QPoint origin, QList<PlacedWord>& out)
    {
        int top = origin.y();
        for (const auto& b : blocks)
        {
            if (const auto text = dynamic_cast<const TextDrawingBlock*>(b.get()))
            {
                for (qsizetype i = 0; i < text->lines().size(); ++i)
                {
                    const auto& line = text->lines()[i];
                    const bool rtl = std::any_of(line.begin(), line.end(), [](const TextWord& w) { return w.isRightToLeft(); });
                    double x = 0;
                    for (qsizetype k = 0; k < line.size(); ++k)
                    {
                        const auto& w = line[rtl ? line.size() - 1 - k : k];
                        if (!w.isSingleSpace() && w.cachedWidth() >= 2)
                            out.append({w.getText(0), QPoint(origin.x() + int(x + w.cachedWidth() / 2), top + int(i) * text->lineHeight() + text->lineHeight() / 2)});
                        x += w.cachedWidth() + (w.isSpaceAfter() ? w.getSpaceWidth() : 0);
                    }
                }
            }
            else if (const auto paragraph = dynamic_cast<const TextDrawingParagraph*>(b.get()))
            {
                int inner = 0;
                for (const auto& ib : paragraph->blocks())
                    inner += ib->getCachedHeight();
                // What is left of the height above the inner blocks is the top margin and inset.
                const int above = paragraph->getCachedHeight() - inner - paragraph->insets().bottom();
                placeWords(paragraph->blocks(), QPoint(origin.x() + paragraph->insets().left(), top + above), out);
            }
            top += b->getCachedHeight();
        }
    }

    // The line heights of every text block, paragraphs included.
    int linesHeight(const BlocksList& blocks)
    {
        int sum = 0;
        for (const auto& b : blocks)
        {
            if (const auto text = dynamic_cast<const TextDrawingBlock*>(b.get()))
                sum += int(text->lines().size()) * text->lineHeight();
            else if (const auto paragraph = dynamic_cast<const TextDrawingParagraph*>(b.get()))
                sum += linesHeight(paragraph->blocks());
        }
        return sum;
    }

    QString withoutSpaces(QString s)
    {
        s.remove(u' ');
        s.remove(u'\n');
        return s;
    }
}

TEST(TextLayout, FormattedTextsAtSeveralWidths)
{
    const QString longWord = QStringLiteral("Supercalifragilisticexpialidocious") + QString(30, u'x');
    const QString hebrew = QStringLiteral("\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD \u05D2\u05D3\u05D5\u05DC \u05DE\u05D0\u05D5\u05D3");
    const QString emoji = QStringLiteral("\U0001F600");
    const QString listText = QStringLiteral("first point\nsecond point here\nthird");
    const QString code = QStringLiteral("int main()\n{\n    return 0;\n}");
    const Data::MentionMap mentions{{QStringLiteral("42"), QStringLiteral("Alice Smith")}};
    struct Case
    {
        const char* name;
        Data::FString text;
        int linesWhenWide; // lines at the widest width
    };
    const Case cases[] = {
        {"bold and italic", Data::FString(QStringLiteral("some bold words and italic ones at the end"), core::data::format_list{
            {format_type::bold, {5, 10}}, {format_type::italic, {20, 10}}}), 1},
        {"inline code", Data::FString(QStringLiteral("run make install now please"), range_format{format_type::inline_code, {4, 12}}), 1},
        {"code block", Data::FString(code, range_format{format_type::pre, {0, int(code.size())}}), 4},
        {"quote", Data::FString(QStringLiteral("quoted words of someone\nmy answer"), range_format{format_type::quote, {0, 23}}), 2},
        {"ordered list", Data::FString(listText, range_format{format_type::ordered_list, {0, int(listText.size())}}), 3},
        {"unordered list", Data::FString(listText, range_format{format_type::unordered_list, {0, int(listText.size())}}), 3},
        {"link", Data::FString(QStringLiteral("look at https://example.com/a/long/path/to/the/page?with=query now")), 1},
        {"formatted link", Data::FString(QStringLiteral("read the manual today"), range_format{format_type::link, {5, 10}, std::string("https://example.com")}), 1},
        {"mention and nick", Data::FString(QStringLiteral("hello @[42] and @nick, see /help #tag")), 1},
        {"emoji", Data::FString(QStringLiteral("good ") + emoji + QStringLiteral(" morning ") + emoji + emoji + QStringLiteral(" all")), 1},
        {"right to left", Data::FString(hebrew + QStringLiteral(" end")), 1},
        {"very long word", Data::FString(QStringLiteral("a ") + longWord + QStringLiteral(" b")), 1},
    };
    const int widths[] = {1000, 220, 90};
    for (const auto& c : cases)
    {
        int previousLines = 0;
        for (const int width : widths)
        {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(width));
            auto unit = makeUnit(c.text, -1, 0, mentions);
            const int height = unit->getHeight(width);
            const int lines = unit->getLinesCount();

            // Line breaks: nothing lost or repeated, no line wider than its block, fewer lines when wider.
            EXPECT_EQ(withoutSpaces(lineTexts(unit->blocks()).join(QString())), withoutSpaces(unit->getText()));
            EXPECT_LE(unit->getMaxLineWidth(), width + 1);
            if (width == widths[0])
            {
                EXPECT_EQ(lines, c.linesWhenWide);
            }
            EXPECT_GE(lines, previousLines);
            previousLines = lines;

            // Heights: the blocks' heights add up, and every line has room.
            int sum = 0;
            for (const auto& b : unit->blocks())
                sum += b->getCachedHeight();
            EXPECT_EQ(height, sum);
            EXPECT_GE(height, linesHeight(unit->blocks()));

            // Hit tests: the middle of every word finds that word.
            unit->setOffsets(7, 11);
            QList<PlacedWord> placed;
            placeWords(unit->blocks(), QPoint(7, 11), placed);
            ASSERT_FALSE(placed.isEmpty());
            for (const auto& p : placed)
            {
                const auto hit = unit->getWordAt(p.center);
                ASSERT_TRUE(hit.has_value()) << p.text.toStdString();
                EXPECT_EQ(hit->word.getText(0), p.text);
            }
            EXPECT_FALSE(unit->getWordAt(QPoint(7 + width + 5, 11 + 2)).has_value());
            EXPECT_FALSE(unit->getWordAt(QPoint(7, 11 + height + 5)).has_value());

            // Painting stays inside the unit's rectangle.
            QImage image(width + 40, height + 40, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::white);
            {
                QPainter painter(&image);
                unit->setOffsets(20, 20);
                unit->draw(&painter);
            }
            int outside = 0;
            for (int y = 0; y < image.height(); ++y)
            {
                for (int x = 0; x < image.width(); ++x)
                {
                    const bool inside = x >= 20 && x < 20 + width + 1 && y >= 20 && y < 20 + height + 2;
                    if (!inside && image.pixel(x, y) != qRgb(255, 255, 255))
                        ++outside;
                }
            }
            EXPECT_EQ(outside, 0);
        }
    }
}

namespace
{
    // "text:KIND" for every word of the unit's first text block.
    QStringList wordsOf(const TextUnit& unit)
    {
        static const char* kinds[] = {"TEXT", "LINK", "MENTION", "EMOJI", "NICK", "COMMAND", "HASHTAG"};
        QStringList result;
        const auto& words = static_cast<const BaseDrawingBlock&>(*unit.blocks().front()).getWords();
        for (const auto& w : words)
        {
            if (w.getType() == TEXT && w.isSingleSpace())
                continue;
            result << w.getText(0) + u':' + QString::fromLatin1(kinds[w.getType()]);
        }
        return result;
    }
}

TEST(TextBlocks, WordsOfALine)
{
    struct Case
    {
        QString text;
        int parseMode;
        QStringList words;
    };
    const Case cases[] = {
        {QStringLiteral("a#tag"), 0, {QStringLiteral("a:TEXT"), QStringLiteral("#tag:HASHTAG")}},
        {QStringLiteral("#123"), 1, {QStringLiteral("#123:HASHTAG")}},
        {QStringLiteral("#123"), 0, {QStringLiteral("#123:TEXT")}},
        {QStringLiteral("#tag_"), 0, {QStringLiteral("#tag_:HASHTAG")}},
        {QStringLiteral("#tag#x"), 0, {QStringLiteral("#tag:HASHTAG"), QStringLiteral("#x:HASHTAG")}},
        {QStringLiteral("#tag!"), 0, {QStringLiteral("#tag:HASHTAG"), QStringLiteral("!:TEXT")}},
        {QStringLiteral("#tag-x"), 0, {QStringLiteral("#tag:HASHTAG"), QStringLiteral("-x:TEXT")}},
        {QStringLiteral("@nick,"), 0, {QStringLiteral("@nick:NICK"), QStringLiteral(",:TEXT")}},
        {QStringLiteral("@a@b"), 0, {QStringLiteral("@a@b:TEXT")}},
        {QStringLiteral("/start!"), 0, {QStringLiteral("/start:COMMAND"), QStringLiteral("!:TEXT")}},
        {QStringLiteral("/start+"), 0, {QStringLiteral("/start:COMMAND"), QStringLiteral("+:TEXT")}},
        {QStringLiteral("foo-bar hello,"), 0, {QStringLiteral("foo-bar:TEXT"), QStringLiteral("hello:TEXT"), QStringLiteral(",:TEXT")}},
        {QStringLiteral("don't"), 0, {QStringLiteral("don:TEXT"), QStringLiteral("':TEXT"), QStringLiteral("t:TEXT")}},
        {QStringLiteral("a\u00A0b\u2800c"), 0, {QStringLiteral("a\u00A0b:TEXT"), QStringLiteral("\u2800:TEXT"), QStringLiteral("c:TEXT")}},
        {QStringLiteral("go https://example.com now"), 0,
            {QStringLiteral("go:TEXT"), QStringLiteral("https://example.com:LINK"), QStringLiteral("now:TEXT")}},
    };
    for (const auto& c : cases)
    {
        auto unit = makeTextUnit(Data::FString(c.text));
        unit->setText(Data::FString(c.text), {}, c.parseMode);
        EXPECT_EQ(wordsOf(*unit), c.words) << c.text.toStdString();
    }

    // In a code paragraph nothing is recognised.
    const QString code = QStringLiteral("#tag @nick /start https://example.com");
    auto pre = makeTextUnit(Data::FString(code, range_format{format_type::pre, {0, int(code.size())}}));
    const auto paragraph = dynamic_cast<const TextDrawingParagraph*>(pre->blocks().front().get());
    ASSERT_NE(paragraph, nullptr);
    for (const auto& w : static_cast<const BaseDrawingBlock&>(*paragraph->blocks().front()).getWords())
        EXPECT_EQ(w.getType(), TEXT) << w.getText().toStdString();

    // n line feeds give n - 1 empty lines; a single leading one gives nothing.
    struct Feeds { QString text; size_t blocks; };
    const Feeds feeds[] = {
        {QStringLiteral("\n\n\n"), 2},
        {QStringLiteral("\na"), 1},
        {QStringLiteral("a\nb"), 2},
        {QStringLiteral("a\n\nb"), 3},
        {QStringLiteral("a\n\n"), 2},
    };
    for (const auto& f : feeds)
        EXPECT_EQ(makeTextUnit(Data::FString(f.text))->blocks().size(), f.blocks) << f.text.size();

    // Top space: a quote at the start gets it, a list at the start does not, text after a paragraph does.
    const QString quoted = QStringLiteral("quoted\nafter");
    auto q = makeTextUnit(Data::FString(quoted, range_format{format_type::quote, {0, 7}}));
    q->init(TextUnit::InitializeParameters(textFont(), QColor(Qt::black)));
    auto l = makeTextUnit(Data::FString(quoted, range_format{format_type::ordered_list, {0, 7}}));
    l->init(TextUnit::InitializeParameters(textFont(), QColor(Qt::black)));
    EXPECT_EQ(q->getHeight(500) - l->getHeight(500), Utils::scaleValue(6));
    EXPECT_GT(l->getHeight(500), 2 * fontHeight(textFont()) + Utils::scaleValue(6) - 1);
}

TEST(TextBlocks, MentionSubstitution)
{
    const Data::MentionMap map{{QStringLiteral("abc"), QStringLiteral("Alice")}, {QStringLiteral("e1"), QStringLiteral("Eve \U0001F600")}};
    struct Case
    {
        QString text;
        QStringList words;
    };
    const Case cases[] = {
        {QStringLiteral("hi@[abc]!"), {QStringLiteral("hi:TEXT"), QStringLiteral("Alice:MENTION"), QStringLiteral("!:TEXT")}},
        {QStringLiteral("@[abc]@[abc]"), {QStringLiteral("Alice:MENTION"), QStringLiteral("Alice:MENTION")}},
        {QStringLiteral("@[zzz]"), {QStringLiteral("@[zzz]:TEXT")}},
        {QStringLiteral("@[ABC]"), {QStringLiteral("@[ABC]:TEXT")}},
        {QStringLiteral("@[e1]"), {QStringLiteral("Eve \U0001F600:MENTION")}},
    };
    for (const auto& c : cases)
    {
        auto unit = makeTextUnit(Data::FString(c.text), map);
        EXPECT_EQ(wordsOf(*unit), c.words) << c.text.toStdString();
    }

    // A name of several words becomes the mention's pieces, emoji included.
    auto several = makeTextUnit(Data::FString(QStringLiteral("@[e1]")), map);
    const auto& word = static_cast<const BaseDrawingBlock&>(*several->blocks().front()).getWords().front();
    ASSERT_EQ(word.getSubwords().size(), 3);
    EXPECT_EQ(word.getSubwords().last().getType(), EMOJI);
    EXPECT_EQ(word.getText(1), QStringLiteral("@[e1]"));

    // The link-like words of a unit, list paragraphs included; blocks found by their type.
    const QString listed = QStringLiteral("@[abc] #tag\nsee example.com");
    auto withList = makeTextUnit(Data::FString(listed, range_format{format_type::unordered_list, {12, 15}}), map);
    std::vector<const TextWord*> links;
    collectLinkWords(*withList, links);
    QStringList found;
    for (const auto w : links)
        found << w->getText();
    EXPECT_EQ(found, (QStringList{QStringLiteral("Alice"), QStringLiteral("#tag"), QStringLiteral("example.com")}));
    int paragraphs = 0;
    forEachBlockOfType(*withList, TYPE_PARAGRAPH, [&paragraphs](const BaseDrawingBlock&, size_t index) { paragraphs += int(index); });
    EXPECT_EQ(paragraphs, 1) << "the list is the second block";

    // Without a map the words stay as they are.
    EXPECT_EQ(wordsOf(*makeTextUnit(Data::FString(QStringLiteral("hi@[abc]!")))), (QStringList{QStringLiteral("hi:TEXT"), QStringLiteral("@[abc]!:TEXT")}));
}

// A space where a line is full stays at the end of that line: no wrapped line starts with a space,
// at any width.
TEST(TextLayout, WrappedLinesNeverStartWithASpace)
{
    const QString text = QStringLiteral("Please review the install.sh changes before Friday; the old flags are gone. Ask Bob.");
    core::data::format_list formats;
    formats.append(range_format{ format_type::inline_code, { 18, 10 } });
    formats.append(range_format{ format_type::strikethrough, { 52, 13 } });
    const Data::FString formatted(text, formats);
    for (int width = 60; width <= 700; width += 7)
    {
        auto unit = makeUnit(formatted);
        unit->getHeight(width);
        for (const auto& b : unit->blocks())
        {
            const auto block = dynamic_cast<const TextDrawingBlock*>(b.get());
            if (!block)
                continue;
            for (const auto& line : block->lines())
            {
                ASSERT_FALSE(line.isEmpty());
                EXPECT_FALSE(line.front().isSingleSpace()) << "width " << width;
            }
        }
    }
}

// Inline code, in its smaller monospace font, stands on the same baseline as the text around it.
TEST(TextLayout, InlineCodeSharesTheLineBaseline)
{
    const QString text = QStringLiteral("mmmm mmmm");
    const Data::FString formatted(text, core::data::format_list{ range_format{ format_type::inline_code, { 5, 4 } } });
    auto unit = makeTextUnit(formatted, {}, SHOW_LINKS, KEEP_LINE_FEEDS, 0, ALL_CODE_MARKUP);
    TextUnit::InitializeParameters params(textFont(), QColor(Qt::black));
    params.monospaceFont = codeFont();
    unit->init(params);
    unit->getHeight(600);
    QImage image(600, 60, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        unit->setOffsets(0, 0);
        unit->draw(&p);
    }
    // The lowest inked row of each word: the plain one starts at x = 0, the code one after the gap.
    const auto lowestInk = [&image](int fromX, int toX) {
        int lowest = -1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = fromX; x < toX; ++x)
                if (qGray(image.pixel(x, y)) < 128)
                    lowest = y;
        return lowest;
    };
    const int plainEnd = advance(QStringLiteral("mmmm")) - 2;
    const int codeStart = plainEnd + advance(QStringLiteral(" "));
    const int plain = lowestInk(0, plainEnd);
    const int code = lowestInk(codeStart, image.width());
    ASSERT_GE(plain, 0);
    ASSERT_GE(code, 0);
    EXPECT_LE(std::abs(plain - code), 1) << "plain text ends at row " << plain << ", inline code at row " << code;
}
