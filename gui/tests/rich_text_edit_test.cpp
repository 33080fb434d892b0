// The rich text edit: formatted strings in and out of its document (character and paragraph
// formats, mentions, emoji, links), height fitting, copying with formats, the context menu and
// the Enter-key policy.
#include "gui/controls/textinput/rich_text_edit.h"
#include "gui/controls/textinput/text_edit_formats.h"
#include "gui/gui_settings.h"
#include "gui/main_window/main_window.h"
#include "gui/styles/theme_colors.h"
#include "gui/styles/themes_container.h"
#include "gui/utils/inter_connector.h"
#include "gui/utils/utils.h"
#include "log_capture.h"

#include <gtest/gtest.h>

#include <QtCore/QMimeData>
#include <QtCore/QTimer>
#include <QtGui/QAbstractTextDocumentLayout>
#include <QtGui/QClipboard>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtGui/QTextFrame>
#include <QtTest/QTest>
#include <QtGui/QAction>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>

#include <memory>

#define WAIT_UNTIL(cond) ASSERT_TRUE(QTest::qWaitFor([&] { return bool(cond); })) << #cond

using core::data::format_type;
using core::data::range_format;

namespace
{
    QFont textFont(int pixelSize = 15)
    {
        QFont f(QStringLiteral("Noto Sans"));
        f.setPixelSize(pixelSize);
        return f;
    }

    range_format fmt(format_type type, int offset, int length, const char* data = nullptr)
    {
        range_format r{type, {offset, length, 1}, std::nullopt};
        if (data)
            r.data = data;
        return r;
    }

    core::data::format_list sorted(core::data::format_list list)
    {
        list.sort();
        return list;
    }

    std::string describe(const Data::FString& s)
    {
        std::string out = '"' + s.string().toStdString() + '"';
        for (const auto& r : sorted(s.formats()))
            out += " " + std::string(core::data::format_type_name(r.type)) + "(" + std::to_string(r.range.offset) + "," +
                   std::to_string(r.range.length) + (r.data ? "," + *r.data : std::string()) + ")";
        return out;
    }

    class RichTextEditTest : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite()
        {
            auto& themes = Styling::getThemesContainer();
            themes.loadThemesMeta(QString(), false);
            themes.loadThemesMeta(QString(), true);
            themes.setCurrentTheme(QStringLiteral("default"), true);
        }

        void SetUp() override
        {
            window_ = std::make_unique<QWidget>();
            window_->resize(420, 600);
            edit_ = new Ui::TextEditEx(window_.get(), textFont(), Styling::ThemeColorKey(Styling::StyleVariable::TEXT_SOLID), true, true, true);
            edit_->setObjectName(QStringLiteral("richTextEdit"));
            edit_->formatEnabled = true;
            edit_->setFixedWidth(400);
            edit_->document()->setTextWidth(400);
        }

        void show()
        {
            window_->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
            window_->activateWindow();
            edit_->setFocus();
            WAIT_UNTIL(edit_->hasFocus());
        }

        void selectRange(int from, int to)
        {
            QTextCursor c(edit_->document());
            c.setPosition(from);
            c.setPosition(to, QTextCursor::KeepAnchor);
            edit_->setTextCursor(c);
        }

        std::unique_ptr<QWidget> window_;
        Ui::TextEditEx* edit_ = nullptr;
    };

    struct RoundTripCase
    {
        const char* name;
        QString text;
        core::data::format_list formats;
        QString shown; // the document's plain text; U+FFFC for each emoji image
    };
}

