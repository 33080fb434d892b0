#include "gui/textrendering/text_word.h"

#include "gui/textrendering/text_metrics.h"
#include "gui/utils/inter_connector.h"
#include "gui/utils/link_helpers.h"
#include "gui/utils/open_url.h"
#include "gui/utils/utils.h"

#include <QtCore/QTextBoundaryFinder>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <vector>

using core::data::format_type;

namespace Ui::TextRendering
{
    namespace
    {
        constexpr unsigned int linkBit = unsigned(format_type::link);
        constexpr unsigned int monospaceBit = unsigned(format_type::inline_code);

        bool isLinkKind(WordType t)
        {
            return t == LINK || t == MENTION || t == NICK || t == COMMAND || t == HASHTAG;
        }

        bool isLatinLetter(QChar c)
        {
            const auto u = c.unicode();
            return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
        }

        // "_", "-" and ":" may stand inside a bot command's name.
        bool isCommandChar(QChar c)
        {
            static const QString chars = QStringLiteral("_-:");
            return chars.contains(c);
        }

        bool isLatin1Punct(QChar c)
        {
            return c.unicode() < 256 && std::ispunct(int(c.unicode())) != 0;
        }

        // The command text of t ("/name" without trailing punctuation), empty when t is none.
        QString commandOf(QStringView t)
        {
            const QStringView r = t.mid(1);
            if (r.isEmpty() || r.size() > 32 || !isLatinLetter(r.front()))
                return {};
            qsizetype i = 1;
            while (i < r.size())
            {
                const QChar c = r.at(i);
                if (c.unicode() >= 256 || !(isLatinLetter(c) || (c >= u'0' && c <= u'9') || isCommandChar(c)))
                    break;
                ++i;
            }
            for (qsizetype j = i; j < r.size(); ++j)
            {
                const QChar c = r.at(j);
                if (!isLatin1Punct(c) || isCommandChar(c) || c == u'/')
                    return {};
            }
            return t.left(i + 1).toString();
        }

        bool isMention(QStringView s)
        {
            return s.size() >= 3 && s.startsWith(u"@[") && s.endsWith(u']');
        }

        int viewOffset(const Data::FStringView& inner, const Data::FStringView& outer)
        {
            return inner.range().offset - outer.range().offset;
        }
    }

    TextWord::TextWord(Data::FStringView view, Space space, WordType type, LinksVisibility linksVisibility, int emojiSizeType)
        : space_(space)
        , type_(type)
        , view_(std::move(view))
        , linksVisibility_(linksVisibility)
        , emojiSizeType_(emojiSizeType)
    {
        if ((type_ == LINK || type_ == HASHTAG) && linksVisibility_ == SHOW_LINKS)
            link_ = view_.toString();
        recogniseKind();
        applyFormats();
    }

    TextWord::TextWord(const EmojiCode& code, Space space, int emojiSizeType)
        : code_(code)
        , space_(space)
        , type_(EMOJI)
        , emojiSizeType_(emojiSizeType)
    {
    }

    TextWord::TextWord(Data::FStringView view, const EmojiCode& code, Space space, int emojiSizeType)
        : code_(code)
        , space_(space)
        , type_(EMOJI)
        , view_(std::move(view))
        , emojiSizeType_(emojiSizeType)
    {
        applyFormats();
    }

    void TextWord::recogniseKind()
    {
        if (linksVisibility_ != SHOW_LINKS || type_ == EMOJI)
            return;
        const QString t = getViewWithoutSpace().toString();
        if (t.size() < 2)
            return;
        if (t.startsWith(u'@'))
        {
            if (Utils::isNickname(t))
                type_ = NICK;
        }
        else if (t.startsWith(u'/'))
        {
            if (QString command = commandOf(t); !command.isEmpty())
            {
                type_ = COMMAND;
                linkTarget_ = std::move(command);
            }
        }
    }

