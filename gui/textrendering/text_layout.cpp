// Line layout of a text block: wrapping, keeping punctuation with its word, big emoji,
// line limits with "..." and elision to one line.
#include "gui/textrendering/text_drawing_block.h"
#include "gui/textrendering/text_metrics.h"
#include "gui/textrendering/text_unit.h"
#include "gui/gui_settings.h"
#include "gui/utils/utils.h"

#include <QtGui/QFontMetricsF>

#include <cmath>
#include <optional>

namespace Ui::TextRendering
{
    namespace
    {
        constexpr int fullWidth = 16777215;

        double wordWidth(TextWord& w, int emojiLevel, bool isLast)
        {
            double ww = w.calcWidth(1, emojiLevel, isLast);
            if (w.isSpaceAfter())
                ww += w.getSpaceWidth();
            return ww;
        }

        double storedWidth(const TextWord& w)
        {
            return w.cachedWidth() + (w.isSpaceAfter() ? w.getSpaceWidth() : 0);
        }

        // The first character of the shown text, read in place when the word shows its own view.
        std::optional<QChar> firstShownChar(const TextWord& w)
        {
            if (w.isEmoji() || w.hasSubwords())
            {
                const QString t = w.getText(0);
                return t.isEmpty() ? std::nullopt : std::optional<QChar>(t.front());
            }
            const QStringView t = w.getVisibleText();
            return t.isEmpty() ? std::nullopt : std::optional<QChar>(t.front());
        }

        bool startsWithPunct(const TextWord& w)
        {
            const auto c = firstShownChar(w);
            return c && c->isPunct();
        }

        bool isQuoteChar(const TextWord& w)
        {
            return w.isOpeningQuote() || w.isClosingQuote();
        }

        bool spellCheckOn()
        {
            return Ui::get_gui_settings()->getValue<bool>("spell_check_enabled", false);
        }
    }

    struct TextDrawingBlock::LayoutState
    {
        int available = 0;
        QList<TextWord> line;
        double lineWidth = 0;
        int emojiLevel = 0;
        QList<int> lineLinks;
        int quotes = 0;
        QString plainText;
        int maxFontHeight = 0;
    };

    void TextDrawingBlock::addLinkRect(const QRect& rect, const TextWord& word, LayoutState* state)
    {
        const int index = int(linkRects_.size());
        linkRects_.append(rect);
        links_[index] = word.linkInfo();
        if (state)
            state->lineLinks.append(index);
    }

    void TextDrawingBlock::closeLine(LayoutState& s)
    {
        const bool rtl = std::any_of(s.line.begin(), s.line.end(), [](const TextWord& w) { return w.isRightToLeft(); });
        if (rtl)
        {
            const int lw = int(s.lineWidth);
            for (const int i : s.lineLinks)
            {
                auto& r = linkRects_[i];
                r.moveLeft(lw - r.x() - r.width());
            }
        }
        s.lineLinks.clear();
    }

    void TextDrawingBlock::startLine(LayoutState& s, TextWord t, double ww)
    {
        if (!s.line.isEmpty())
        {
            closeLine(s);
            lines_.append(s.line);
            if (lines_.size() == maxLinesCount_)
                return;
        }
        if (t.isLinkLike())
            addLinkRect(QRect(0, int(lines_.size()), int(ww), 0), t, nullptr);
        s.line = { std::move(t) };
        s.lineWidth = ww;
    }

    bool TextDrawingBlock::runOverflows(const LayoutState& s, qsizetype index, double ww, qsizetype to) const
    {
        double sum = s.lineWidth + ww;
        for (qsizetype i = index + 1; i <= to && i < words_.size(); ++i)
            sum += storedWidth(words_[i]);
        return sum > s.available;
    }

    bool TextDrawingBlock::bracketRule(LayoutState& s, qsizetype index, double ww) const
    {
        const auto& w = words_[index];
        if (index + 1 >= words_.size())
            return false;
        const auto& next = words_[index + 1];
        if (next.isLinkLike() || !firstShownChar(next))
            return false;
        const bool even = s.quotes % 2 == 0;
        if (w.isOpeningBracket() || (w.isOpeningQuote() && !even))
        {
            if (runOverflows(s, index, ww, index + 1))
                return true;
            if (index + 2 >= words_.size())
                return false;
            const auto& e = words_[index + 2];
            const bool eCounts = e.isRightPunct() && !(e.isClosingQuote() && even);
            if (runOverflows(s, index, ww, index + 2) && eCounts)
                return true;
            if (index + 3 >= words_.size() || !eCounts)
                return false;
            const auto& f = words_[index + 3];
            if (f.isPlainPunct())
                return runOverflows(s, index, ww, index + 3);
            return false;
        }
        if (s.plainText.size() == 1)
        {
            const QChar c = s.plainText.front();
            if (c == u'"' || c.category() == QChar::Punctuation_Open || c.category() == QChar::Punctuation_InitialQuote)
                return false;
        }
        if (next.isSingleSpace())
            return false;
        if (w.isRightPunct())
            return false;
        if (!next.isRightPunct() || (next.isClosingQuote() && even))
            return false;
        return runOverflows(s, index, ww, index + 1);
    }