TEST_F(RichTextEditTest, FormattedStringsComeBackUnchanged)
{
    edit_->setMentions({{QStringLiteral("1001"), QStringLiteral("Ann")}});
    const QString grin = QString::fromUtf8("\xF0\x9F\x98\x80");
    const QString obj(QChar(0xFFFC));
    const RoundTripCase cases[] = {
        {"plain", QStringLiteral("hello world"), {}, QStringLiteral("hello world")},
        {"bold", QStringLiteral("hello world"), {fmt(format_type::bold, 0, 5)}, QStringLiteral("hello world")},
        {"italic", QStringLiteral("hello world"), {fmt(format_type::italic, 6, 5)}, QStringLiteral("hello world")},
        {"underline and strike", QStringLiteral("abcdef"), {fmt(format_type::underline, 0, 3), fmt(format_type::strikethrough, 3, 3)}, QStringLiteral("abcdef")},
        {"overlapping", QStringLiteral("abcdef"), {fmt(format_type::bold, 0, 4), fmt(format_type::italic, 2, 4)}, QStringLiteral("abcdef")},
        {"monospace", QStringLiteral("run ls now"), {fmt(format_type::inline_code, 4, 2)}, QStringLiteral("run ls now")},
        {"one quote paragraph", QStringLiteral("abc"), {fmt(format_type::quote, 0, 3)}, QStringLiteral("abc")},
        {"two quote paragraphs", QStringLiteral("a\nb"), {fmt(format_type::quote, 0, 3)}, QStringLiteral("a\nb")},
        {"quote between plain", QStringLiteral("x\nq\ny"), {fmt(format_type::quote, 2, 1)}, QStringLiteral("x\nq\ny")},
        {"code block", QStringLiteral("int a;\nint b;"), {fmt(format_type::pre, 0, 13)}, QStringLiteral("int a;\nint b;")},
        {"ordered list", QStringLiteral("intro\none\ntwo"), {fmt(format_type::ordered_list, 6, 7)}, QStringLiteral("intro\none\ntwo")},
        {"unordered list with bold", QStringLiteral("milk\neggs"), {fmt(format_type::unordered_list, 0, 9), fmt(format_type::bold, 5, 4)}, QStringLiteral("milk\neggs")},
        {"quote then list", QStringLiteral("q\nl"), {fmt(format_type::quote, 0, 1), fmt(format_type::unordered_list, 2, 1)}, QStringLiteral("q\nl")},
        {"mention", QStringLiteral("hi @[1001]!"), {fmt(format_type::mention, 3, 7, "@[1001]")}, QStringLiteral("hi Ann!")},
        {"same mention on two lines", QStringLiteral("@[1001]\n@[1001]"), {fmt(format_type::mention, 0, 7, "@[1001]"), fmt(format_type::mention, 8, 7, "@[1001]")}, QStringLiteral("Ann\nAnn")},
        {"bold mention", QStringLiteral("@[1001] ok"), {fmt(format_type::mention, 0, 7, "@[1001]"), fmt(format_type::bold, 0, 10)}, QStringLiteral("Ann ok")},
        {"link", QStringLiteral("see site"), {fmt(format_type::link, 4, 4, "https://example.org/")}, QStringLiteral("see site")},
        {"emoji", QStringLiteral("a") + grin + QStringLiteral("b"), {}, QStringLiteral("a") + obj + QStringLiteral("b")},
        {"emoji in quote", grin + grin + QStringLiteral("\nz"), {fmt(format_type::quote, 0, 6)}, obj + obj + QStringLiteral("\nz")},
        {"linked emoji", QStringLiteral("go ") + grin, {fmt(format_type::link, 3, 2, "https://example.org/")}, QStringLiteral("go ") + obj},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Data::FString in(c.text, c.formats);
        edit_->setText(Data::FStringView(in));
        EXPECT_EQ(edit_->toPlainText(), c.shown);
        const auto out = edit_->getText();
        EXPECT_EQ(describe(out), describe(in));
    }
}