    void TextWord::applyFormats()
    {
        if (view_.isEmpty())
            return;

        const int viewSize = int(view_.size());
        const int withoutSpaceSize = int(getViewWithoutSpace().size());
        std::vector<int> points;
        auto addPoint = [&points, viewSize, withoutSpaceSize](int p) {
            if (p != 0 && p != viewSize && p != withoutSpaceSize)
                points.push_back(p);
        };

        for (const auto& r : view_.formats())
        {
            formatFlags_ |= unsigned(r.type);
            if (r.type == format_type::link && r.data && !r.data->empty())
            {
                link_ = QString::fromStdString(*r.data);
                setLinkTarget(link_);
            }
            else
            {
                addPoint(r.range.offset);
                addPoint(r.range.offset + r.range.length);
            }
        }

        const bool rtl = getText(0).isRightToLeft();
        const bool linkish = isLinkKind(type_) || !linkTarget_.isEmpty();
        if (linkish)
        {
            const QString t = getViewWithoutSpace().toString();
            qsizetype i = 0;
            while (i < t.size())
            {
                const QChar c = t.at(i);
                if (c == u' ' || (rtl && c.isPunct()))
                {
                    addPoint(int(i));
                    ++i;
                    continue;
                }
                qsizetype end = i;
                EmojiCode code;
                if (EmojiByProperties::parseEmojiAt(t, end, code))
                {
                    addPoint(int(i));
                    addPoint(int(end));
                    i = end;
                    continue;
                }
                ++i;
            }
        }

        points.push_back(viewSize);
        std::sort(points.begin(), points.end());
        points.erase(std::unique(points.begin(), points.end()), points.end());
        if (points.size() < 2)
            return;

        const auto lv = (isLinkKind(type_) || !linkTarget_.isEmpty()) ? linksVisibility_ : DONT_SHOW_LINKS;
        int prev = 0;
        for (const int n : points)
        {
            if (n <= prev)
                continue;
            const Space pieceSpace = (!rtl && n == viewSize) ? space_ : WITHOUT_SPACE_AFTER;
            const auto piece = view_.mid(prev, n - prev);

            if (linkish)
            {
                qsizetype end = 0;
                EmojiCode code;
                const QString pieceText = piece.toString();
                if (EmojiByProperties::parseEmojiAt(pieceText, end, code))
                {
                    subwords_.append(TextWord(piece.left(end), code, end == piece.size() ? pieceSpace : WITHOUT_SPACE_AFTER, 0));
                    prev += int(end);
                    continue;
                }
            }

            if (rtl && n != viewSize)
            {
                subwords_.append(TextWord(piece, pieceSpace, type_, lv, emojiSizeType_));
                TextWord single(view_.mid(n, 1), WITHOUT_SPACE_AFTER, type_, lv, 0);
                subwords_.append(std::move(single));
                prev = n + 1;
            }
            else
            {
                subwords_.append(TextWord(piece, pieceSpace, type_, lv, emojiSizeType_));
                prev = n;
            }
            if (type_ == LINK)
                subwords_.last().link_ = link_;
        }
    }

    QString TextWord::getText(int mode) const
    {
        if (type_ == EMOJI)
            return EmojiByProperties::codeToString(code_);
        if (mode == 0 && hasDisplayText())
            return displayText_->string();
        if (!subwords_.isEmpty() && mode != 1)
        {
            QString result;
            for (const auto& w : subwords_)
            {
                result += w.getText(mode);
                if (w.isSpaceAfter())
                    result += spaceString();
            }
            return result;
        }
        return getViewWithoutSpace().toString();
    }

    Data::FStringView TextWord::getViewWithoutSpace() const
    {
        if (space_ == WITH_SPACE_AFTER && view_.size() > 0 && view_.back().isSpace())
            return view_.left(view_.size() - 1);
        return view_;
    }

    Data::FStringView TextWord::getVisibleView() const
    {
        if (hasDisplayText())
            return Data::FStringView(*displayText_);
        return view_;
    }

