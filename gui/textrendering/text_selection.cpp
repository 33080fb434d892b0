// Mouse behaviour over laid-out text: selecting between two points, selecting a word by a
// double click, reading the selection back as text or as a view of the source, the word under
// a point, click actions, and search highlights. It works on the lines of each text block.
#include "gui/textrendering/text_drawing_block.h"
#include "gui/textrendering/text_metrics.h"

#include <algorithm>
#include <numeric>
#include <vector>

namespace Ui::TextRendering
{
    namespace
    {
        bool hasSelectedWord(const QList<TextWord>& line)
        {
            return std::any_of(line.begin(), line.end(), [](const TextWord& w) { return w.isSelected(); });
        }

        bool hasRightToLeftWord(const QList<TextWord>& line)
        {
            return std::any_of(line.begin(), line.end(), [](const TextWord& w) { return w.isRightToLeft(); });
        }

        bool isTextWithLetters(const TextWord& w)
        {
            if (w.getType() != TEXT || !w.getLinkTarget().isEmpty())
                return false;
            const QString text = w.getText(0);
            return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLetter(); });
        }

        // Visual order of a line for selecting: a right-to-left line backwards; in a left-to-right
        // line, a run of words that keep their order in right-to-left text and hold a plain
        // word with letters is visited from its end to its start.
        std::vector<qsizetype> selectionOrder(const QList<TextWord>& line, bool rtl)
        {
            std::vector<qsizetype> order(size_t(line.size()));
            std::iota(order.begin(), order.end(), qsizetype(0));
            if (rtl)
            {
                std::reverse(order.begin(), order.end());
                return order;
            }
            qsizetype i = 0;
            while (i < line.size())
            {
                if (!line[i].keepsOrderInRtl())
                {
                    ++i;
                    continue;
                }
                qsizetype end = i;
                bool letters = false;
                while (end < line.size() && line[end].keepsOrderInRtl())
                {
                    letters = letters || isTextWithLetters(line[end]);
                    ++end;
                }
                if (letters)
                    std::reverse(order.begin() + i, order.begin() + end);
                i = end;
            }
            return order;
        }

        // Visual order of a line for a double click: a right-to-left word starts a run over the
        // following words that keep their order, walked from its end to its start.
        std::vector<qsizetype> doubleClickOrder(const QList<TextWord>& line)
        {
            std::vector<qsizetype> order(size_t(line.size()));
            std::iota(order.begin(), order.end(), qsizetype(0));
            if (line.isEmpty())
                return order;
            if (line.front().isRightToLeft())
            {
                std::reverse(order.begin(), order.end());
                return order;
            }
            qsizetype i = 0;
            while (i < line.size())
            {
                if (!line[i].isRightToLeft())
                {
                    ++i;
                    continue;
                }
                qsizetype end = i + 1;
                while (end < line.size() && line[end].keepsOrderInRtl())
                    ++end;
                std::reverse(order.begin() + i, order.begin() + end);
                i = end;
            }
            return order;
        }
    }

    qsizetype TextDrawingBlock::lineAt(int y) const
    {
        if (lineHeight_ <= 0)
            return -1;
        for (qsizetype i = 0; i < lines_.size(); ++i)
        {
            const int top = int(i) * lineHeight_;
            if (y > top && y < top + lineHeight_)
                return i;
        }
        return -1;
    }

    void TextDrawingBlock::select(QPoint from, QPoint to)
    {
        if (selectionFixed_)
            return;
        const int top = std::min(from.y(), to.y());
        const int bottom = std::max(from.y(), to.y());
        const int blockWidth = cachedSize_.width();
        const int blockHeight = cachedSize_.height();
        const int leftX = std::min(from.x(), to.x());
        const int rightX = std::max(from.x(), to.x());
        const qsizetype count = lines_.size();
        for (qsizetype i = 0; i < count; ++i)
        {
            auto& line = lines_[i];
            const int lineTop = int(i) * lineHeight_;
            const int lineBottom = lineTop + lineHeight_;
            const bool fromAbove = (top < lineTop && bottom < lineBottom) || (i > 0 && hasSelectedWord(lines_[i - 1]));
            const bool continuesBelow = (top > lineTop && bottom > lineBottom) || (i + 1 < count && hasSelectedWord(lines_[i + 1]));
            const bool onlyHere = !fromAbove && !continuesBelow;
            const bool rtl = !line.isEmpty() && line.front().isRightToLeft();

            const int y0 = fromAbove ? lineTop : top;
            const int y1 = fromAbove ? bottom : (continuesBelow ? lineBottom : bottom);

            if ((fromAbove || y0 <= lineTop) && y1 >= lineBottom)
            {
                for (auto& w : line)
                    w.selectAll(false);
                continue;
            }

            int xStart = std::max(0, leftX);
            int xEnd = std::min(blockWidth, rightX);
            // Where the selection runs on past this line, it takes the line to its very end, also
            // what hangs over the block's edge (a space at a full line's end, a word too wide to cut).
            const int lineEnd = std::max(blockWidth, ceilToInt(lineWidth(line)));
            if ((onlyHere && y0 >= lineTop - 1 && y1 <= lineBottom + 1) || (fromAbove && y0 < y1 && y1 < lineBottom)
                || (continuesBelow && y0 < y1 && y0 > lineTop))
            {
                if (fromAbove)
                {
                    xStart = 0;
                    xEnd = std::min(blockWidth, to.x());
                }
                else if (continuesBelow)
                {
                    xStart = std::max(0, from.x());
                    xEnd = lineEnd;
                }
            }
            else if (onlyHere && ((y0 < 1 && i == 0) || (y1 >= blockHeight && i == count - 1)))
            {
                if (y0 < 0)
                {
                    xStart = 0;
                    xEnd = std::min(blockWidth, to.x());
                }
                else if (y1 > blockHeight)
                {
                    xStart = std::max(0, from.x());
                    xEnd = lineEnd;
                }
            }
            else
            {
                for (auto& w : line)
                {
                    if (w.isSelected())
                        w.clearSelection();
                }
                continue;
            }
            if (xStart != xEnd)
                selectLine(line, xStart, xEnd, continuesBelow, rtl);
        }
    }

    void TextDrawingBlock::selectLine(QList<TextWord>& line, int xStart, int xEnd, bool continuesBelow, bool rtl)
    {
        if (xStart == xEnd)
            return;
        const int blockWidth = cachedSize_.width();
        double left = 0;
        for (const auto index : selectionOrder(line, rtl))
        {
            auto& w = line[index];
            const double right = left + w.cachedWidth();
            const bool continues = continuesBelow || right < xEnd;
            if (left < xStart && right > xStart)
            {
                const int first = w.getCharIndexAt(xStart - left);
                const int last = (xEnd < right && right <= blockWidth) ? w.getCharIndexAt(xEnd - left) : int(w.getText(0).size());
                w.select(first, last, !continues);
            }
            else if (left < xStart)
            {
                w.clearSelection();
            }
            else if (right <= xEnd)
            {
                w.selectAll(false);
            }
            else if (left < xEnd)
            {
                w.select(0, w.getCharIndexAt(xEnd - left), !continues);
            }
            else
            {
                w.clearSelection();
            }
            left = right + (w.isSpaceAfter() ? w.getSpaceWidth() : 0);
        }
    }

    void TextDrawingBlock::selectAll()
    {
        if (selectionFixed_)
            return;
        for (auto& line : lines_)
        {
            for (auto& w : line)
                w.selectAll(false);
        }
    }

    QString TextDrawingBlock::getSelectedText(int textType) const
    {
        QString result;
        for (const auto& line : lines_)
        {
            for (const auto& w : line)
            {
                if (!w.isSelected())
                    continue;
                if (w.getType() == MENTION && w.isFullSelected())
                    result += w.getText(textType);
                else if (w.isEmoji())
                    result += w.getText(0);
                else
                    result += w.getText(0).mid(w.selectedFrom(), w.selectedTo() - w.selectedFrom());
                if (w.isSpaceAfter() && w.isSpaceSelected())
                    result += spaceString();
            }
        }
        result += u'\n';
        return result;
    }

    Data::FStringView TextDrawingBlock::getSelectedTextView() const
    {
        Data::FStringView result;
        qsizetype shift = 0;
        for (const auto& line : lines_)
        {
            for (const auto& w : line)
            {
                const qsizetype shownSize = w.getText(0).size();
                const auto& view = w.getView();
                // The piece of a cut or elided link or mention keeps the whole view and shows a part.
                const bool shortened = w.isLinkLike() && shownSize < view.size();
                if (!shortened)
                    shift = 0;
                if (w.isSelected() && !view.isEmpty())
                {
                    if (w.isEmoji() || (w.getType() == MENTION && w.isFullSelected()))
                    {
                        result.tryToAppend(view);
                    }
                    else
                    {
                        qsizetype start = w.selectedFrom();
                        qsizetype length = w.selectedTo() - w.selectedFrom();
                        if (shortened)
                        {
                            start += shift;
                            if (w.selectedTo() >= shownSize)
                                length = shownSize - w.selectedFrom();
                        }
                        result.tryToAppend(view.mid(start, length));
                    }
                }
                if (shortened)
                    shift += shownSize;
            }
        }
        result.tryToAppend(u'\n');
        return result;
    }

    std::optional<WordWithBoundary> TextDrawingBlock::getWordAt(QPoint point, bool withBoundary) const
    {
        int x = point.x();
        if (x < 0)
            return std::nullopt;
        const qsizetype index = lineAt(point.y());
        if (index < 0)
            return std::nullopt;
        const auto& line = lines_[index];
        x -= lineShift(index);
        if (x < 0 || line.isEmpty())
            return std::nullopt;

        const bool rtl = line.front().isRightToLeft() || hasRightToLeftWord(line);
        double left = 0;
        for (qsizetype k = 0; k < line.size(); ++k)
        {
            const auto& w = line[rtl ? line.size() - 1 - k : k];
            const double right = left + w.cachedWidth();
            const double next = right + (w.isSpaceAfter() ? w.getSpaceWidth() : 0);
            if (x < next)
            {
                WordWithBoundary result{w, std::nullopt};
                // The position inside the word counts from the word's own left edge.
                if (withBoundary)
                    result.boundary = w.getSpellRangeAt(x - left);
                return result;
            }
            left = next;
        }
        return std::nullopt;
    }

    std::function<void()> TextDrawingBlock::clicked(QPoint point, const HashtagHandler& handler, const QString& context) const
    {
        const auto hit = getWordAt(point, false);
        if (!hit)
            return {};
        return hit->word.clickHandler(handler, context);
    }

    bool TextDrawingBlock::doubleClicked(QPoint point, bool fixSelection)
    {
        if (point.x() < 0)
            return false;
        const qsizetype index = lineAt(point.y());
        if (index < 0)
            return false;
        auto& line = lines_[index];
        const int x = point.x() - lineShift(index);
        double right = 0;
        for (const auto i : doubleClickOrder(line))
        {
            auto& w = line[i];
            right += w.cachedWidth();
            if (right <= x)
                continue;
            if (w.isLinkLike() && w.getLinksVisibility() == SHOW_LINKS)
                return false;
            w.selectAll(true);
            if (fixSelection)
                w.fixSelection();
            return true;
        }
        return false;
    }

    void TextDrawingBlock::setHighlighted(const QList<QString>& terms)
    {
        for (auto& w : words_)
            w.highlightTerms(terms);
        for (qsizetype i = 0; i < lines_.size(); ++i)
        {
            auto& line = lines_[i];
            for (qsizetype k = 0; k < line.size(); ++k)
            {
                auto& w = line[k];
                w.highlightTerms(terms);
                // A term running over two words lights the space between them.
                if (k > 0 && w.isHighlighted() && w.highlightedFrom() == 0 && line[k - 1].isHighlightedToEnd())
                    line[k - 1].setSpaceHighlighted(true);
            }
            if (!line.isEmpty())
                line.last().setSpaceHighlighted(false);
            if (i == 0 || line.isEmpty() || lines_[i - 1].isEmpty())
                continue;

            // Across a line break: the second piece of a word cut at the line end stays lit only
            // when the whole first piece is lit.
            auto& last = lines_[i - 1].last();
            auto& first = line.front();
            if (last.isHighlighted() && first.isHighlighted())
            {
                if (last.isCutAtLineEnd() && (!last.isHighlightedToEnd() || first.highlightedFrom() != 0))
                    first.setHighlighted(false);
                if (last.isSpaceAfter() && last.isHighlightedToEnd() && first.isHighlighted() && first.highlightedFrom() == 0)
                    last.setSpaceHighlighted(true);
            }
            if (last.isCutAtLineEnd() && !last.isHighlighted() && first.isHighlighted())
                first.setHighlighted(false);
        }
    }

    // Paragraphs

    void TextDrawingParagraph::select(QPoint from, QPoint to)
    {
        const QPoint shift(insets_.left(), topMargin_ + insets_.top());
        from -= shift;
        to -= shift;
        for (auto& b : blocks_)
        {
            b->select(from, to);
            const int h = b->getCachedHeight();
            from.ry() -= h;
            to.ry() -= h;
        }
    }

    QString TextDrawingParagraph::getSelectedText(int textType) const
    {
        return getBlocksSelectedText(blocks_, textType);
    }

    Data::FStringView TextDrawingParagraph::getSelectedTextView() const
    {
        int startNumber = 1;
        return getBlocksSelectedTextView(blocks_, startNumber);
    }

    bool TextDrawingParagraph::doubleClicked(QPoint point, bool fixSelection)
    {
        point -= QPoint(insets_.left(), topMargin_ + insets_.top());
        for (auto& b : blocks_)
        {
            if (b->doubleClicked(point, fixSelection))
                return true;
            point.ry() -= b->getCachedHeight();
        }
        return false;
    }

    std::optional<WordWithBoundary> TextDrawingParagraph::getWordAt(QPoint point, bool) const
    {
        point -= QPoint(insets_.left(), topMargin_ + insets_.top());
        for (const auto& b : blocks_)
        {
            if (auto hit = b->getWordAt(point, false))
                return hit;
            point.ry() -= b->getCachedHeight();
        }
        return std::nullopt;
    }

    // Block lists

    void selectBlocks(const BlocksList& blocks, QPoint from, QPoint to)
    {
        int top = 0;
        for (const auto& b : blocks)
        {
            const int height = b->getCachedHeight();
            if (top + height < from.y() || top > to.y())
                b->clearSelection();
            else
                b->select(from - QPoint(0, top), to - QPoint(0, top));
            top += height;
        }
    }

    bool blocksDoubleClicked(const BlocksList& blocks, QPoint point, bool fixSelection)
    {
        bool result = false;
        for (const auto& b : blocks)
        {
            if (b->doubleClicked(point, fixSelection))
                result = true;
            point.ry() -= b->getCachedHeight();
        }
        return result;
    }

    std::optional<WordWithBoundary> getBlocksWordAt(const BlocksList& blocks, QPoint point, bool withBoundary)
    {
        for (const auto& b : blocks)
        {
            if (auto hit = b->getWordAt(point, withBoundary))
                return hit;
            point.ry() -= b->getCachedHeight();
        }
        return std::nullopt;
    }

    QString getBlocksSelectedText(const BlocksList& blocks, int textType)
    {
        QString result;
        for (const auto& b : blocks)
            result += b->getSelectedText(textType);
        return trimLineFeeds(result);
    }

    Data::FStringView getBlocksSelectedTextView(const BlocksList& blocks, int& startNumber)
    {
        Data::FStringView result;
        for (const auto& b : blocks)
        {
            const auto view = b->getSelectedTextView();
            if (view.isEmpty())
                continue;
            const int number = b->getFirstSelectedItemNumber();
            if (number != 1)
                startNumber = number;
            if (b->getType() != TYPE_NEW_LINE)
                result.tryToAppend(view);
            result.tryToAppend(u'\n');
        }
        return result;
    }

    Data::FString getBlocksSelectedFormattedText(const BlocksList& blocks)
    {
        int startNumber = 1;
        const auto view = getBlocksSelectedTextView(blocks, startNumber);
        Data::FString result = view.isEmpty() ? Data::FString() : view.toFString();
        if (result.isEmpty())
            return result;
        auto formats = result.formats();
        formats.set_ordered_list_start(startNumber);
        result.setFormats(formats);
        qsizetype first = 0;
        while (first < result.size() && result.at(first) == u'\n')
            ++first;
        if (first > 0)
            result.remove(0, first);
        qsizetype last = result.size();
        while (last > 0 && result.at(last - 1) == u'\n')
            --last;
        if (last < result.size())
            result.chop(result.size() - last);
        return result;
    }
}
