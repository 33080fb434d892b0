// Selection, hit testing and clicks over laid-out text units: dragging between points, double
// clicks, the selected text and its formatted copy, the word under a point, click actions and
// search highlights.
#include "gui/tests/dispatcher_fixture.h"

#include "gui/contact_list/contact_list_model.h"
#include "gui/gui_settings.h"
#include "gui/textrendering/text_metrics.h"
#include "gui/textrendering/text_unit.h"
#include "gui/utils/inter_connector.h"
#include "gui/utils/utils.h"

#include <gtest/gtest.h>

#include <QtGui/QDesktopServices>
#include <QtTest/QSignalSpy>

// Readable strings in failure messages.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

using namespace Ui::TextRendering;
using core::data::format_type;
using core::data::range_format;

// Stands in for the desktop's browser: records what would have been opened.
class OpenedLinks : public QObject
{
    Q_OBJECT

public Q_SLOTS:
    void open(const QUrl& url) { urls << url; }

public:
    QList<QUrl> urls;
};

namespace
{
    QFont textFont()
    {
        QFont f(QStringLiteral("Noto Sans"));
        f.setPixelSize(15);
        return f;
    }

    TextUnitPtr makeUnit(const Data::FString& text, int width, const Data::MentionMap& mentions = {}, int align = LEFT)
    {
        auto unit = makeTextUnit(text, mentions);
        TextUnit::InitializeParameters params(textFont(), QColor(Qt::black));
        params.align = align;
        unit->init(params);
        unit->getHeight(width);
        return unit;
    }

    TextUnitPtr makeUnit(const QString& text, int width, const Data::MentionMap& mentions = {}, int align = LEFT)
    {
        return makeUnit(Data::FString(text), width, mentions, align);
    }

    int advance(const QString& s)
    {
        return ceilToInt(textAdvance(textFont(), s)) + 2;
    }

    // A point one pixel past the first `chars` characters of the first line word shown as `text`
    // in the unit's first text block (left aligned), in the middle of its line.
    QPoint pointIn(const TextUnit& unit, const QString& text, int chars, QPoint origin = {})
    {
        const auto block = dynamic_cast<const TextDrawingBlock*>(unit.blocks().front().get());
        if (!block)
            return {};
        for (qsizetype i = 0; i < block->lines().size(); ++i)
        {
            double x = 0;
            for (const auto& w : block->lines()[i])
            {
                if (w.getText(0) == text)
                {
                    const double inside = chars == 0 ? 0 : textAdvance(w.getFont(), text.left(chars));
                    return origin + QPoint(int(x + inside) + 1, int(i) * block->lineHeight() + block->lineHeight() / 2);
                }
                x += w.cachedWidth() + (w.isSpaceAfter() ? w.getSpaceWidth() : 0);
            }
        }
        ADD_FAILURE() << "no word " << text.toStdString();
        return {};
    }

    // A text block of the words of source between its spaces, each but the last carrying the
    // space after it outside its view, as the builders make them; laid out for width.
    std::unique_ptr<TextDrawingBlock> blockWithSpacedWords(const Data::FString& source, int width)
    {
        QList<TextWord> words;
        const QString& text = source.string();
        qsizetype start = 0;
        while (start < text.size())
        {
            qsizetype end = text.indexOf(u' ', start);
            const bool last = end < 0;
            if (last)
                end = text.size();
            words.append(TextWord(Data::FStringView(source, start, end - start), last ? WITHOUT_SPACE_AFTER : WITH_SPACE_AFTER, TEXT, SHOW_LINKS, 0));
            start = end + 1;
        }
        auto block = std::make_unique<TextDrawingBlock>(words, nullptr, 0);
        BlockParameters params;
        params.font = textFont();
        params.monospaceFont = textFont();
        block->init(params);
        block->getHeight(width, 0, true, false);
        return block;
    }