    QStringView TextWord::getVisibleText() const
    {
        if (hasDisplayText())
            return displayText_->string();
        return getViewWithoutSpace().string();
    }

    int TextWord::visibleSize() const
    {
        return type_ == EMOJI ? 1 : int(getVisibleView().size());
    }

    LinkInfo TextWord::linkInfo() const
    {
        LinkInfo info;
        switch (type_)
        {
            case MENTION:
            case NICK:
                info.url = getViewWithoutSpace().toString();
                break;
            case COMMAND:
            case HASHTAG:
                info.url = linkTarget_;
                break;
            case EMOJI:
                if (link_.isEmpty())
                    return info;
                info.url = linkTarget_;
                break;
            case LINK:
                info.url = linkTarget_.isEmpty() ? getViewWithoutSpace().toString() : linkTarget_;
                break;
            default:
                return info;
        }
        info.text = getText(0);
        return info;
    }

    void TextWord::setLinkTarget(const QString& target)
    {
        linkTarget_ = target;
        if (type_ == EMOJI)
            link_ = target;
        else if (type_ == TEXT)
            type_ = LINK;
    }

    QString TextWord::disableCommand()
    {
        for (auto& w : subwords_)
            w.disableCommand();
        if (type_ != COMMAND)
            return {};
        type_ = TEXT;
        linksVisibility_ = DONT_SHOW_LINKS;
        font_.setUnderline(false);
        return std::exchange(linkTarget_, QString());
    }

    bool TextWord::isLinkLike() const
    {
        return isLinkKind(type_) || !linkTarget_.isEmpty();
    }

    bool TextWord::isClickableLink() const
    {
        return linksVisibility_ == SHOW_LINKS && isLinkLike() && type_ != HASHTAG;
    }

    bool TextWord::hasLinkFormat() const
    {
        return (formatFlags_ & linkBit) != 0;
    }

    bool TextWord::isSinglePunct() const
    {
        const auto t = getViewWithoutSpace().string();
        return t.size() == 1 && t.front().isPunct();
    }

    bool TextWord::isSingleSpace() const
    {
        const auto t = getViewWithoutSpace().string();
        return t.size() == 1 && t.front().isSpace();
    }

    bool TextWord::isMirroredPunct() const
    {
        const auto t = getViewWithoutSpace().string();
        return t.size() == 1 && t.front().isPunct() && t.front().hasMirrored();
    }

    bool TextWord::isPlainPunct() const
    {
        return isSinglePunct() && !isMirroredPunct();
    }

    bool TextWord::isOpeningBracket() const
    {
        const auto t = getViewWithoutSpace().string();
        if (t.isEmpty())
            return false;
        const auto cat = t.front().category();
        return (cat == QChar::Punctuation_Open || cat == QChar::Punctuation_InitialQuote) && isMirroredPunct();
    }

    bool TextWord::isClosingBracket() const
    {
        const auto t = getViewWithoutSpace().string();
        if (t.isEmpty())
            return false;
        const auto cat = t.front().category();
        return (cat == QChar::Punctuation_Close || cat == QChar::Punctuation_FinalQuote) && isMirroredPunct();
    }

    bool TextWord::isOpeningQuote() const
    {
        const auto t = getViewWithoutSpace().string();
        return t == u"\"" || t == u"\u00AB";
    }

    bool TextWord::isClosingQuote() const
    {
        const auto t = getViewWithoutSpace().string();
        return t.size() == 1 && (t.front() == u'"' || t.front().category() == QChar::Punctuation_FinalQuote);
    }

    bool TextWord::isMirrorOf(const TextWord& other) const
    {
        if (!isMirroredPunct() || !other.isMirroredPunct())
            return false;
        return QString(getViewWithoutSpace().front().mirroredChar()) == other.getText(0);
    }

    bool TextWord::isRightToLeft() const
    {
        if (type_ == EMOJI)
            return false;
        if (!subwords_.isEmpty() && !hasDisplayText())
            return getText(0).isRightToLeft();
        return getVisibleText().isRightToLeft();
    }