    bool TextDrawingBlock::needsBreakBefore(LayoutState& s, qsizetype index, double ww) const
    {
        const double lw = s.lineWidth;
        const double W = s.available;
        if (index + 1 < words_.size())
        {
            // A run of punctuation after the word stays with it.
            double run = 0;
            for (qsizetype i = index + 1; i < words_.size(); ++i)
            {
                const auto& x = words_[i];
                if (x.isLinkLike() || !startsWithPunct(x))
                    break;
                run += storedWidth(x);
            }
            if (lw + ww + run > W)
                return true;

            const auto& next = words_[index + 1];
            const auto first = firstShownChar(next);
            if (!next.isLinkLike() && first && lw + ww + storedWidth(next) > W && first->isPunct() && !first->hasMirrored())
                return true;
        }
        if (isQuoteChar(words_[index]))
            ++s.quotes;
        return bracketRule(s, index, ww);
    }

    bool TextDrawingBlock::fillLines(LayoutState& s)
    {
        for (qsizetype index = 0; index < words_.size(); ++index)
        {
            auto& w = words_[index];
            const bool isLastWord = index == words_.size() - 1;
            const bool lastLineMode = maxLinesCount_ != -1 && (lineBreak_ == PREFER_WIDTH || lines_.size() == maxLinesCount_ - 1);

            s.maxFontHeight = std::max(s.maxFontHeight, fontHeight(w.getFont()));
            double ww = wordWidth(w, s.emojiLevel, isLastWord);
            TextWord t = w;
            double avail = s.available - ((lastLineMode && !s.line.isEmpty()) ? s.lineWidth : 0);
            int consumed = 0;

            while (!t.isEmoji() && ww > avail)
            {
                if (!s.line.isEmpty() && !lastLineMode)
                {
                    lines_.append(s.line);
                    s.line.clear();
                    s.lineLinks.clear();
                    s.lineWidth = 0;
                    if (lines_.size() == maxLinesCount_)
                        return true;
                }
                const int limit = int(avail);
                const auto parts = t.splitByWidth(limit);
                Data::FStringView prefix;
                if (parts.isEmpty())
                    prefix = viewPrefixFittingWidth(t.getView(), w.getFont(), limit);
                const bool cannotCut = (parts.isEmpty() && prefix.isEmpty()) || parts.size() == 1 || (parts.size() >= 2 && !parts.front().hasSubwords());
                if (cannotCut)
                {
                    if (s.line.isEmpty())
                        break;
                    lines_.append(s.line);
                    s.line.clear();
                    s.lineLinks.clear();
                    if (lines_.size() == maxLinesCount_)
                        return true;
                    avail = s.available;
                    s.lineWidth = 0;
                    continue;
                }

                const auto lv = t.getType() != TEXT ? t.getLinksVisibility() : DONT_SHOW_LINKS;
                TextWord head = parts.size() >= 2 ? parts[0] : TextWord(prefix, WITHOUT_SPACE_AFTER, t.getType(), lv, 0);
                if (parts.size() < 2)
                {
                    if (t.isLinkLike() && !t.getLink().isEmpty())
                        head.setLinkTarget(t.getLink());
                    head.inheritStyle(w);
                    head.setHighlighted(w.highlightedFrom() - consumed, w.highlightedTo() - consumed);
                    head.setWidth(avail, s.emojiLevel);
                    consumed += int(prefix.size());
                }
                head.setSpellError(w.hasSpellError());
                if (head.isLinkLike())
                {
                    if (!w.getLink().isEmpty())
                        head.setLinkTarget(w.getLink());
                    addLinkRect(QRect(lastLineMode ? int(s.lineWidth) : 0, int(lines_.size()), int(head.cachedWidth()), 0), head, nullptr);
                }
                head.markCutAtLineEnd();
                const double headWidth = head.cachedWidth();

                if (lastLineMode && !s.line.isEmpty())
                {
                    s.line.append(head);
                    lines_.append(s.line);
                    s.line.clear();
                    s.lineLinks.clear();
                    s.lineWidth = 0;
                    avail = s.available;
                }
                else
                {
                    lines_.append(QList<TextWord>{ head });
                    s.lineWidth = 0;
                    s.lineLinks.clear();
                }
                if (lines_.size() == maxLinesCount_)
                    return true;

                if (parts.size() >= 2)
                {
                    t = parts[1];
                }
                else
                {
                    TextWord rest(t.getView().mid(prefix.size()), t.getSpace(), t.getType(), lv, 0);
                    if (t.isLinkLike() && !t.getLink().isEmpty())
                        rest.setLinkTarget(t.getLink());
                    rest.inheritStyle(w);
                    rest.setHighlighted(w.highlightedFrom() - consumed, w.highlightedTo() - consumed);
                    rest.setSpaceHighlighted(w.isSpaceHighlighted());
                    t = rest;
                }
                t.setSpellError(w.hasSpellError());
                if (t.isLinkLike() && !w.getLink().isEmpty())
                    t.setLinkTarget(w.getLink());
                if (avail > ww - headWidth)
                    t.calcWidth(0, s.emojiLevel, false);
                else
                    t.setWidth(ww - headWidth, s.emojiLevel);
                ww = storedWidth(t);
                if (t.isEmoji())
                    break;
            }

            if (s.available >= ww + s.lineWidth)
            {
                if (!isLastWord && !lastLineMode && needsBreakBefore(s, index, ww))
                {
                    startLine(s, std::move(t), ww);
                    s.plainText.clear();
                    if (lines_.size() == maxLinesCount_)
                        return true;
                    continue;
                }
                if (!t.isLinkLike())
                    s.plainText = t.getView().toString();
                else
                    addLinkRect(QRect(int(s.lineWidth), int(lines_.size()), int(ww), 0), t, &s);
                s.line.append(std::move(t));
                s.lineWidth += ww;
            }
            else if (t.isSingleSpace() && !s.line.isEmpty())
            {
                // A space where the line is full hangs at its end, so the next line starts with
                // the next word; the line counts as full.
                s.plainText.clear();
                s.line.append(t);
                s.lineWidth = std::max(s.lineWidth, double(s.available));
            }
            else
            {
                s.plainText.clear();
                startLine(s, std::move(t), ww);
                if (lines_.size() == maxLinesCount_)
                    return true;
            }
        }
        if (!s.line.isEmpty() && lines_.size() != maxLinesCount_)
        {
            closeLine(s);
            lines_.append(s.line);
        }
        return false;
    }