    const TextDrawingParagraph* paragraphOf(const TextUnit& unit)
    {
        return dynamic_cast<const TextDrawingParagraph*>(unit.blocks().front().get());
    }
}

TEST(TextSelection, DraggingBetweenPoints)
{
    const QString oneLine = QStringLiteral("alpha beta gamma delta");
    const QString twoLines = QStringLiteral("one two three four five six");
    struct Case
    {
        const char* name;
        QString text;
        QString widthOf;
        QString fromWord;
        int fromChars;
        QString toWord;
        int toChars;
        QString selected;
    };
    const Case cases[] = {
        {"middle of one word to the middle of a later one", oneLine, oneLine + u'x', QStringLiteral("beta"), 2, QStringLiteral("delta"), 2,
            QStringLiteral("ta gamma de")},
        {"a whole word keeps its space", oneLine, oneLine + u'x', QStringLiteral("alpha"), 0, QStringLiteral("beta"), 0, QStringLiteral("alpha ")},
        {"within one word", oneLine, oneLine + u'x', QStringLiteral("gamma"), 1, QStringLiteral("gamma"), 4, QStringLiteral("amm")},
        {"over a line break", twoLines, QStringLiteral("one two three"), QStringLiteral("two"), 1, QStringLiteral("five"), 2,
            QStringLiteral("wo three four fi")},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto unit = makeUnit(c.text, advance(c.widthOf));
        unit->select(pointIn(*unit, c.fromWord, c.fromChars), pointIn(*unit, c.toWord, c.toChars));
        EXPECT_TRUE(unit->isSelected());
        EXPECT_FALSE(unit->isAllSelected());
        EXPECT_EQ(unit->getSelectedText().string(), c.selected);
        unit->clearSelection();
        EXPECT_FALSE(unit->isSelected());
        EXPECT_TRUE(unit->getSelectedText().isEmpty());
    }

    // Everything, whether by dragging past both ends or selecting all: wrapped lines keep their spaces.
    auto unit = makeUnit(twoLines, advance(QStringLiteral("one two three")));
    ASSERT_EQ(unit->getLinesCount(), 2);
    unit->select(QPoint(0, -5), QPoint(500, unit->cachedSize().height() + 5));
    EXPECT_TRUE(unit->isAllSelected());
    EXPECT_EQ(unit->getSelectedText().string(), twoLines);
    unit->clearSelection();
    unit->selectAll();
    EXPECT_TRUE(unit->isAllSelected());
    EXPECT_EQ(unit->getSelectedText().string(), twoLines);
    const Data::FString spacedText(QStringLiteral("one two three four"));
    auto spaced = blockWithSpacedWords(spacedText, advance(QStringLiteral("one two")));
    ASSERT_GE(spaced->getLinesCount(), 2);
    EXPECT_EQ(spaced->getSelectedText(0), QStringLiteral("\n")) << "nothing selected yet";
    spaced->selectAll();
    EXPECT_EQ(spaced->getSelectedText(0), spacedText.string() + u'\n') << "the words at the line ends keep their spaces";

    // A drag that runs on below takes its first line to the end, also what hangs over the block's
    // edge: here an emoji wider than the block.
    const QString emoji = QStringLiteral("\U0001F600");
    auto narrow = makeUnit(emoji + QStringLiteral(" tail"), 8);
    const auto narrowBlock = dynamic_cast<const TextDrawingBlock*>(narrow->blocks().front().get());
    ASSERT_NE(narrowBlock, nullptr);
    ASSERT_GT(lineWidth(narrowBlock->lines().front()), 16);
    narrow->select(QPoint(0, narrowBlock->lineHeight() / 2), QPoint(8, narrow->cachedSize().height() + 5));
    EXPECT_EQ(narrow->getSelectedText().string(), emoji + QStringLiteral(" tail"));

    // A right-to-left line is laid out from its end: its last word is the leftmost.
    const QString first = QStringLiteral("\u05E9\u05DC\u05D5\u05DD");
    const QString second = QStringLiteral("\u05E2\u05D5\u05DC\u05DD");
    auto rtl = makeUnit(first + u' ' + second, 1000);
    const auto rtlBlock = dynamic_cast<const TextDrawingBlock*>(rtl->blocks().front().get());
    ASSERT_NE(rtlBlock, nullptr);
    const auto& rtlLine = rtlBlock->lines().front();
    ASSERT_EQ(rtlLine.last().getText(0), second);
    const int y = rtlBlock->lineHeight() / 2;
    rtl->select(QPoint(0, y), QPoint(int(rtlLine.last().cachedWidth()) + 1, y));
    EXPECT_EQ(rtl->getSelectedText().string(), second);

    // A drag over part of a mention takes all of it; text type 1 gives its markup.
    const Data::MentionMap mentions{{QStringLiteral("42"), QStringLiteral("Alice")}};
    auto m = makeUnit(QStringLiteral("hi @[42] there"), 1000, mentions);
    m->select(pointIn(*m, QStringLiteral("hi"), 0), pointIn(*m, QStringLiteral("Alice"), 2));
    EXPECT_EQ(m->getSelectedText(0).string(), QStringLiteral("hi Alice"));
    EXPECT_EQ(m->getSelectedText(1).string(), QStringLiteral("hi @[42]"));
}