    bool TextWord::keepsOrderInRtl() const
    {
        if (type_ != TEXT || !linkTarget_.isEmpty())
            return true;
        if (isRightToLeft())
            return true;
        if (!subwords_.isEmpty() && !hasDisplayText())
        {
            const QString t = getText(0);
            return t.size() == 1 && (t.front().isPunct() || t.front().isSpace());
        }
        const QStringView t = getVisibleText();
        return t.size() == 1 && (t.front().isPunct() || t.front().isSpace());
    }

    bool TextWord::isFullSelected() const
    {
        return selectedFrom_ == 0 && selectedTo_ == visibleSize();
    }

    bool TextWord::isHighlightedToEnd() const
    {
        return isHighlighted() && highlightedTo_ == visibleSize();
    }

    bool TextWord::allowsLargeEmoji() const
    {
        return emojiSizeType_ == 1 && !getVisibleView().hasFormats();
    }

    void TextWord::setBold(bool on)
    {
        if (type_ == EMOJI)
            return;
        if ((font_.weight() > 500) != on)
        {
            font_.setWeight(on ? QFont::Bold : QFont::Normal);
            width_ = 0;
        }
        for (auto& w : subwords_)
            w.setBold(on);
    }

    void TextWord::setItalic(bool on)
    {
        if (type_ == EMOJI)
            return;
        if (font_.italic() != on)
        {
            font_.setItalic(on);
            width_ = 0;
        }
        for (auto& w : subwords_)
            w.setItalic(on);
    }

    void TextWord::setStrikethrough(bool on)
    {
        if (type_ == EMOJI)
            return;
        if (font_.strikeOut() != on)
            font_.setStrikeOut(on);
        for (auto& w : subwords_)
            w.setStrikethrough(on);
    }

    void TextWord::setUnderline(bool on)
    {
        // Setting an unchanged flag would still detach the font from the one it shares.
        if (!(type_ == EMOJI && !linkTarget_.isEmpty()) && font_.underline() != on)
        {
            font_.setUnderline(on);
            font_ = sharedFont(font_);
        }
        for (auto& w : subwords_)
            w.setUnderline(on);
    }

    void TextWord::setFont(const QFont& font)
    {
        font_ = font;
        width_ = 0;
        for (auto& w : subwords_)
            w.setFont(font);
    }

    void TextWord::setColor(const QColor& color)
    {
        color_ = color;
        for (auto& w : subwords_)
            w.setColor(color);
    }

    void TextWord::applyFont(const QFont& font, const QFont& monospaceFont)
    {
        if (!subwords_.isEmpty())
        {
            // The word's flags are the union of its pieces' formats: each piece applies its own.
            font_ = (formatFlags_ & monospaceBit) ? monospaceFont : font;
            width_ = 0;
            for (auto& w : subwords_)
                w.applyFont(font, monospaceFont);
            return;
        }
        setFont((formatFlags_ & monospaceBit) ? monospaceFont : font);
        if (formatFlags_ & unsigned(format_type::bold))
            setBold(true);
        if (formatFlags_ & unsigned(format_type::italic))
            setItalic(true);
        if (formatFlags_ & unsigned(format_type::strikethrough))
            setStrikethrough(true);
        if (formatFlags_ & unsigned(format_type::underline))
            setUnderline(true);
        // Words of one style share one font, which keeps the per-font caches quick to search.
        if (!font_.isCopyOf(font))
            font_ = sharedFont(font_);
    }

    void TextWord::inheritStyle(const TextWord& parent)
    {
        font_ = parent.font_;
        width_ = 0;
        color_ = parent.color_;
        if (type_ == EMOJI)
            font_.setUnderline(parent.type_ == MENTION && parent.isLinkUnderlined());
        if (hasSpellError_ != parent.hasSpellError_)
        {
            spellRanges_ = parent.spellRanges_;
            setSpellError(parent.hasSpellError_);
        }
    }

