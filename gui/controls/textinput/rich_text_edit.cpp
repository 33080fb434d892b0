#include "gui/controls/textinput/rich_text_edit.h"

#include "gui/cache/emoji/emoji_db.h"
#include "gui/cache/emoji/emoji_images.h"
#include "gui/cache/friendly_container.h"
#include "gui/controls/context_menu.h"
#include "gui/controls/textinput/text_edit_formats.h"
#include "gui/gui_settings.h"
#include "gui/main_window/main_window.h"
#include "gui/styles/style_sheet_container.h"
#include "gui/styles/style_templates.h"
#include "gui/styles/themes_container.h"
#include "gui/textrendering/paragraph_decorations.h"
#include "gui/utils/features.h"
#include "gui/utils/inter_connector.h"
#include "gui/utils/utils.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QLoggingCategory>
#include <QtCore/QMimeData>
#include <QtCore/QSignalBlocker>
#include <QtGui/QAbstractTextDocumentLayout>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QPainter>
#include <QtGui/QTextDocument>
#include <QtGui/QTextDocumentFragment>
#include <QtGui/QTextFrame>
#include <QtGui/QTextLayout>
#include <QtWidgets/QScrollBar>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <vector>

Q_LOGGING_CATEGORY(lcTextEdit, "textEdit")

namespace
{
    using core::data::format_type;
    using core::data::range_format;

    constexpr QChar objectReplacement(0xFFFC);

    // Soft hyphens go, no-break spaces become spaces, line and paragraph separators line feeds.
    QString normalized(QString text)
    {
        text.remove(QChar(0x00AD));
        text.replace(QChar(0x00A0), QChar(u' '));
        for (const QChar c : {QChar(0x2028), QChar(0x2029), QChar(0xFDD0), QChar(0xFDD1)})
            text.replace(c, QChar(u'\n'));
        return text;
    }

    constexpr format_type charTypes[] = {
        format_type::bold, format_type::italic, format_type::underline, format_type::strikethrough,
        format_type::inline_code, format_type::link, format_type::mention,
    };

    bool isBlockType(format_type type)
    {
        return type == format_type::quote || type == format_type::pre || type == format_type::ordered_list || type == format_type::unordered_list;
    }

    bool isCharType(format_type type)
    {
        return std::find(std::begin(charTypes), std::end(charTypes), type) != std::end(charTypes);
    }

    // Characters that may start an emoji of the table; others are never looked up.
    bool mayStartEmoji(QChar c)
    {
        return c.unicode() >= 0xA9 || c.isDigit() || c == u'#' || c == u'*';
    }

    void ensureEmojiTable()
    {
        if (Emoji::categories().isEmpty())
            Emoji::buildTable();
    }

    QString emojiImageName(const Emoji::EmojiCode& code)
    {
        QString name = QStringLiteral("emoji:");
        for (int i = 0; i < code.size(); ++i)
        {
            if (i > 0)
                name += u'-';
            name += QString::number(uint(code.at(i)), 16);
        }
        return name;
    }

    // "@[" id "]" runs of a source text as mention ranges.
    Data::FString sourceToFormatted(const QString& source)
    {
        Data::FString result(source);
        qsizetype pos = 0;
        while ((pos = source.indexOf(u"@[", pos)) >= 0)
        {
            const auto close = source.indexOf(u']', pos + 2);
            if (close < 0)
                break;
            if (close > pos + 2)
            {
                const auto href = source.mid(pos, close - pos + 1);
                result.formatsRef().append({format_type::mention, {int32_t(pos), int32_t(href.size()), 1}, href.toStdString()});
            }
            pos = close + 1;
        }
        return result;
    }

    // Joins the pieces of the document in order, in time linear in their number. A range that
    // continues one of the same type and data ending where the piece starts is lengthened.
    // Consecutive pieces that are each one whole mention of the same contact are taken once (a
    // mention split into runs), while any other piece between them, a line feed too, keeps both.
    class PieceJoiner
    {
    public:
        void append(const Data::FString& piece)
        {
            std::optional<std::string> whole;
            for (const auto& r : piece.formats())
            {
                if (r.type == format_type::mention && r.range.length == piece.size() && r.data && !r.data->empty())
                {
                    whole = r.data;
                    break;
                }
            }
            const bool repeated = whole && whole == lastMention_;
            lastMention_ = whole;
            if (repeated)
                return;
            const auto shift = int32_t(text_.size());
            for (const auto& r : piece.formats())
            {
                const int32_t offset = r.range.offset + shift;
                const auto key = std::make_pair(int(r.type), r.data);
                if (const auto it = open_.find(key); it != open_.end())
                {
                    auto& q = ranges_[it->second];
                    if (q.range.offset + q.range.length == offset)
                    {
                        q.range.length += r.range.length;
                        continue;
                    }
                }
                open_[key] = ranges_.size();
                ranges_.push_back({r.type, {offset, r.range.length, r.range.start_index}, r.data});
            }
            text_ += piece.string();
        }

        void append(const QString& text)
        {
            lastMention_.reset();
            text_ += text;
        }