TEST(TextSelection, FixedSelectionAndDoubleClicks)
{
    auto unit = makeUnit(QStringLiteral("alpha beta gamma"), 1000);
    bool answered = false;
    unit->doubleClicked(pointIn(*unit, QStringLiteral("beta"), 2), true, [&answered](bool selected) { answered = selected; });
    EXPECT_TRUE(answered);
    EXPECT_EQ(unit->getSelectedText().string(), QStringLiteral("beta")) << "the word without its space";

    // A fixed block ignores select, selectAll and clearSelection until it is released.
    unit->fixSelection();
    unit->select(pointIn(*unit, QStringLiteral("alpha"), 0), pointIn(*unit, QStringLiteral("gamma"), 5));
    unit->selectAll();
    unit->clearSelection();
    EXPECT_EQ(unit->getSelectedText().string(), QStringLiteral("beta"));
    unit->releaseSelection();
    EXPECT_EQ(unit->getSelectedText().string(), QStringLiteral("beta")) << "releasing keeps the selection";
    unit->clearSelection();
    EXPECT_FALSE(unit->isSelected());

    // With links shown, link-like words are not selected by a double click; emoji are.
    const Data::MentionMap mentions{{QStringLiteral("42"), QStringLiteral("Alice")}};
    const QString emoji = QStringLiteral("\U0001F600");
    struct Case
    {
        QString word;
        bool selected;
    };
    const Case cases[] = {
        {QStringLiteral("https://example.com"), false},
        {QStringLiteral("@nick"), false},
        {QStringLiteral("/start"), false},
        {QStringLiteral("#tag"), false},
        {QStringLiteral("Alice"), false},
        {emoji, true},
        {QStringLiteral("plain"), true},
    };
    auto mixed = makeUnit(QStringLiteral("https://example.com @nick /start #tag @[42] ") + emoji + QStringLiteral(" plain"), 2000, mentions);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.word.toStdString());
        mixed->clearSelection();
        bool result = !c.selected;
        mixed->doubleClicked(pointIn(*mixed, c.word, 0) + QPoint(2, 0), false, [&result](bool r) { result = r; });
        EXPECT_EQ(result, c.selected);
        EXPECT_EQ(mixed->getSelectedText().string(), c.selected ? c.word : QString());
    }

    // Left of a centred line: no word is hit, but a double click takes the first word.
    auto centred = makeUnit(QStringLiteral("alpha beta"), 400, {}, CENTER);
    const QPoint leftEdge(2, pointIn(*centred, QStringLiteral("alpha"), 0).y());
    EXPECT_FALSE(centred->getWordAt(leftEdge).has_value());
    centred->doubleClicked(leftEdge, false);
    EXPECT_EQ(centred->getSelectedText().string(), QStringLiteral("alpha"));
}