TEST_F(RichTextEditTest, DocumentHoldsEachFormatWhereOwnersReadIt)
{
    edit_->setMentions({{QStringLiteral("1001"), QStringLiteral("Ann")}});
    const Data::FString in(QStringLiteral("b @[1001] l\nq"),
                           {fmt(format_type::bold, 0, 1), fmt(format_type::mention, 2, 7, "@[1001]"), fmt(format_type::link, 10, 1, "https://x.org/"),
                            fmt(format_type::quote, 12, 1)});
    edit_->setText(Data::FStringView(in));
    auto doc = edit_->document();

    QTextCursor c(doc);
    c.setPosition(1);
    EXPECT_TRUE(c.charFormat().boolProperty(QTextFormat::UserProperty + 1));
    EXPECT_EQ(c.charFormat().fontWeight(), 700);

    c.setPosition(4); // inside the shown name "Ann"
    EXPECT_TRUE(c.charFormat().isAnchor());
    EXPECT_EQ(c.charFormat().anchorHref(), QStringLiteral("@[1001]"));
    EXPECT_EQ(c.charFormat().foreground().color(), Styling::getColor(Styling::StyleVariable::TEXT_PRIMARY));

    c.setPosition(7); // the link "l"
    EXPECT_EQ(c.charFormat().anchorHref(), QStringLiteral("https://x.org/"));
    EXPECT_TRUE(c.charFormat().fontUnderline());
    EXPECT_FALSE(c.charFormat().boolProperty(QTextFormat::UserProperty + 2));

    const auto quote = doc->lastBlock().blockFormat();
    EXPECT_TRUE(quote.boolProperty(QTextFormat::UserProperty + 0x20));
    EXPECT_TRUE(quote.boolProperty(QTextFormat::UserProperty + 0x11));
    EXPECT_TRUE(quote.boolProperty(QTextFormat::UserProperty + 0x12));
    EXPECT_EQ(int(quote.leftMargin()), Utils::scaleValue(16));
    EXPECT_EQ(int(quote.topMargin()), Utils::scaleValue(6));
    EXPECT_TRUE(doc->firstBlock().blockFormat().properties().isEmpty());

    EXPECT_EQ(edit_->getPlainText(), QStringLiteral("b @[1001] l\nq"));
}

TEST_F(RichTextEditTest, MentionSplitIntoRunsIsReadOnce)
{
    edit_->setMentions({{QStringLiteral("1001"), QStringLiteral("Ann")}});
    const Data::FString in(QStringLiteral("@[1001]"), {fmt(format_type::mention, 0, 7, "@[1001]")});
    edit_->setText(Data::FStringView(in));
    ASSERT_EQ(edit_->toPlainText(), QStringLiteral("Ann"));

    // Only the first letter of the shown name becomes bold: the name is now two runs.
    QTextCursor c(edit_->document());
    c.setPosition(0);
    c.setPosition(1, QTextCursor::KeepAnchor);
    QTextCharFormat bold;
    Utils::setCharFormatType(bold, format_type::bold, true);
    c.mergeCharFormat(bold);

    const auto out = edit_->getText();
    EXPECT_EQ(out.string(), QStringLiteral("@[1001]"));
    EXPECT_EQ(out.formats().size(), 2);
    EXPECT_TRUE(out.containsFormat(format_type::mention));
    EXPECT_EQ(edit_->getPlainText(), QStringLiteral("@[1001]"));
}

TEST_F(RichTextEditTest, EmojiImagesAndCharacterNormalisation)
{
    // Source text: emoji become images, "@[" id "]" a mention with the known name.
    edit_->setMentions({{QStringLiteral("7"), QStringLiteral("Bo")}});
    const QString grin = QString::fromUtf8("\xF0\x9F\x98\x80");
    edit_->setText(QStringLiteral("a") + grin + QStringLiteral("b @[7]"));
    EXPECT_EQ(edit_->toPlainText(), QStringLiteral("a") + QChar(0xFFFC) + QStringLiteral("b Bo"));
    EXPECT_EQ(edit_->getPlainText(), QStringLiteral("a") + grin + QStringLiteral("b @[7]"));
    EXPECT_EQ(edit_->getResources().size(), 1u);

    // An image whose name the edit does not know disappears from both outputs.
    edit_->setText(QStringLiteral("ab"));
    QTextCursor c(edit_->document());
    c.setPosition(1);
    QTextImageFormat unknown;
    unknown.setName(QStringLiteral("emoji:unknown"));
    c.insertImage(unknown);
    EXPECT_EQ(edit_->getText().string(), QStringLiteral("ab"));
    EXPECT_EQ(edit_->getPlainText(), QStringLiteral("ab"));

    // Soft hyphens vanish, no-break spaces become spaces.
    edit_->setText(QStringLiteral("co\u00ADop\u00A0x"));
    EXPECT_EQ(edit_->getText().string(), QStringLiteral("coop x"));
    EXPECT_EQ(edit_->getPlainText(), QStringLiteral("coop x"));

    edit_->clear();
    EXPECT_TRUE(edit_->getResources().empty());
}