        Data::FString take()
        {
            core::data::format_list formats;
            for (auto& r : ranges_)
                formats.append(r);
            formats.sort();
            Data::FString result(std::move(text_), formats);
            *this = PieceJoiner();
            return result;
        }

    private:
        QString text_;
        std::vector<range_format> ranges_;
        std::map<std::pair<int, std::optional<std::string>>, size_t> open_;
        std::optional<std::string> lastMention_;
    };

    QColor themeColor(Styling::StyleVariable var)
    {
        return Styling::getColor(var);
    }

    Ui::MainWindow* mainWindow()
    {
        return qobject_cast<Ui::MainWindow*>(Utils::InterConnector::instance().getMainWindow());
    }

    // The order of the Format submenu.
    constexpr format_type menuFormatOrder[] = {
        format_type::bold, format_type::italic, format_type::underline, format_type::strikethrough,
        format_type::inline_code, format_type::link, format_type::unordered_list, format_type::ordered_list,
        format_type::quote, format_type::pre, format_type::none,
    };
}

namespace Ui
{
    TextEditEx::TextEditEx(QWidget* parent, const QFont& font, const Styling::ThemeColorKey& textColor, bool input, bool fitToText, bool formatTarget)
        : QTextBrowser(parent)
        , font_(font)
        , textColor_(textColor)
        , input_(input)
        , fitToText_(fitToText)
        , baseDocumentMargin_(document()->documentMargin())
        , maxHeight_(Utils::scaleValue(250))
        , formatTarget_(formatTarget)
    {
        setAttribute(Qt::WA_InputMethodEnabled);
        setInputMethodHints(Qt::ImhMultiLine);

        // The client's own wheel handling scrolls the edit.
        verticalScrollBar()->setProperty("RequireCustomWheelEvent", true);
        updatePalette();

        setAcceptRichText(false);
        setFont(font_);
        document()->setDefaultFont(font_);
        document()->setDocumentMargin(0);

        connect(this, &QTextBrowser::textChanged, this, &TextEditEx::onTextChanged);
        connect(this, &QTextBrowser::selectionChanged, this, &TextEditEx::onSelectionChanged);
        connect(this, &QTextBrowser::anchorClicked, this, &TextEditEx::onAnchorClicked);

        if (input_)
            connect(document(), &QTextDocument::contentsChange, this, &TextEditEx::onContentsChanged);

        // The main window's format actions work through their shortcuts while this edit has the focus.
        if (auto window = mainWindow())
        {
            for (const auto& [type, action] : window->getFormatActions())
            {
                if (!action)
                    continue;
                connect(action, &QAction::triggered, this, [this, type = type] { onFormatUserAction(type); });
                addAction(action);
            }
        }

        onTextChanged();

        auto& themes = Styling::getThemesContainer();
        connect(&themes, &Styling::ThemesContainer::globalThemeChanged, this, &TextEditEx::onThemeChange);
        connect(&themes, &Styling::ThemesContainer::colorSchemeChanged, this, &TextEditEx::onThemeChange);

        Styling::setStyleSheet(verticalScrollBar(), Styling::getScrollbarStyle(4, 8, false));
    }

    TextEditEx::~TextEditEx()
    {
        if (auto window = mainWindow())
            window->setFormatTarget(this, false);
    }

    bool TextEditEx::isFormatEnabled() const
    {
        return Features::isFormattingInInputEnabled() && formatEnabled;
    }

    bool TextEditEx::isFormatEnabled(format_type type, bool selectionOnly) const
    {
        if (!isFormatEnabled())
            return false;

        const auto cursor = textCursor();
        const int from = cursor.selectionStart();
        const int n = cursor.selectionEnd() - from;
        const auto sel = getText(from, from + n);

        const bool onlyMentions = std::all_of(sel.formats().begin(), sel.formats().end(), [](const auto& r) { return r.type == format_type::mention; });
        bool hasFormats = !onlyMentions;
        if (onlyMentions && sel.isEmpty())
        {
            const auto charFormat = cursor.charFormat();
            const bool anyType = std::any_of(std::begin(charTypes), std::end(charTypes), [&charFormat](auto t) { return Utils::charFormatType(charFormat, t).present; });
            hasFormats = anyType || Utils::paragraphType(cursor.block()) != format_type::none;
        }
        if (selectionOnly)
            return n > 0 || hasFormats;

        const bool inCode = n >= 1 && std::any_of(sel.formats().begin(), sel.formats().end(), [&sel](const auto& r)
        {
            return r.type == format_type::pre && r.range.offset <= 0 && r.range.offset + r.range.length >= sel.size();
        });
        const QString selected = cursor.selectedText();
        const bool visible = std::any_of(selected.begin(), selected.end(), [](QChar c) { return c != objectReplacement; });
        const bool nonBlank = !selected.trimmed().isEmpty();

        switch (type)
        {
            case format_type::none: return hasFormats;
            case format_type::bold:
            case format_type::italic:
            case format_type::underline:
            case format_type::strikethrough:
            case format_type::inline_code: return visible && n >= 1 && !inCode;
            case format_type::link:
            case format_type::quote:
            case format_type::pre:
            case format_type::ordered_list:
            case format_type::unordered_list: return nonBlank && !inCode;
            default: return false;
        }
    }