    bool TextWord::isLinkUnderlined() const
    {
        if (type_ == COMMAND)
            return false;
        if (linksVisibility_ == DONT_SHOW_LINKS || type_ == HASHTAG
            || (type_ != LINK && type_ != MENTION && type_ != NICK && linkTarget_.isEmpty()))
            return font_.underline();
        switch (linksUnderline_)
        {
            case THEME_UNDERLINE: return linksUnderlinedByTheme();
            case UNDERLINE: return true;
            default: return false;
        }
    }

    bool TextWord::needsUnderline(LinksUnderline mode) const
    {
        if (linksVisibility_ == SHOW_LINKS && isLinkLike() && type_ != HASHTAG)
        {
            switch (mode)
            {
                case UNDERLINE: return true;
                case THEME_UNDERLINE: return linksUnderlinedByTheme();
                default: return false;
            }
        }
        return isLinkUnderlined();
    }

    void TextWord::setShadow(int offsetX, int offsetY, const QColor& color)
    {
        shadowOffsetX_ = offsetX;
        shadowOffsetY_ = offsetY;
        shadowColor_ = color;
    }

    double TextWord::calcWidth(int mode, int emojiSizeLevel, bool isLastInLine)
    {
        if (mode == 1)
            width_ = 0;
        if (std::abs(width_) > 1e-12 && emojiSizeLevel == 0)
            return width_;

        const bool large = allowsLargeEmoji();
        if (emojiSizeType_ == 3)
        {
            emojiPixelSize_ = smallerEmojiSize(font_, emojiSizeLevel);
        }
        else
        {
            emojiPixelSize_ = emojiSize(font_, large ? emojiSizeLevel : 0);
            if (large && emojiSizeLevel == 0)
                emojiPixelSize_ += Utils::scaleValue(1);
        }

        if (!subwords_.isEmpty())
        {
            double sum = 0;
            const auto last = subwords_.size() - 1;
            for (qsizetype i = 0; i <= last; ++i)
            {
                auto& w = subwords_[i];
                sum += w.calcWidth(mode, emojiSizeLevel, isLastInLine && i == last);
                if (i < last && w.isSpaceAfter())
                    sum += w.getSpaceWidth();
            }
            if (subwords_.last().isSpaceAfter())
                spaceWidth_ = spaceWidth(font_);
            width_ = sum;
            return width_;
        }

        spaceWidth_ = spaceWidth(font_);
        if (type_ == EMOJI)
            width_ = emojiPixelSize_;
        else if (isLastInLine && font_.italic())
            width_ = textWidth(font_, getVisibleText());
        else
            width_ = textAdvance(font_, getVisibleText());
        return width_;
    }

    void TextWord::setWidth(double x, int emojiSizeLevel)
    {
        const bool large = allowsLargeEmoji();
        emojiPixelSize_ = emojiSize(font_, large ? emojiSizeLevel : 0);
        spaceWidth_ = spaceWidth(font_);
        width_ = large ? std::max(x, double(emojiPixelSize_)) : x;
    }

    double TextWord::getSpaceWidth() const
    {
        if (!subwords_.isEmpty())
            return subwords_.last().getSpaceWidth();
        return spaceWidth_;
    }

    int TextWord::getCharIndexAt(double x) const
    {
        if (x <= 0 || type_ == EMOJI)
            return (x > 0 && x >= width_ / 2) ? 1 : 0;
        const QString text = subwords_.isEmpty() ? getVisibleView().toString() : getText(0);
        if (x >= width_)
            return int(text.size());
        double sum = 0;
        for (qsizetype i = 0; i < text.size(); ++i)
        {
            sum += textAdvance(font_, QStringView(text).mid(i, 1));
            if (sum >= x)
                return int(i);
        }
        return int(text.size());
    }