TEST(TextSelection, FormattedCopy)
{
    // The selection keeps its formats, shifted to the start of the copy.
    Data::FString bold(QStringLiteral("plain bold plain"), range_format{format_type::bold, {6, 4}});
    auto unit = makeUnit(bold, 1000);
    unit->selectAll();
    EXPECT_EQ(unit->getSelectedText(), bold);
    const QPoint boldStart = pointIn(*unit, QStringLiteral("bold"), 0);
    unit->select(boldStart, QPoint(990, boldStart.y()));
    const auto copy = unit->getSelectedText();
    EXPECT_EQ(copy.string(), QStringLiteral("bold plain"));
    ASSERT_EQ(copy.formats().size(), 1);
    EXPECT_EQ(copy.formats()[0].type, format_type::bold);
    EXPECT_EQ(copy.formats()[0].range.offset, 0);
    EXPECT_EQ(copy.formats()[0].range.length, 4);

    // An ordered list copied from its second item numbers from 2; the unit's own text is untouched.
    const QString items = QStringLiteral("one\ntwo\nthree");
    auto list = makeUnit(Data::FString(items, range_format{format_type::ordered_list, {0, int(items.size())}}), 1000);
    const auto paragraph = paragraphOf(*list);
    ASSERT_NE(paragraph, nullptr);
    ASSERT_EQ(paragraph->blocks().size(), 3u);
    const int first = paragraph->blocks()[0]->getCachedHeight();
    const int second = paragraph->blocks()[1]->getCachedHeight();
    const int left = paragraph->insets().left();
    list->select(QPoint(left + 1, first + second / 2), QPoint(left + 200, first + second + second / 2));
    const auto listed = list->getSelectedText();
    EXPECT_EQ(listed.string(), QStringLiteral("two\nthree"));
    const auto range = listed.firstFormatOf(format_type::ordered_list);
    EXPECT_EQ(range.type, format_type::ordered_list);
    EXPECT_EQ(range.range.start_index, 2);
    EXPECT_EQ(list->getSourceText().firstFormatOf(format_type::ordered_list).range.start_index, 1);

    // A paragraph adds no marks of its own to the plain selected text.
    auto quote = makeUnit(Data::FString(items, range_format{format_type::quote, {0, int(items.size())}}), 1000);
    quote->selectAll();
    EXPECT_EQ(quote->getSelectedText().string(), items);
}