    // Content: the document as a formatted string.

    Data::FString TextEditEx::getText() const
    {
        if (cachedText_.isEmpty())
        {
            cachedText_ = getText(0, -1);
            Utils::replaceFilesPlaceholders(cachedText_, files_);
        }
        return cachedText_;
    }

    Data::FString TextEditEx::getText(int from, int to) const
    {
        if (from == to)
            return {};
        if (to == -1)
            to = int(toPlainText().size());
        if (to < from)
            return {};

        PieceJoiner main;
        PieceJoiner group;
        auto groupType = format_type::none;
        bool emitted = false;

        for (auto block = document()->begin(); block.isValid() && block.position() <= to; block = block.next())
        {
            const int e = block.position() + int(block.text().size());
            if (emitted)
                (groupType != format_type::none ? group : main).append(QStringLiteral("\n"));

            const auto type = Utils::paragraphType(block);
            if (type != format_type::none && from < e)
                groupType = type;

            for (auto it = block.begin(); !it.atEnd(); ++it)
            {
                const auto fragment = it.fragment();
                const int p = fragment.position();
                const int n = fragment.length();
                if (!(from < p + n))
                    continue;
                if (to < p)
                    break;
                const int start = std::max(from - p, 0);
                const int end = p + n < to ? n : to - p;
                const QString text = normalized(fragment.text().mid(start, std::max(end - start, 0)));
                const auto charFormat = fragment.charFormat();
                auto& target = groupType != format_type::none ? group : main;
                qsizetype runStart = 0;
                for (qsizetype i = 0; i <= text.size(); ++i)
                {
                    if (i < text.size() && text.at(i) != objectReplacement)
                        continue;
                    if (i > runStart)
                        target.append(makeFormattedPiece(text.mid(runStart, i - runStart), charFormat));
                    if (i < text.size())
                        target.append(makeFormattedPiece(QString(objectReplacement), charFormat));
                    runStart = i + 1;
                }
                emitted = true;
            }

            if (type != format_type::none && groupType != format_type::none && (Utils::isLastInGroup(block.blockFormat()) || e >= to))
            {
                auto joined = group.take();
                if (!joined.isEmpty())
                {
                    joined.addFormat(groupType);
                    main.append(joined);
                }
                groupType = format_type::none;
            }
        }
        return main.take();
    }

    Data::FString TextEditEx::makeFormattedPiece(const QString& text, const QTextCharFormat& format) const
    {
        if (format.isImageFormat() && text.size() == 1 && text.at(0) == objectReplacement)
        {
            const auto it = resources_.find(format.toImageFormat().name());
            if (it == resources_.end())
                return {};
            if (const auto mention = Utils::charFormatType(format, format_type::mention); mention.present)
            {
                const auto href = QString::fromStdString(*mention.data);
                return Data::FString(href, format_type::mention, mention.data);
            }
            if (const auto link = Utils::charFormatType(format, format_type::link); link.present)
                return Data::FString(it->second, format_type::link, link.data);
            return Data::FString(it->second);
        }

        QString pieceText = text;
        const auto mention = Utils::charFormatType(format, format_type::mention);
        if (mention.present)
            pieceText = QString::fromStdString(*mention.data);
        core::data::format_list ranges;
        for (const auto type : charTypes)
        {
            auto found = Utils::charFormatType(format, type);
            if (found.present)
                ranges.append({type, {0, int32_t(pieceText.size()), 1}, std::move(found.data)});
        }
        return Data::FString(pieceText, ranges);
    }

    QString TextEditEx::getPlainText() const
    {
        return getPlainText(0, -1);
    }

    QString TextEditEx::getPlainText(int from, int to) const
    {
        if (from == to || (to != -1 && to < from))
            return {};

        QString result;
        QString lastMention;
        bool reached = false;
        for (auto block = document()->begin(); block.isValid(); block = block.next())
        {
            if (to != -1 && block.position() >= to)
                break;
            if (reached)
                result += u'\n';
            lastMention.clear();
            for (auto it = block.begin(); !it.atEnd(); ++it)
            {
                const auto fragment = it.fragment();
                const int p = fragment.position();
                const int n = fragment.length();
                if (!(from < p + n))
                    continue;
                if (to != -1 && p >= to)
                    break;
                reached = true;
                const auto charFormat = fragment.charFormat();
                if (charFormat.isImageFormat())
                {
                    lastMention.clear();
                    if (p < from)
                        continue;
                    const auto text = fragment.text();
                    const auto res = resources_.find(charFormat.toImageFormat().name());
                    const int count = to == -1 ? n : std::min(n, to - p);
                    if (res != resources_.end())
                        for (int i = 0; i < count; ++i)
                            if (text.at(i) == objectReplacement)
                                result += res->second;
                    continue;
                }
                if (const auto mention = Utils::charFormatType(charFormat, format_type::mention); mention.present)
                {
                    // A mention split into several runs (one letter bold) is written once.
                    const auto href = QString::fromStdString(*mention.data);
                    if (href != lastMention)
                        result += href;
                    lastMention = href;
                    continue;
                }
                lastMention.clear();
                const int start = std::max(from - p, 0);
                const int end = (to == -1 || p + n < to) ? n : to - p;
                result += normalized(fragment.text().mid(start, std::max(end - start, 0)));
            }
        }
        return result;
    }