    int TextDrawingBlock::getHeight(int width, int lineSpacing, bool force, bool insideSeveralBlocks)
    {
        if (width == 0 || words_.isEmpty())
            return 0;
        if (width == cachedSize_.width() && !force)
            return cachedSize_.height();

        lineSpacing_ = lineSpacing;
        lines_.clear();
        linkRects_.clear();
        links_.clear();
        LayoutState s;
        s.available = width - margins_.right() - margins_.left();
        lineHeight_ = 0;

        s.emojiLevel = insideSeveralBlocks ? 0 : emojiOnlyCount(words_);
        if (s.emojiLevel != 0)
            bigEmoji_ = true;

        if (maxLinesCount_ == 0)
        {
            elided_ = !words_.isEmpty();
        }
        else
        {
            const bool limitReached = fillLines(s);
            if (!lines_.isEmpty() && lines_.size() == maxLinesCount_
                && (lines_.last().last().isCutAtLineEnd() || (limitReached && !words_.isEmpty())))
            {
                lines_.last() = elideWords(lines_.last(), lastLineWidth_ != -1 ? lastLineWidth_ : s.available, fullWidth, true);
                elided_ = true;
            }
        }

        lineHeight_ = std::max(s.maxFontHeight, words_.last().emojiPixelSize()) + lineSpacing_ + (s.emojiLevel != 0 ? Utils::scaleValue(4) : 0);

        const double u = QFontMetricsF(words_.front().getFont()).underlinePos();
        for (qsizetype i = 0; i < linkRects_.size(); ++i)
        {
            auto& r = linkRects_[i];
            r.setY(r.y() * lineHeight_);
            r.setHeight(int(lineHeight_ + u));
        }

        int height = lineHeight_ * int(lines_.size()) + margins_.bottom() + margins_.top();
        if (lines_.size() == 1 && !insideSeveralBlocks && (!linkRects_.isEmpty() || spellCheckOn()))
            height = int(height + u);

        cachedSize_ = QSize(s.available, height);
        cachedMaxLineWidth_ = -1;
        return height;
    }