TEST(TextSelection, WordUnderThePoint)
{
    auto unit = makeUnit(QStringLiteral("alpha foo-bar gamma"), 1000);
    for (const auto& word : {QStringLiteral("alpha"), QStringLiteral("foo-bar"), QStringLiteral("gamma")})
    {
        const auto hit = unit->getWordAt(pointIn(*unit, word, 1));
        ASSERT_TRUE(hit.has_value()) << word.toStdString();
        EXPECT_EQ(hit->word.getText(0), word);
    }

    // The spell range under the point counts from the word's own left edge.
    const auto inBar = unit->getWordAt(pointIn(*unit, QStringLiteral("foo-bar"), 4));
    ASSERT_TRUE(inBar.has_value());
    ASSERT_TRUE(inBar->boundary.has_value());
    EXPECT_EQ(inBar->boundary->start, 4);
    EXPECT_EQ(inBar->boundary->length, 3);

    // The same for a word that carries its space: the space lies after the word, not before it.
    const Data::FString source(QStringLiteral("ab foo-bar x"));
    auto spacedBlock = blockWithSpacedWords(source, 1000);
    const auto& spaced = *spacedBlock;
    const auto& first = spaced.lines().front().front();
    const int barStart = int(first.cachedWidth() + first.getSpaceWidth() + textAdvance(textFont(), QStringLiteral("foo-"))) + 1;
    const auto spacedHit = spaced.getWordAt(QPoint(barStart, spaced.lineHeight() / 2), true);
    ASSERT_TRUE(spacedHit.has_value());
    EXPECT_EQ(spacedHit->word.getText(0), QStringLiteral("foo-bar"));
    ASSERT_TRUE(spacedHit->boundary.has_value());
    EXPECT_EQ(spacedHit->boundary->start, 4);

    // No word: left of the block, past the line's end, on the border between lines, below the text.
    auto two = makeUnit(QStringLiteral("one two three four"), advance(QStringLiteral("one two")));
    const auto block = dynamic_cast<const TextDrawingBlock*>(two->blocks().front().get());
    ASSERT_NE(block, nullptr);
    ASSERT_GE(block->lines().size(), 2);
    const int lineHeight = block->lineHeight();
    const QPoint misses[] = {QPoint(-1, lineHeight / 2), QPoint(advance(QStringLiteral("one two")) + 20, lineHeight / 2),
                             QPoint(3, lineHeight), QPoint(3, 10 * lineHeight)};
    for (const auto& p : misses)
    {
        EXPECT_FALSE(two->getWordAt(p).has_value()) << p.x() << "," << p.y();
        two->doubleClicked(p, false);
        EXPECT_FALSE(two->isSelected()) << p.x() << "," << p.y();
    }
    const auto below = two->getWordAt(pointIn(*two, QStringLiteral("three"), 1));
    ASSERT_TRUE(below.has_value());
    EXPECT_EQ(below->word.getText(0), QStringLiteral("three"));
}

class TextClicks : public DispatcherFixture
{
protected:
    void SetUp() override
    {
        DispatcherFixture::SetUp();
        Ui::get_gui_settings()->setValue(QStringLiteral("show_warning_before_open_external_link"), false);
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &opened_, "open");
    }

    void TearDown() override
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        Logic::resetContactListModel();
        DispatcherFixture::TearDown();
    }

    OpenedLinks opened_;
};

TEST_F(TextClicks, LinksMentionsCommandsAndHashtagsReachTheirActions)
{
    auto& hub = Utils::InterConnector::instance();
    QSignalSpy byId(&hub, &Utils::InterConnector::openDialogOrProfileById);
    QSignalSpy commands(&hub, &Utils::InterConnector::sendBotCommand);
    QSignalSpy hashtags(&hub, &Utils::InterConnector::startSearchHashtag);
    QSignalSpy profiles(&hub, &Utils::InterConnector::profileSettingsShow);

    const Data::MentionMap mentions{{QStringLiteral("42"), QStringLiteral("Alice")}};
    auto unit = makeUnit(QStringLiteral("see https://example.com/page @nick /start #tag @[42] plain"), 2000, mentions);
    unit->setOffsets(10, 20);
    const QPoint origin(10, 20);

    unit->clicked(pointIn(*unit, QStringLiteral("plain"), 2, origin));
    EXPECT_TRUE(opened_.urls.isEmpty());

    unit->clicked(pointIn(*unit, QStringLiteral("https://example.com/page"), 3, origin));
    ASSERT_EQ(opened_.urls.size(), 1);
    EXPECT_EQ(opened_.urls.front(), QUrl(QStringLiteral("https://example.com/page")));

    unit->clicked(pointIn(*unit, QStringLiteral("@nick"), 2, origin));
    ASSERT_EQ(byId.size(), 1);
    EXPECT_EQ(byId[0][0].toString(), QStringLiteral("@nick"));

    unit->clicked(pointIn(*unit, QStringLiteral("/start"), 2, origin));
    ASSERT_EQ(commands.size(), 1);
    EXPECT_EQ(commands[0][0].toString(), QStringLiteral("/start"));

    unit->clicked(pointIn(*unit, QStringLiteral("#tag"), 2, origin));
    EXPECT_EQ(hashtags.size(), 1);
    QString handled;
    unit->clicked(pointIn(*unit, QStringLiteral("#tag"), 2, origin), [&handled](const QString& tag) { handled = tag; });
    EXPECT_EQ(handled, QStringLiteral("tag"));
    EXPECT_EQ(hashtags.size(), 1) << "a given handler replaces the search";

    unit->clicked(pointIn(*unit, QStringLiteral("Alice"), 2, origin));
    EXPECT_EQ(profiles.size(), 1);
    EXPECT_TRUE(unit->isOverLink(pointIn(*unit, QStringLiteral("Alice"), 2, origin)));

    // Inside a quote the click runs as well.
    const QString quoted = QStringLiteral("quoted /help");
    auto quote = makeUnit(Data::FString(quoted, range_format{format_type::quote, {0, int(quoted.size())}}), 1000);
    const auto paragraph = paragraphOf(*quote);
    ASSERT_NE(paragraph, nullptr);
    const auto inner = dynamic_cast<const TextDrawingBlock*>(paragraph->blocks().front().get());
    ASSERT_NE(inner, nullptr);
    const int x = paragraph->insets().left() + advance(QStringLiteral("quoted ")) + 4;
    quote->clicked(QPoint(x, inner->lineHeight() / 2));
    ASSERT_EQ(commands.size(), 2);
    EXPECT_EQ(commands[1][0].toString(), QStringLiteral("/help"));
}