    void TextEditEx::setText(Data::FStringView text, int mode)
    {
        const auto value = text.toFString();
        changeDocument([this, &value, mode]
        {
            clearDocument();
            const bool formatted = isFormatEnabled() && value.hasFormats();
            if (!formatted)
            {
                qCInfo(lcTextEdit, "insert plain text len=%d, formatEnabled=%d, hasFormatting=%d", int(value.size()), int(isFormatEnabled()), int(value.hasFormats()));
                fillDocument(sourceToFormatted(value.string()));
            }
            else
            {
                qCDebug(lcTextEdit) << "set formatted text, mode" << mode;
                fillDocument(value);
            }
        });
    }

    void TextEditEx::setText(const QString& sourceText)
    {
        changeDocument([this, &sourceText]
        {
            clearDocument();
            fillDocument(sourceToFormatted(sourceText));
        });
    }

    void TextEditEx::clearDocument()
    {
        const QSignalBlocker edit(this);
        const QSignalBlocker doc(document());
        clear();
    }

    void TextEditEx::clear()
    {
        QTextBrowser::clear();
        document()->clear();
        auto cursor = textCursor();
        cursor.setBlockFormat(QTextBlockFormat());
        setTextCursor(cursor);
        setCurrentCharFormat(QTextCharFormat());
        resources_.clear();
    }

    QString TextEditEx::friendlyName(const QString& id)
    {
        if (const auto it = mentions_.constFind(id); it != mentions_.cend() && !it.value().isEmpty())
            return it.value();
        const auto name = Logic::getFriendlyContainer()->getFriendly(id);
        return name.isEmpty() ? id : name;
    }

    QTextCharFormat TextEditEx::baseCharFormat() const
    {
        return QTextCharFormat();
    }

    QString TextEditEx::insertEmojiImage(QTextCursor& cursor, const QString& source, QTextCharFormat format)
    {
        ensureEmojiTable();
        qsizetype pos = 0;
        const auto code = Emoji::readEmojiAt(source.constData(), source.size(), pos);
        const auto name = emojiImageName(code);
        const int size = Emoji::textEmojiSize();
        const QImage image = Emoji::getEmojiImage(code, 21);
        document()->addResource(QTextDocument::ImageResource, QUrl(name), image);
        resources_[name] = source;

        QTextImageFormat imageFormat;
        imageFormat.merge(format);
        imageFormat.setName(name);
        imageFormat.setWidth(size);
        imageFormat.setHeight(size);
        imageFormat.setVerticalAlignment(QTextCharFormat::AlignBaseline);
        cursor.insertImage(imageFormat);
        return name;
    }