TEST_F(RichTextEditTest, PartsOfTheDocument)
{
    edit_->setText(Data::FStringView(Data::FString(QStringLiteral("abc\ndef"))));
    EXPECT_EQ(edit_->getText(0, 4).string(), QStringLiteral("abc\n"));
    EXPECT_EQ(edit_->getPlainText(0, 4), QStringLiteral("abc"));
    EXPECT_EQ(edit_->getText(1, 6).string(), QStringLiteral("bc\nde"));
    EXPECT_EQ(edit_->getPlainText(5, -1), QStringLiteral("ef"));
    EXPECT_TRUE(edit_->getText(3, 3).isEmpty());
    EXPECT_TRUE(edit_->getText(5, 2).isEmpty());
    EXPECT_TRUE(edit_->getPlainText(5, 2).isEmpty());

    // A part of a quote group keeps the quote over what it covers.
    edit_->setText(Data::FStringView(Data::FString(QStringLiteral("one\ntwo\nend"), {fmt(format_type::quote, 0, 7)})));
    const auto part = edit_->getText(2, 6);
    EXPECT_EQ(describe(part), describe(Data::FString(QStringLiteral("e\ntw"), {fmt(format_type::quote, 0, 4)})));
}

TEST_F(RichTextEditTest, EmptyWhitespaceAndHugeTexts)
{
    edit_->setText(Data::FStringView(Data::FString()));
    EXPECT_TRUE(edit_->getText().isEmpty());
    EXPECT_TRUE(edit_->getPlainText().isEmpty());
    EXPECT_FALSE(edit_->isOnlyWhitespace());
    edit_->setText(QStringLiteral(" \n "));
    EXPECT_TRUE(edit_->isOnlyWhitespace());

    // Many paragraphs, alternating formats, a quote group in the middle.
    QString text;
    core::data::format_list formats;
    for (int i = 0; i < 2000; ++i)
    {
        const int start = int(text.size());
        text += QStringLiteral("line %1 with some words").arg(i);
        if (i % 3 == 0)
            formats.append(fmt(format_type::bold, start, 4));
        if (i < 1999)
            text += u'\n';
    }
    formats.append(fmt(format_type::quote, 0, int(text.indexOf(QStringLiteral("line 10 ")) - 1)));
    const Data::FString in(text, formats);
    edit_->setMaxHeight(Utils::scaleValue(250));
    edit_->setText(Data::FStringView(in));
    EXPECT_EQ(describe(edit_->getText()), describe(in));
    EXPECT_EQ(edit_->height(), Utils::scaleValue(250));
}