    QList<TextWord> TextWord::splitByWidth(double x) const
    {
        if (subwords_.isEmpty())
            return {};

        double left = 0;
        qsizetype cut = -1;
        for (qsizetype i = 0; i < subwords_.size(); ++i)
        {
            const auto& w = subwords_[i];
            if (left + w.width_ > x)
            {
                cut = i;
                break;
            }
            left += w.width_ + (w.isSpaceAfter() ? w.getSpaceWidth() : 0);
        }
        if (cut < 0)
            return { *this };

        QList<TextWord> first = subwords_.mid(0, cut);
        QList<TextWord> rest;
        const auto& s = subwords_[cut];
        if (s.type_ == EMOJI)
        {
            rest = subwords_.mid(cut);
        }
        else
        {
            const auto visible = s.getVisibleView();
            const auto part = viewPrefixFittingWidth(visible, s.font_, int(x - left));
            if (part.isEmpty())
            {
                rest = subwords_.mid(cut);
            }
            else
            {
                TextWord head = s;
                head.view_ = part;
                head.space_ = WITHOUT_SPACE_AFTER;
                head.isCutAtLineEnd_ = true;
                head.width_ = 0;
                first.append(head);
                if (part.size() < visible.size())
                {
                    TextWord tail = s;
                    tail.view_ = visible.mid(part.size());
                    tail.width_ = 0;
                    rest.append(tail);
                }
                rest.append(subwords_.mid(cut + 1));
            }
        }

        if (first.isEmpty())
            return { *this };

        TextWord w1 = *this;
        w1.subwords_ = first;
        w1.space_ = WITHOUT_SPACE_AFTER;
        w1.isCutAtLineEnd_ = true;
        QList<TextWord> result;
        if (rest.isEmpty())
        {
            w1.space_ = space_;
            w1.calcWidth(1, 0, false);
            result.append(std::move(w1));
            return result;
        }

        TextWord w2 = *this;
        w2.subwords_ = rest;
        if (type_ != MENTION)
        {
            // The pieces lie one after another in the word's view.
            const auto& lastFirst = first.last().view_;
            const int firstEnd = viewOffset(lastFirst, view_) + int(lastFirst.size());
            w1.view_ = view_.mid(0, firstEnd);
            w2.view_ = view_.mid(firstEnd);
        }
        w1.calcWidth(1, 0, false);
        w2.calcWidth(1, 0, false);
        result.append(std::move(w1));
        result.append(std::move(w2));
        return result;
    }

    void TextWord::select(int from, int to, bool isLast)
    {
        const int end = type_ == EMOJI ? 1 : int(view_.size());
        if (isSelectionFixed_)
        {
            isSpaceSelected_ = selectedTo_ == end && !isLast && space_ == WITH_SPACE_AFTER;
            return;
        }
        if (type_ == MENTION)
        {
            if (from != 0 || to != 0)
                selectAll(isLast || space_ == WITHOUT_SPACE_AFTER || to != getText(0).size());
            else
                clearSelection();
            return;
        }
        if (from == to)
        {
            if (from == 0)
                clearSelection();
            return;
        }

        selectedFrom_ = from;
        selectedTo_ = type_ == EMOJI ? 1 : to;
        const int textEnd = type_ == EMOJI ? 1 : int(getText(0).size());
        isSpaceSelected_ = selectedTo_ == textEnd && !isLast && space_ == WITH_SPACE_AFTER;

        if (subwords_.isEmpty())
            return;
        const bool rtl = getText(0).isRightToLeft();
        int offset = 0;
        auto pass = [this, &offset](TextWord& w) {
            w.clearSelection();
            const int e = w.type_ == EMOJI ? 1 : int(w.getVisibleView().size());
            const int start = std::max(0, std::min(e, selectedFrom_ - offset));
            if (start < e)
            {
                w.selectedFrom_ = start;
                w.selectedTo_ = std::max(start, std::min(e, selectedTo_ - offset));
            }
            offset += e;
        };
        if (rtl)
        {
            for (auto it = subwords_.rbegin(); it != subwords_.rend(); ++it)
                pass(*it);
        }
        else
        {
            for (auto& w : subwords_)
                pass(w);
        }
        subwords_.last().isSpaceSelected_ = isSpaceSelected_;
    }