    void TextEditEx::fillDocument(const Data::FString& source)
    {
        ensureEmojiTable();
        const QString& text = source.string();
        const int length = int(text.size());

        struct Range
        {
            format_type type;
            int start;
            int end;
            QString data;
        };
        QList<Range> charRanges;
        QList<Range> blockRanges;
        QList<int> boundaries;
        for (const auto& r : source.formats())
        {
            const int start = r.range.offset;
            const int end = start + r.range.length;
            if (r.range.length <= 0 || start < 0 || end > length)
                continue;
            QString data = r.data ? QString::fromStdString(*r.data) : QString();
            if (r.type == format_type::mention)
            {
                if (data.isEmpty())
                    data = text.mid(start, end - start);
                if (!Utils::isMentionHref(data))
                    continue;
            }
            if (isBlockType(r.type))
            {
                blockRanges.append({r.type, start, end, data});
            }
            else if (isCharType(r.type))
            {
                charRanges.append({r.type, start, end, data});
                boundaries.append(start);
                boundaries.append(end);
            }
        }
        std::sort(boundaries.begin(), boundaries.end());

        // Paragraphs: the text between line feeds (a carriage return before one is dropped).
        struct Line
        {
            int start;
            int end;
            int group;
        };
        QList<Line> lines;
        int lineStart = 0;
        for (int i = 0; i <= length; ++i)
        {
            if (i < length && text.at(i) != u'\n')
                continue;
            const int end = (i > lineStart && text.at(i - 1) == u'\r' && i < length) ? i - 1 : i;
            int group = -1;
            for (int g = 0; g < blockRanges.size() && group < 0; ++g)
            {
                const auto& r = blockRanges.at(g);
                const bool covers = end > lineStart ? (r.start < end && lineStart < r.end) : (r.start <= lineStart && lineStart < r.end);
                if (covers)
                    group = g;
            }
            lines.append({lineStart, end, group});
            lineStart = i + 1;
        }

        // Positions only grow while the document is filled: the ranges covering the current
        // position are kept in a small active list instead of searching all of them each time.
        std::stable_sort(charRanges.begin(), charRanges.end(), [](const Range& a, const Range& b) { return a.start < b.start; });
        qsizetype nextRange = 0;
        QList<const Range*> active;
        auto advanceTo = [&](int pos)
        {
            while (nextRange < charRanges.size() && charRanges.at(nextRange).start <= pos)
                active.append(&charRanges.at(nextRange++));
            active.removeIf([pos](const Range* r) { return r->end <= pos; });
        };
        auto formatAt = [&active](int pos)
        {
            QTextCharFormat format;
            for (const auto r : active)
                if (r->type != format_type::mention && r->start <= pos)
                    Utils::setCharFormatType(format, r->type, true, r->data);
            return format;
        };
        auto mentionAt = [&active](int pos) -> const Range*
        {
            for (const auto r : active)
                if (r->type == format_type::mention && r->start <= pos)
                    return r;
            return nullptr;
        };

        {
            const QSignalBlocker edit(this);
            const QSignalBlocker doc(document());
            QTextCursor cursor(document());
            cursor.movePosition(QTextCursor::End);
            cursor.beginEditBlock();
            for (int l = 0; l < lines.size(); ++l)
            {
                const auto& line = lines.at(l);
                QTextBlockFormat blockFormat;
                if (line.group >= 0)
                {
                    const bool first = l == 0 || lines.at(l - 1).group != line.group;
                    const bool last = l + 1 == lines.size() || lines.at(l + 1).group != line.group;
                    blockFormat = Utils::makeParagraphFormat(blockRanges.at(line.group).type, first, last);
                }
                if (l == 0)
                    cursor.setBlockFormat(blockFormat);
                else
                    cursor.insertBlock(blockFormat, baseCharFormat());

                const bool inCodeBlock = line.group >= 0 && blockRanges.at(line.group).type == format_type::pre;
                int pos = line.start;
                while (pos < line.end)
                {
                    advanceTo(pos);
                    auto format = formatAt(pos);
                    if (inCodeBlock)
                        Utils::setCodeFont(format, true);
                    if (const auto mention = mentionAt(pos))
                    {
                        // A mention shows its contact's name as one anchor.
                        const auto id = mention->data.mid(2, mention->data.size() - 3);
                        const auto name = friendlyName(id);
                        mentions_[id] = name;
                        Utils::setCharFormatType(format, format_type::mention, true, mention->data);
                        cursor.insertText(name, format);
                        pos = std::min(mention->end, line.end);
                        continue;
                    }
                    if (mayStartEmoji(text.at(pos)))
                    {
                        qsizetype next = pos;
                        const auto code = Emoji::readEmojiAt(text.constData(), line.end, next);
                        if (!code.isEmpty() && next > pos)
                        {
                            insertEmojiImage(cursor, text.mid(pos, next - pos), format);
                            pos = int(next);
                            continue;
                        }
                    }
                    // A run of plain characters up to the next range edge or emoji.
                    const auto boundary = std::upper_bound(boundaries.begin(), boundaries.end(), pos);
                    const int runEnd = boundary == boundaries.end() ? line.end : std::min(*boundary, line.end);
                    int end = pos + 1;
                    while (end < runEnd && !mayStartEmoji(text.at(end)))
                        ++end;
                    if (end < runEnd && text.at(end - 1).isHighSurrogate())
                        ++end;
                    cursor.insertText(text.mid(pos, end - pos), format);
                    pos = end;
                }
            }
            cursor.endEditBlock();
        }
        Q_EMIT document()->contentsChanged();
    }

    bool TextEditEx::isOnlyWhitespace() const
    {
        const auto text = toPlainText();
        return !text.isEmpty() && text.trimmed().isEmpty();
    }

    void TextEditEx::resetCachedText()
    {
        cachedText_ = Data::FString();
    }

    void TextEditEx::setMentions(QMap<QString, QString> mentions)
    {
        mentions_ = std::move(mentions);
    }

    void TextEditEx::setPlaceholderText(const QString& text)
    {
        QTextBrowser::setPlaceholderText(text);
        placeholder_ = text;
    }

    void TextEditEx::setDocumentMargin(int margin)
    {
        baseDocumentMargin_ = margin;
        document()->setDocumentMargin(margin);
        document()->adjustSize();
    }

    // Size.

    void TextEditEx::setMaxHeight(int height)
    {
        if (height == maxHeight_)
            return;
        maxHeight_ = height;
        setMaximumHeight(height);
        editContentChanged();
    }

    void TextEditEx::editContentChanged()
    {
        const int height = std::min(getDocumentSize().height() + addHeight, maxHeight_);
        setFixedHeight(height);
        Q_EMIT updateHeight();
        if (textCursor().atEnd())
            verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    }