    QList<TextWord> TextDrawingBlock::elideWords(const QList<TextWord>& line, int width, int fullWidthLimit, bool forceEllipsis) const
    {
        if (line.isEmpty() || width <= 0 || width >= fullWidthLimit)
            return line;

        const QFont font = line.front().getFont();
        const double e = textAdvance(font, getEllipsis());
        const int g = int(width - (line.front().getSpaceWidth() + e));
        const double tolerance = fontAverageCharWidth(font);
        QList<TextWord> result;
        int l = 0;
        bool cut = false;
        bool stoppedByWidth = false;

        for (const auto& p : line)
        {
            if (g < l)
            {
                stoppedByWidth = true;
                break;
            }
            const double tp = storedWidth(p);
            if (g >= l + tp || p.isEmoji())
            {
                result.append(p);
                // Rounded up, so that the kept words and the ellipsis always fit the width.
                l = ceilToInt(l + tp);
                continue;
            }

            auto v = p.getVisibleView();
            const qsizetype n = v.size();
            qsizetype lo = 0;
            qsizetype hi = n;
            qsizetype mid = hi / 2;
            while (hi != lo && mid != lo && mid != hi)
            {
                const double wp = textAdvance(font, v.left(mid).string());
                if (std::abs((g - l) - wp) <= tolerance)
                {
                    v = v.left(mid);
                    break;
                }
                if (wp > g - l)
                    hi = mid;
                else
                    lo = mid;
                mid = lo + (hi - lo) / 2;
            }
            while (!v.isEmpty() && textAdvance(font, v.string()) > g - l)
                v.chop(1);
            if (v.size() == n)
            {
                result.append(p);
                l = ceilToInt(l + tp);
                continue;
            }
            if (!v.isEmpty())
            {
                const bool shown = !p.getDisplayText().isEmpty();
                const auto lv = p.getType() != TEXT ? p.getLinksVisibility() : DONT_SHOW_LINKS;
                TextWord piece(shown ? p.getView() : v, WITHOUT_SPACE_AFTER, p.getType(), lv, 0);
                if (shown)
                    piece.setDisplayText(v);
                if (p.isLinkLike() && !p.getLink().isEmpty())
                    piece.setLinkTarget(p.getLink());
                piece.inheritStyle(p);
                piece.setHighlighted(p.highlightedFrom(), std::min(p.highlightedTo(), int(v.size())));
                piece.calcWidth(0, 0, false);
                result.append(piece);
            }
            cut = true;
            break;
        }

        if (!cut)
        {
            if (stoppedByWidth && !result.isEmpty() && result.last().isEmoji())
            {
                l = int(l - result.last().cachedWidth());
                result.removeLast();
            }
            if (l > g && !result.isEmpty() && result.last().isEmoji())
                result.removeLast();
            else if (!stoppedByWidth && !forceEllipsis)
                return result;
        }

        if (result.isEmpty() && !forceEllipsis)
            return result;

        const Data::FString& ellipsisText = ellipsisString();
        TextWord ellipsis(Data::FStringView(ellipsisText), WITHOUT_SPACE_AFTER, TEXT, DONT_SHOW_LINKS, 0);
        const TextWord& styleFrom = result.isEmpty() ? words_.last() : result.last();
        ellipsis.inheritStyle(styleFrom);
        if (styleFrom.isHighlightedToEnd())
            ellipsis.setHighlighted(true);
        ellipsis.calcWidth(0, 0, false);
        result.append(ellipsis);
        return result;
    }

    void TextDrawingBlock::elide(int width, bool previousElided)
    {
        if (previousElided)
        {
            if (fullWords_.isEmpty())
            {
                fullWords_ = words_;
                fullDesiredWidth_ = cachedDesiredWidth_;
            }
            words_.clear();
            lines_.clear();
            elided_ = true;
            cachedDesiredWidth_ = width;
            return;
        }
        if (words_.isEmpty() || width == ceilToInt(cachedDesiredWidth_))
            return;
        if (fullWords_.isEmpty())
        {
            fullWords_ = words_;
            fullDesiredWidth_ = cachedDesiredWidth_;
        }
        words_ = elideWords(fullWords_, width, ceilToInt(fullDesiredWidth_), false);

        bool changed = words_.size() != fullWords_.size();
        if (!changed && !words_.isSharedWith(fullWords_))
        {
            for (qsizetype i = 0; i < words_.size() && !changed; ++i)
            {
                const auto& a = words_[i];
                const auto& b = fullWords_[i];
                if (a.isEmoji() && b.isEmoji())
                    changed = a.getCode() != b.getCode();
                else
                    changed = a.getView().string() != b.getView().string();
            }
        }
        if (changed)
        {
            elided_ = true;
            cachedDesiredWidth_ = width;
        }
        else
        {
            elided_ = false;
            calcDesiredWidth();
        }
        if (words_.isEmpty())
        {
            words_ = fullWords_;
            elided_ = false;
            calcDesiredWidth();
        }
        getHeight(ceilToInt(cachedDesiredWidth_), lineSpacing_, true, false);
    }
}