    void TextWord::selectAll(bool withoutSpace)
    {
        if (!isSelectionFixed_)
        {
            selectedFrom_ = 0;
            selectedTo_ = visibleSize();
            for (auto& w : subwords_)
                w.selectAll(false);
        }
        isSpaceSelected_ = !withoutSpace && space_ == WITH_SPACE_AFTER;
    }

    void TextWord::clearSelection()
    {
        if (isSelectionFixed_)
            return;
        selectedFrom_ = -1;
        selectedTo_ = -1;
        isSpaceSelected_ = false;
        for (auto& w : subwords_)
            w.clearSelection();
    }

    void TextWord::setHighlighted(int from, int to)
    {
        const int size = visibleSize();
        highlightedFrom_ = std::clamp(from, 0, size);
        highlightedTo_ = std::clamp(to, 0, size);
    }

    void TextWord::setHighlighted(bool on)
    {
        highlightedFrom_ = 0;
        highlightedTo_ = on ? visibleSize() : 0;
        for (auto& w : subwords_)
            w.setHighlighted(on);
    }

    void TextWord::highlightTerms(const QList<QString>& terms)
    {
        for (const auto& term : terms)
        {
            if (type_ == EMOJI)
            {
                qsizetype position = 0;
                EmojiCode code;
                if (EmojiByProperties::parseEmojiAt(term, position, code) && code == code_)
                {
                    setHighlighted(true);
                    return;
                }
                continue;
            }
            const auto visible = getVisibleView();
            if (term.isEmpty() || term.size() > visible.size())
                continue;
            const auto at = visible.string().indexOf(term, 0, Qt::CaseInsensitive);
            if (at >= 0)
            {
                highlightedFrom_ = int(at);
                highlightedTo_ = int(at + term.size());
                return;
            }
        }
    }