    int TextEditEx::adjustHeight(int width)
    {
        if (width != 0)
        {
            setFixedWidth(width);
            document()->setTextWidth(width);
        }
        const int height = std::min(getDocumentHeight() + addHeight, maxHeight_);
        setFixedHeight(height);
        Q_EMIT updateHeight();
        return height;
    }

    int TextEditEx::getDocumentHeight() const
    {
        return getDocumentSize().height();
    }

    QSize TextEditEx::getDocumentSize() const
    {
        return document()->documentLayout()->documentSize().toSize();
    }

    int TextEditEx::getDocumentWidth() const
    {
        return getDocumentSize().width();
    }

    void TextEditEx::changeDocument(const std::function<void()>& change)
    {
        auto layout = document()->documentLayout();
        const QSizeF oldSize = layout->documentSize();
        const bool wasBlocked = layout->blockSignals(true);
        change();
        layout->blockSignals(wasBlocked);
        fitAfterSizeChange(oldSize);
    }

    void TextEditEx::fitAfterSizeChange(const QSizeF& oldSize)
    {
        auto layout = document()->documentLayout();
        const QSizeF size = layout->documentSize();
        if (!qFuzzyCompare(size.width(), oldSize.width()) || !qFuzzyCompare(size.height(), oldSize.height()))
        {
            if (fitToText_)
            {
                const int documentHeight = int(std::lround(size.height()));
                setFixedHeight(std::max(Utils::scaleValue(20), std::min(maxHeight_, documentHeight)) + addHeight);
            }
            Q_EMIT layout->documentSizeChanged(size);
        }
        update();
    }

    void TextEditEx::onContentsChanged(int _position, int, int _added)
    {
        if (_added > 0)
            discardMentionFormat(_position, _added);
    }