TEST_F(RichTextEditTest, HeightFollowsTheTextWithinItsBounds)
{
    show();
    edit_->addHeight = 4;
    edit_->setMaxHeight(120);

    // A document lower than the floor: the floor plus the extra height.
    edit_->setText(QStringLiteral("x"));
    const int oneLine = edit_->getDocumentHeight();
    ASSERT_GT(oneLine, 0);
    EXPECT_EQ(edit_->height(), std::max(Utils::scaleValue(20), oneLine) + 4);

    // Higher than the bound: the bound plus the extra height.
    edit_->setText(QStringLiteral("1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12"));
    ASSERT_GT(edit_->getDocumentHeight(), 120);
    EXPECT_EQ(edit_->height(), 120 + 4);

    // Typing grows the edit line by line, deleting shrinks it again.
    edit_->setText(QStringLiteral("a"));
    ASSERT_EQ(edit_->getText().string(), QStringLiteral("a"));
    edit_->setReadOnly(false);
    edit_->moveCursor(QTextCursor::End);
    const int start = edit_->height();
    QTest::keyClick(edit_, Qt::Key_Return);
    QTest::keyClicks(edit_, QStringLiteral("b"));
    WAIT_UNTIL(edit_->height() > start);
    const int grown = edit_->height();
    EXPECT_EQ(edit_->getText().string(), QStringLiteral("a\nb")); // the cached text follows typing
    EXPECT_EQ(grown, std::min(edit_->getDocumentHeight() + 4, 120));
    QTest::keyClick(edit_, Qt::Key_Backspace);
    QTest::keyClick(edit_, Qt::Key_Backspace);
    WAIT_UNTIL(edit_->height() < grown);
    EXPECT_EQ(edit_->toPlainText(), QStringLiteral("a"));

    // Fitting to a new width.
    edit_->setText(QStringLiteral("words words words words words words words words words words"));
    const int narrow = edit_->adjustHeight(80);
    EXPECT_EQ(edit_->width(), 80);
    EXPECT_EQ(narrow, std::min(edit_->getDocumentHeight() + 4, 120));
    EXPECT_GT(edit_->getDocumentHeight(), oneLine);
}

TEST_F(RichTextEditTest, CodeBlockAtAnEdgeWidensTheFrame)
{
    // Around the margin the document had before the edit set its own to 0.
    const int base = int(QTextDocument().documentMargin());
    const int extra = Utils::scaleValue(6);
    edit_->setText(Data::FStringView(Data::FString(QStringLiteral("code\ntext"), {fmt(format_type::pre, 0, 4)})));
    auto frame = edit_->document()->rootFrame()->frameFormat();
    EXPECT_EQ(int(frame.topMargin()), base + extra);
    EXPECT_EQ(int(frame.bottomMargin()), base);

    edit_->setText(Data::FStringView(Data::FString(QStringLiteral("text\ncode"), {fmt(format_type::pre, 5, 4)})));
    frame = edit_->document()->rootFrame()->frameFormat();
    EXPECT_EQ(int(frame.topMargin()), base);
    EXPECT_EQ(int(frame.bottomMargin()), base + extra);

    edit_->setText(QStringLiteral("text"));
    frame = edit_->document()->rootFrame()->frameFormat();
    EXPECT_EQ(int(frame.topMargin()), base);
    EXPECT_EQ(int(frame.bottomMargin()), base);
}

TEST_F(RichTextEditTest, CopyWritesTextFormatsAndMaps)
{
    show();
    edit_->setMentions({{QStringLiteral("1001"), QStringLiteral("Ann")}});
    edit_->setText(Data::FStringView(Data::FString(QStringLiteral("hey @[1001], *bold*\nquoted"),
                                                   {fmt(format_type::mention, 4, 7, "@[1001]"), fmt(format_type::bold, 13, 6), fmt(format_type::quote, 20, 6)})));
    edit_->selectAll();
    QTest::keyClick(edit_, Qt::Key_C, Qt::ControlModifier);
    const QMimeData* data = QApplication::clipboard()->mimeData();
    WAIT_UNTIL(data && data->hasFormat(QStringLiteral("zibbo/rawText")));

    EXPECT_EQ(data->text(), QStringLiteral("hey Ann, *bold*\nquoted"));
    EXPECT_EQ(QString::fromUtf8(data->data(QStringLiteral("zibbo/rawText"))), QStringLiteral("hey @[1001], *bold*\nquoted"));
    EXPECT_EQ(data->data(QStringLiteral("zibbo/mentions")), QByteArray("1001: Ann"));
    EXPECT_FALSE(data->hasFormat(QStringLiteral("zibbo/files")));

    rapidjson::Document json;
    const auto formatJson = data->data(QStringLiteral("zibbo/textFormat"));
    ASSERT_FALSE(json.Parse(formatJson.constData(), size_t(formatJson.size())).HasParseError());
    ASSERT_TRUE(json.IsObject() && json.HasMember("format"));
    const auto ranges = core::tools::parse_formatted_text(json["format"]);
    // A mention's range carries no data there: the text it covers is its source.
    EXPECT_EQ(describe(Data::FString(QStringLiteral("hey @[1001], *bold*\nquoted"), ranges)),
              describe(Data::FString(QStringLiteral("hey @[1001], *bold*\nquoted"),
                                     {fmt(format_type::mention, 4, 7), fmt(format_type::bold, 13, 6), fmt(format_type::quote, 20, 6)})));

    // A plain part: no format data, and only the selected part.
    selectRange(0, 3);
    QTest::keyClick(edit_, Qt::Key_C, Qt::ControlModifier);
    WAIT_UNTIL(QApplication::clipboard()->text() == QStringLiteral("hey"));
    data = QApplication::clipboard()->mimeData();
    EXPECT_FALSE(data->hasFormat(QStringLiteral("zibbo/textFormat")));
    EXPECT_EQ(data->data(QStringLiteral("zibbo/rawText")), QByteArray("hey"));
}