    const QList<SpellRange>& TextWord::getSpellRanges() const
    {
        if (!spellRanges_.isEmpty())
            return spellRanges_;
        const QString text = getText(0);
        if (text.isEmpty())
            return spellRanges_;
        QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text);
        while (true)
        {
            const auto start = finder.position();
            if (finder.boundaryReasons().testFlag(QTextBoundaryFinder::StartOfItem))
            {
                const auto next = finder.toNextBoundary();
                if (next == -1)
                    break;
                if (next - start >= 1)
                    spellRanges_.append(SpellRange{ int(start), int(next - start), 1, false });
            }
            // Moving on once more skips an item that begins where the last one ended.
            const auto after = finder.toNextBoundary();
            if (after == -1 || after >= text.size())
                break;
        }
        return spellRanges_;
    }

    std::optional<SpellRange> TextWord::getSpellRangeAt(double x) const
    {
        const auto& ranges = getSpellRanges();
        if (ranges.isEmpty())
            return std::nullopt;
        if (ranges.size() == 1)
        {
            const auto& r = ranges.front();
            if (r.start == 0 && r.length == getText(0).size())
                return r;
        }
        const int index = getCharIndexAt(x);
        for (const auto& r : ranges)
        {
            if (index >= r.start && index < r.start + r.length)
                return r;
        }
        return std::nullopt;
    }

    bool TextWord::markMisspelled(const SpellRange& range)
    {
        getSpellRanges();
        for (auto& r : spellRanges_)
        {
            if (r.start == range.start && r.length == range.length)
            {
                r.misspelled = true;
                return true;
            }
        }
        return false;
    }

    void TextWord::setSpellError(bool on)
    {
        if (hasSpellError_ == on)
            return;
        hasSpellError_ = on;
        int offset = 0;
        for (auto& w : subwords_)
        {
            const int size = int(w.getText(0).size());
            QList<SpellRange> inner;
            for (const auto& r : spellRanges_)
            {
                const int a = std::max(r.start, offset);
                const int b = std::min(r.start + r.length, offset + size);
                if (b > a)
                    inner.append(SpellRange{ a - offset, b - a, r.kind, r.misspelled });
            }
            w.spellRanges_ = inner;
            for (const auto& r : inner)
            {
                if (w.hasSpellError_ != r.misspelled)
                    w.setSpellError(r.misspelled);
            }
            offset += size + (w.isSpaceAfter() ? 1 : 0);
        }
    }

    std::function<void()> TextWord::clickHandler(const std::function<void(const QString&)>& hashtagHandler, const QString& context) const
    {
        switch (type_)
        {
            case MENTION:
            {
                const QString url = getViewWithoutSpace().toString();
                return [url]() { Utils::openUrl(url, Utils::OpenUrlConfirm::No, QString()); };
            }
            case NICK:
            {
                const QString nick = getViewWithoutSpace().toString();
                return [nick]() { Q_EMIT Utils::InterConnector::instance().openDialogOrProfileById(nick, false, std::nullopt); };
            }
            case COMMAND:
                if (hasLinkFormat())
                    return openLinkHandler(context);
                if (!linkTarget_.isEmpty())
                {
                    const QString command = linkTarget_;
                    return [command]() { Q_EMIT Utils::InterConnector::instance().sendBotCommand(command); };
                }
                return {};
            case HASHTAG:
                if (hashtagHandler)
                {
                    const QString tag = linkTarget_.mid(1);
                    return [hashtagHandler, tag]() { hashtagHandler(tag); };
                }
                if (hasLinkFormat())
                    return openLinkHandler(context);
                if (!linkTarget_.isEmpty())
                {
                    const QString tag = linkTarget_;
                    return [tag]() { Q_EMIT Utils::InterConnector::instance().startSearchHashtag(tag); };
                }
                return {};
            case LINK:
                break;
            default:
                if (linkTarget_.isEmpty())
                    return {};
                break;
        }
        if (isMention(linkTarget_))
        {
            const QString url = linkTarget_;
            return [url]() { Utils::openUrl(url, Utils::OpenUrlConfirm::No, QString()); };
        }
        return openLinkHandler(context);
    }

    std::function<void()> TextWord::openLinkHandler(const QString& context) const
    {
        const bool formatted = hasLinkFormat();
        QString source;
        if (!link_.isEmpty())
            source = link_;
        else if (!linkTarget_.isEmpty() || formatted)
            source = linkTarget_;
        else
            source = getViewWithoutSpace().toString();
        source = source.trimmed();

        const QString target = linkOfText(source);
        if (!formatted && target.isEmpty())
            return {};
        const QString url = target.isEmpty() ? QStringLiteral("http://%1").arg(source) : target;
        const auto confirm = formatted ? Utils::OpenUrlConfirm::Yes : Utils::OpenUrlConfirm::No;
        return [url, confirm, context]() { Utils::openUrl(url, confirm, context); };
    }

    void TextWord::setSubwords(const QList<TextWord>& list)
    {
        subwords_ = list;
        width_ = 0;
        if (type_ == MENTION)
        {
            for (auto& w : subwords_)
                w.view_ = view_;
        }
    }

    void TextWord::setDisplayText(const Data::FStringView& view)
    {
        auto text = view.toFString();
        displayText_ = text.isEmpty() ? nullptr : std::make_shared<const Data::FString>(std::move(text));
    }

    void TextWord::setDisplayText(const QString& text)
    {
        displayText_ = text.isEmpty() ? nullptr : std::make_shared<const Data::FString>(text);
    }

    bool TextWord::matchesMention(QStringView id) const
    {
        const auto t = getViewWithoutSpace().string();
        return isMention(t) && t.mid(2, t.size() - 3) == id;
    }

    void TextWord::applyToView(const std::function<Data::FStringView(const Data::FStringView&)>& transform)
    {
        view_ = transform(view_);
        for (auto& w : subwords_)
            w.applyToView(transform);
    }
}