    void TextEditEx::discardMentionFormat(int position, int length)
    {
        if (position < 0 || length == 0)
            return;
        QTextCursor cursor(document());
        cursor.setPosition(position);
        if (cursor.atBlockStart() || !Utils::charFormatType(cursor.charFormat(), format_type::mention).present)
            return;

        // The format changes below must not come back here as insertions.
        const QSignalBlocker doc(document());
        const int count = std::abs(length);
        const int first = length > 0 ? position : position - count;
        for (int i = 0; i < count; ++i)
        {
            cursor.setPosition(first + i);
            if (!cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor))
                break;
            QTextCursor probe(document());
            probe.setPosition(first + i + 1);
            if (!probe.charFormat().isImageFormat())
                cursor.setCharFormat(QTextCharFormat());
        }
        qCInfo(lcTextEdit, "mention discarded pos=%d, len=%d", position, length);
    }

    void TextEditEx::onTextChanged()
    {
        cachedText_ = Data::FString();

        imageOnlyListBlocks_.clear();
        for (auto block = document()->begin(); block.isValid(); block = block.next())
        {
            if (!Utils::isListType(Utils::paragraphType(block)))
                continue;
            const auto text = block.text();
            if (!text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c == objectReplacement; }))
                imageOnlyListBlocks_.append(block.blockNumber());
        }

        auto layout = document()->documentLayout();
        const QSizeF oldSize = layout->documentSize();
        const bool wasBlocked = layout->blockSignals(true);
        const bool changed = updateFrameMargins();
        layout->blockSignals(wasBlocked);
        if (changed)
            fitAfterSizeChange(oldSize);

        if (fitToText_)
            editContentChanged();
    }

    bool TextEditEx::updateFrameMargins()
    {
        const QSignalBlocker edit(this);
        const QSignalBlocker doc(document());
        bool changed = false;

        const bool empty = document()->isEmpty();
        auto cursor = textCursor();
        if (empty && !cursor.blockFormat().properties().isEmpty() && !keepBlockFormatOnEmpty_)
        {
            cursor.setBlockFormat(QTextBlockFormat());
            changed = true;
        }
        keepBlockFormatOnEmpty_ = false;

        if (isFormatEnabled())
        {
            const int extra = Utils::scaleValue(6);
            const double top = baseDocumentMargin_ + (Utils::paragraphType(document()->firstBlock()) == format_type::pre ? extra : 0);
            const double bottom = baseDocumentMargin_ + (Utils::paragraphType(document()->lastBlock()) == format_type::pre ? extra : 0);
            auto root = document()->rootFrame();
            auto frameFormat = root->frameFormat();
            if (!qFuzzyCompare(frameFormat.topMargin(), top) || !qFuzzyCompare(frameFormat.bottomMargin(), bottom))
            {
                frameFormat.setTopMargin(top);
                frameFormat.setBottomMargin(bottom);
                root->setFrameFormat(frameFormat);
                if (empty)
                {
                    // The layout takes the new margins only after a change of the text.
                    QTextCursor c(document());
                    c.insertText(QStringLiteral(" "));
                    c.deletePreviousChar();
                }
                changed = true;
            }
        }
        return changed;
    }

    // Enter-key policy.

    namespace
    {
        constexpr int shiftKey = 0x01000020;
        constexpr int controlKey = 0x01000021;
        constexpr int metaKey = 0x01000022;

        int sendKeySetting()
        {
            return Ui::get_gui_settings()->getValue<int>("key1_to_send_message", 0);
        }

        Qt::KeyboardModifiers withoutKeypad(Qt::KeyboardModifiers modifiers)
        {
            return modifiers & ~Qt::KeypadModifier;
        }
    }

    bool TextEditEx::isSendKeyBySetting(Qt::KeyboardModifiers modifiers)
    {
        switch (sendKeySetting())
        {
            case 0:
            case 1: return withoutKeypad(modifiers) == Qt::NoModifier;
            case shiftKey: return modifiers.testFlag(Qt::ShiftModifier);
            case controlKey: return modifiers.testFlag(Qt::ControlModifier);
            case metaKey: return modifiers.testFlag(Qt::MetaModifier);
            default: return false;
        }
    }

    bool TextEditEx::isNewLineKeyBySetting(Qt::KeyboardModifiers modifiers)
    {
        const bool none = withoutKeypad(modifiers) == Qt::NoModifier;
        const bool shift = modifiers.testFlag(Qt::ShiftModifier);
        const bool control = modifiers.testFlag(Qt::ControlModifier);
        const bool meta = modifiers.testFlag(Qt::MetaModifier);
        switch (sendKeySetting())
        {
            case 0:
            case 1: return shift || control || meta;
            case shiftKey: return control || meta || none;
            case controlKey: return shift || meta || none;
            case metaKey: return shift || control || none;
            default: return false;
        }
    }

    bool TextEditEx::isSendKey(Qt::KeyboardModifiers modifiers) const
    {
        switch (enterKeyPolicy_)
        {
            case 2:
            case 3: return true;
            case 4: return isSendKeyBySetting(modifiers);
            default: return false;
        }
    }

    bool TextEditEx::isNewLineKey(Qt::KeyboardModifiers modifiers) const
    {
        switch (enterKeyPolicy_)
        {
            case 1:
            case 3: return true;
            case 4: return isNewLineKeyBySetting(modifiers);
            default: return false;
        }
    }

    // Menus and clipboard.

    QMenu* TextEditEx::createContextMenu()
    {
        contextMenuOpen_ = true;
        auto menu = createStandardContextMenu();
        if (!menu)
            return nullptr;
        menu->setObjectName(QStringLiteral("textEditContextMenu"));
        for (auto action : menu->actions())
            action->setIcon(QIcon());
        // The style helper scales the font size and item height itself.
        ContextMenu::applyStyle(menu, false, 15, 36, QSize(20, 20));

        if (Features::isFormattingInInputEnabled() && formatEnabled)
        {
            auto formatMenu = new ContextMenu(menu);
            formatMenu->setObjectName(QStringLiteral("textEditFormatMenu"));
            formatMenu->setTitle(QCoreApplication::translate("context_menu", "Format"));
            auto window = mainWindow();
            const auto actions = window ? window->getFormatActions() : MainWindow::FormatActions();
            const bool enabled = isFormatEnabled(format_type::none, true);
            if (window && enabled)
            {
                for (const auto& [type, action] : actions)
                {
                    if (action)
                        action->setEnabled(isFormatEnabled(type, false));
                }
            }
            formatMenu->setEnabled(enabled);
            if (enabled && window)
            {
                for (const auto type : menuFormatOrder)
                {
                    if (const auto it = actions.find(type); it != actions.end() && it->second)
                        formatMenu->addAction(it->second);
                }
            }
            menu->addSeparator();
            menu->addMenu(formatMenu);
            connect(formatMenu, &QMenu::aboutToShow, formatMenu, [menu, formatMenu]
            {
                const QRect entry = menu->actionGeometry(formatMenu->menuAction());
                formatMenu->setShowPosition(menu->mapToGlobal(entry.topRight()));
            });
        }

        menu->setMinimumWidth(Utils::scaleValue(212));
        return menu;
    }

    void TextEditEx::contextMenuEvent(QContextMenuEvent* event)
    {
        if (auto menu = createContextMenu())
        {
            menu->exec(event->globalPos());
            menu->deleteLater();
        }
    }

    QMimeData* TextEditEx::createMimeDataFromSelection() const
    {
        const auto cursor = textCursor();
        return Utils::makeClipboardData(getText(cursor.selectionStart(), cursor.selectionEnd()), mentions_, files_);
    }

    // Painting.

    void TextEditEx::drawBlockDecorations(QPainter* painter)
    {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->translate(0, -verticalScrollBar()->value());

        const int h = QFontMetrics(font_).height();
        const int d = QFontMetrics(font_).descent();
        const QColor c = palette().color(QPalette::Text);
        auto layout = document()->documentLayout();
        const int codeExtra = Utils::scaleValue(4);

        for (auto block = document()->rootFrame()->firstCursorPosition().block(); block.isValid(); block = block.next())
        {
            const auto format = block.blockFormat();
            const auto type = Utils::paragraphType(format);
            if (type == format_type::none || !Utils::isFirstInGroup(format))
                continue;

            const auto first = block;
            const QRectF firstRect = layout->blockBoundingRect(first);
            const double topMargin = format.topMargin();
            auto last = first;
            while (!Utils::isLastInGroup(last.blockFormat()) && last.next().isValid())
                last = last.next();
            const QRectF lastRect = layout->blockBoundingRect(last);
            const double bottomMargin = last.blockFormat().bottomMargin();
            QRectF rect(firstRect.topLeft(), lastRect.bottomRight());

            if (type == format_type::quote)
            {
                Ui::TextRendering::drawQuoteBar(painter, rect.topLeft(), rect.height());
            }
            else if (type == format_type::pre)
            {
                rect.setRight(rect.right() + format.leftMargin() + format.rightMargin());
                rect.setTop(rect.top() - (topMargin - codeExtra));
                rect.setBottom(rect.bottom() + (bottomMargin - codeExtra));
                Ui::TextRendering::drawCodeFrame(painter, rect);
            }
            else
            {
                int number = 1;
                for (auto item = first;; item = item.next(), ++number)
                {
                    const auto line = item.layout()->lineAt(0);
                    if (line.isValid())
                    {
                        double offset = line.descent();
                        if (imageOnlyListBlocks_.contains(item.blockNumber()))
                            offset /= 2;
                        const QRectF itemRect = layout->blockBoundingRect(item);
                        const QRectF marker(itemRect.left(), itemRect.top() - offset, itemRect.width(), line.height());
                        const QPointF bottomLeft = marker.bottomLeft();
                        const QPoint point(int(std::clamp<double>(std::round(bottomLeft.x()), INT_MIN, INT_MAX)),
                                           int(std::clamp<double>(std::round(bottomLeft.y()), INT_MIN, INT_MAX)));
                        const double width = item.blockFormat().leftMargin();
                        if (type == format_type::unordered_list)
                            Ui::TextRendering::drawListBullet(painter, point, width, h, c);
                        else
                            Ui::TextRendering::drawListNumber(painter, point + QPoint(0, d), width, font_, number, c);
                    }
                    if (item == last)
                        break;
                }
            }
            block = last;
        }
        painter->restore();
    }

    void TextEditEx::paintEvent(QPaintEvent* event)
    {
        if (Features::isFormattingInInputEnabled())
        {
            QPainter painter(viewport());
            drawBlockDecorations(&painter);
        }
        QTextBrowser::paintEvent(event);
    }

    // Focus.

    void TextEditEx::focusInEvent(QFocusEvent* event)
    {
        Q_EMIT focusIn();
        QTextBrowser::focusInEvent(event);
        contextMenuOpen_ = false;
        onSelectionChanged();
    }

    void TextEditEx::focusOutEvent(QFocusEvent* event)
    {
        if (event->reason() != Qt::PopupFocusReason)
            Q_EMIT focusOut(event->reason());
        QTextBrowser::focusOutEvent(event);
        if (!contextMenuOpen_)
        {
            if (auto window = mainWindow())
                window->setFormatTarget(this, false);
        }
    }

    // Theme.

    void TextEditEx::updatePalette()
    {
        auto pal = palette();
        for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        {
            pal.setColor(group, QPalette::Text, Styling::getColor(textColor_));
            pal.setColor(group, QPalette::PlaceholderText, themeColor(Styling::StyleVariable::BASE_TERTIARY));
            pal.setColor(group, QPalette::Highlight, themeColor(Styling::StyleVariable::PRIMARY_BRIGHT_HOVER));
            pal.setColor(group, QPalette::HighlightedText, themeColor(Styling::StyleVariable::TEXT_SOLID));
        }
        setPalette(pal);
    }

    void TextEditEx::onThemeChange()
    {
        // Links and mentions take the new theme's colours when the content is made again.
        const auto text = getText();
        updatePalette();
        setText(Data::FStringView(text), 5);
    }

    void TextEditEx::onAnchorClicked(const QUrl&)
    {
        qCWarning(lcTextEdit) << "onAnchorClicked: not available in this build";
    }

    void TextEditEx::onFormatUserAction(format_type _type)
    {
        // The actions are shared by every edit: only the one with the focus answers.
        if (!hasFocus())
            return;
        qCWarning(lcTextEdit) << "onFormatUserAction: not available in this build, type" << int(_type);
    }

    void TextEditEx::updateFormatActions()
    {
        auto window = mainWindow();
        if (!window || !isFormatEnabled(format_type::none, true))
            return;
        for (const auto& [type, action] : window->getFormatActions())
        {
            if (action)
                action->setEnabled(isFormatEnabled(type, false));
        }
    }

    void TextEditEx::onSelectionChanged()
    {
        auto window = mainWindow();
        if (!window)
            return;
        const auto cursor = textCursor();
        const bool target = !toPlainText().isEmpty() && !getPlainText(cursor.selectionStart(), cursor.selectionEnd()).isEmpty() && formatTarget_ &&
                            hasFocus() && isFormatEnabled(format_type::none, true);
        window->setFormatTarget(this, target);
    }
}