TEST_F(RichTextEditTest, ContextMenuOffersFormatWhereFormattingIsOn)
{
    edit_->setText(QStringLiteral("some text"));

    edit_->formatEnabled = false;
    std::unique_ptr<QMenu> plain(edit_->createContextMenu());
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->findChild<QMenu*>(QStringLiteral("textEditFormatMenu")), nullptr);
    EXPECT_GE(plain->minimumWidth(), Utils::scaleValue(212));
    for (auto action : plain->actions())
        EXPECT_TRUE(action->icon().isNull()) << action->text().toStdString();

    // No selection and no format: the submenu is there, empty and disabled.
    edit_->formatEnabled = true;
    std::unique_ptr<QMenu> noSelection(edit_->createContextMenu());
    auto format = noSelection->findChild<QMenu*>(QStringLiteral("textEditFormatMenu"));
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(format->title(), QStringLiteral("Format"));
    EXPECT_FALSE(format->isEnabled());
    EXPECT_TRUE(format->actions().isEmpty());

    selectRange(0, 4);
    std::unique_ptr<QMenu> withSelection(edit_->createContextMenu());
    format = withSelection->findChild<QMenu*>(QStringLiteral("textEditFormatMenu"));
    ASSERT_NE(format, nullptr);
    EXPECT_TRUE(format->isEnabled());
}

TEST_F(RichTextEditTest, ContextMenuEventShowsTheMenu)
{
    show();
    edit_->setText(QStringLiteral("some text"));
    QString shown;
    QTimer::singleShot(0, [&shown]
    {
        (void)QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; });
        if (auto popup = QApplication::activePopupWidget())
        {
            shown = popup->objectName();
            popup->close();
        }
    });
    const QPoint local(10, 10);
    QContextMenuEvent event(QContextMenuEvent::Mouse, local, edit_->viewport()->mapToGlobal(local));
    QApplication::sendEvent(edit_->viewport(), &event);
    EXPECT_EQ(shown, QStringLiteral("textEditContextMenu"));
}