TEST(TextSelection, SearchHighlight)
{
    // Words that carry their space, and words as the parser makes them, with separate space words.
    struct Case
    {
        const char* name;
        QString text;
        bool firstSpaceLit;
    };
    const QList<QString> terms{QStringLiteral("ab"), QStringLiteral("cd")};
    const Case cases[] = {
        {"a term on each side lights the space between", QStringLiteral("ab cd"), true},
        {"the next word lit in its middle leaves it unlit", QStringLiteral("ab xcd"), false},
        {"the next word unlit leaves it unlit", QStringLiteral("ab xy"), false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Data::FString source(c.text);
        auto spaced = blockWithSpacedWords(source, 1000);
        auto& block = *spaced;
        block.setHighlighted(terms);
        const auto& line = block.lines().front();
        EXPECT_TRUE(line.front().isHighlighted());
        EXPECT_EQ(line.front().isSpaceHighlighted(), c.firstSpaceLit);
        EXPECT_FALSE(line.last().isSpaceHighlighted());
    }
    auto parsed = makeUnit(QStringLiteral("ab cd"), 1000);
    parsed->setHighlighted(terms);
    const auto& parsedLine = dynamic_cast<const TextDrawingBlock&>(*parsed->blocks().front()).lines().front();
    ASSERT_EQ(parsedLine.size(), 3) << "a separate space word";
    EXPECT_FALSE(parsedLine.front().isSpaceHighlighted());
    EXPECT_FALSE(parsedLine[1].isHighlighted());

    // A long word cut at the line end: its second piece stays lit only when the whole first piece is.
    const QString word = QString(12, u'a') + QString(12, u'b');
    auto cut = makeUnit(word, advance(QString(12, u'a')));
    const auto block = dynamic_cast<const TextDrawingBlock*>(cut->blocks().front().get());
    ASSERT_NE(block, nullptr);
    ASSERT_GE(block->lines().size(), 2);
    ASSERT_TRUE(block->lines()[0].last().isCutAtLineEnd());
    cut->setHighlighted(QList<QString>{QStringLiteral("bbb")});
    EXPECT_FALSE(block->lines()[1].front().isHighlighted());
    auto whole = makeUnit(word, advance(QString(12, u'a')));
    whole->setHighlighted(true);
    const auto wholeBlock = dynamic_cast<const TextDrawingBlock*>(whole->blocks().front().get());
    EXPECT_TRUE(wholeBlock->lines()[1].front().isHighlighted());
    EXPECT_FALSE(wholeBlock->lines().last().last().isSpaceHighlighted());
}

#include "text_selection_test.moc"