TEST_F(RichTextEditTest, FormatAvailability)
{
    const QString grin = QString::fromUtf8("\xF0\x9F\x98\x80");
    edit_->setText(Data::FStringView(Data::FString(QStringLiteral("word ") + grin + QStringLiteral("\ncode"), {fmt(format_type::pre, 8, 4)})));
    struct Case
    {
        const char* name;
        int from;
        int to;
        format_type type;
        bool selectionOnly;
        bool expected;
    };
    const Case cases[] = {
        {"no selection, plain paragraph", 1, 1, format_type::none, true, false},
        {"no selection inside a code block", 8, 8, format_type::none, true, true},
        {"bold on a word", 0, 4, format_type::bold, false, true},
        {"bold on an emoji alone", 5, 6, format_type::bold, false, false},
        {"link on a blank", 4, 5, format_type::link, false, false},
        {"quote on a word", 0, 4, format_type::quote, false, true},
        {"bold inside a code block", 8, 11, format_type::bold, false, false},
        {"mention is never offered", 0, 4, format_type::mention, false, false},
        {"clear without formats", 0, 4, format_type::none, false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        selectRange(c.from, c.to);
        EXPECT_EQ(edit_->isFormatEnabled(c.type, c.selectionOnly), c.expected);
    }
    edit_->formatEnabled = false;
    selectRange(0, 4);
    EXPECT_FALSE(edit_->isFormatEnabled(format_type::bold, false));
}

TEST_F(RichTextEditTest, EnterKeyPolicy)
{
    struct Case
    {
        int policy;
        int setting;
        Qt::KeyboardModifiers modifiers;
        bool send;
        bool newLine;
    };
    const auto none = Qt::KeyboardModifiers();
    const Case cases[] = {
        {0, 0, none, false, false},
        {1, 0, none, false, true},
        {2, 0, Qt::ShiftModifier, true, false},
        {3, 0, none, true, true},
        {4, 0, none, true, false},
        {4, 0, Qt::KeypadModifier, true, false},
        {4, 0, Qt::ShiftModifier, false, true},
        {4, 0x01000020, Qt::ShiftModifier, true, false},
        {4, 0x01000020, none, false, true},
        {4, 0x01000021, Qt::ControlModifier, true, false},
        {4, 0x01000021, Qt::ShiftModifier, false, true},
        {4, 0x01000022, Qt::MetaModifier, true, false},
        {4, 0x01000022, Qt::ControlModifier, false, true},
        {4, 5, none, false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "policy " << c.policy << " setting " << c.setting << " modifiers " << int(c.modifiers));
        Ui::get_gui_settings()->setValue<int>(QStringLiteral("key1_to_send_message"), c.setting);
        edit_->setEnterKeyPolicy(c.policy);
        EXPECT_EQ(edit_->isSendKey(c.modifiers), c.send);
        EXPECT_EQ(edit_->isNewLineKey(c.modifiers), c.newLine);
    }
}

TEST_F(RichTextEditTest, QuoteBarIsPaintedBesideTheQuote)
{
    show();
    edit_->setText(Data::FStringView(Data::FString(QStringLiteral("plain\nquoted\nquoted"), {fmt(format_type::quote, 6, 13)})));
    const QImage image = edit_->viewport()->grab().toImage();
    const QColor bar = Styling::getColor(Styling::StyleVariable::GHOST_SECONDARY_INVERSE);
    const auto layout = edit_->document()->documentLayout();
    const QRectF quoteRect = layout->blockBoundingRect(edit_->document()->findBlockByNumber(1));
    const QRectF plainRect = layout->blockBoundingRect(edit_->document()->firstBlock());
    const int x = int(quoteRect.left()) + 1;
    // The bar is a translucent theme colour laid over the background.
    auto expected = [&](int y)
    {
        const QColor bg = image.pixelColor(image.width() - 2, y);
        const double a = bar.alphaF();
        return QColor::fromRgbF(float(bg.redF() * (1 - a) + bar.redF() * a), float(bg.greenF() * (1 - a) + bar.greenF() * a),
                                float(bg.blueF() * (1 - a) + bar.blueF() * a));
    };
    auto isBar = [&](int y)
    {
        const QColor p = image.pixelColor(x, y);
        const QColor e = expected(y);
        return std::abs(p.red() - e.red()) <= 2 && std::abs(p.green() - e.green()) <= 2 && std::abs(p.blue() - e.blue()) <= 2;
    };
    EXPECT_TRUE(isBar(int(quoteRect.top()) + 1));
    EXPECT_TRUE(isBar(int(quoteRect.center().y())));
    EXPECT_FALSE(isBar(int(plainRect.top()) + 1));
}

TEST_F(RichTextEditTest, SharedFormatActionsFollowTheFocusedSelection)
{
    Ui::MainWindow main(false, false, QString());
    Utils::InterConnector::instance().setMainWindow(&main);
    auto other = new QLineEdit(window_.get());
    other->move(0, 500);
    auto edit = new Ui::TextEditEx(window_.get(), textFont(), Styling::ThemeColorKey(Styling::StyleVariable::TEXT_SOLID), true, true, true);
    edit->setObjectName(QStringLiteral("targetEdit"));
    edit->formatEnabled = true;
    edit->setReadOnly(false);
    edit->move(0, 300);

    const auto actions = main.getFormatActions();
    ASSERT_EQ(actions.size(), 11u);
    const auto bold = actions.at(format_type::bold);
    const auto clear = actions.at(format_type::none);
    ASSERT_TRUE(bold && clear);
    EXPECT_EQ(bold->objectName(), QStringLiteral("format/bold"));
    EXPECT_EQ(bold->shortcut(), QKeySequence(QStringLiteral("Ctrl+B")));
    EXPECT_EQ(clear->text(), QStringLiteral("Clear format"));
    for (const auto& [type, action] : actions)
    {
        EXPECT_TRUE(edit->actions().contains(action.data())) << action->objectName().toStdString();
        EXPECT_FALSE(action->icon().isNull()) << action->objectName().toStdString();
        EXPECT_FALSE(action->isEnabled()) << action->objectName().toStdString();
    }

    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    window_->activateWindow();
    edit->setText(QStringLiteral("word and more"));
    edit->setFocus();
    WAIT_UNTIL(edit->hasFocus());

    // A selection made with the keyboard makes the edit the target: the actions that fit it light up.
    QTest::keyClick(edit, Qt::Key_Home);
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(edit, Qt::Key_Right, Qt::ShiftModifier);
    WAIT_UNTIL(bold->isEnabled());
    EXPECT_TRUE(actions.at(format_type::quote)->isEnabled());
    EXPECT_FALSE(clear->isEnabled());

    // The shortcut reaches the focused edit, whose format command says it cannot run here.
    {
        LogCapture log;
        QTest::keyClick(edit, Qt::Key_B, Qt::ControlModifier);
        WAIT_UNTIL(log.messages().filter(QStringLiteral("onFormatUserAction: not available in this build")).size() == 1);
        EXPECT_EQ(edit->getText().string(), QStringLiteral("word and more"));
    }


    // Leaving the edit drops it as the target and disables every action.
    other->setFocus();
    WAIT_UNTIL(!bold->isEnabled());
    for (const auto& [type, action] : actions)
        EXPECT_FALSE(action->isEnabled()) << action->objectName().toStdString();

    // The Format submenu lists the shared actions in their fixed order.
    std::unique_ptr<QMenu> menu(edit->createContextMenu());
    auto format = menu->findChild<QMenu*>(QStringLiteral("textEditFormatMenu"));
    ASSERT_NE(format, nullptr);
    QStringList names;
    for (auto action : format->actions())
        names << action->objectName();
    EXPECT_EQ(names, QStringList({"format/bold", "format/italic", "format/underline", "format/strikethrough", "format/monospace", "format/link",
                                  "format/unordered_list", "format/ordered_list", "format/quote", "format/code", "format/clear"}));
    menu.reset();

    delete edit;
    Utils::InterConnector::instance().setMainWindow(nullptr);
}

TEST_F(RichTextEditTest, TextTypedAfterAMentionStaysText)
{
    show();
    edit_->setMentions({{QStringLiteral("1001"), QStringLiteral("Ann")}});
    edit_->setText(Data::FStringView(Data::FString(QStringLiteral("@[1001]"), {fmt(format_type::mention, 0, 7, "@[1001]")})));
    edit_->setReadOnly(false);
    edit_->moveCursor(QTextCursor::End);
    QTest::keyClicks(edit_, QStringLiteral(" hi"));
    WAIT_UNTIL(edit_->toPlainText() == QStringLiteral("Ann hi"));

    EXPECT_EQ(describe(edit_->getText()), describe(Data::FString(QStringLiteral("@[1001] hi"), {fmt(format_type::mention, 0, 7, "@[1001]")})));
    EXPECT_EQ(edit_->getPlainText(), QStringLiteral("@[1001] hi"));
}
