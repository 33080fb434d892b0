#include "gui/textrendering/word_painter.h"

#include "gui/styles/theme_colors.h"
#include "gui/textrendering/text_metrics.h"
#include "gui/utils/utils.h"

#include <QtCore/QHash>
#include <QtGui/QGlyphRun>
#include <QtGui/QImage>
#include <QtGui/QTextLayout>
#include <QtGui/QPainter>

#include <cmath>

namespace Ui::TextRendering
{
    namespace
    {
        Styling::ColorContainer& dotsColor()
        {
            static Styling::ColorContainer color{Styling::ThemeColorKey(Styling::StyleVariable::PRIMARY_PASTEL)};
            return color;
        }

        bool isRtl(const TextWord& w)
        {
            return w.isRightToLeft();
        }

        bool isPlainWithLetters(const TextWord& w)
        {
            if (w.getType() != TEXT || !w.getLinkTarget().isEmpty())
                return false;
            const QString t = w.getText(0);
            return std::any_of(t.begin(), t.end(), [](QChar c) { return c.isLetter(); });
        }

        void truncateSegment(PaintSegment& s, int newEnd)
        {
            QVarLengthArray<BackgroundRange, 16> kept;
            for (const auto& b : s.backgrounds)
            {
                if (b.length == 0)
                {
                    kept.append(b);
                    continue;
                }
                const int end = std::min(b.start + b.length, newEnd);
                if (end > b.start)
                    kept.append(BackgroundRange{b.start, end - b.start, b.color});
            }
            s.backgrounds = kept;
            s.length = newEnd - s.start;
        }

        QVarLengthArray<BackgroundRange, 16> carryOver(const PaintSegment& s, int t)
        {
            QVarLengthArray<BackgroundRange, 16> result;
            for (const auto& b : s.backgrounds)
            {
                if (b.length == 0)
                {
                    result.append(b);
                    continue;
                }
                const int end = b.start + b.length;
                if (end <= t)
                    continue;
                const int start = std::max(b.start, t);
                result.append(BackgroundRange{start, end - start, b.color});
            }
            return result;
        }

        QVarLengthArray<BackgroundRange, 16> wholeBackground(const QColor& color)
        {
            QVarLengthArray<BackgroundRange, 16> result;
            if (color.isValid())
                result.append(BackgroundRange{0, 0, color});
            return result;
        }
    }

    namespace
    {
        // Shaped glyphs of the texts drawn in one font, reused from paint to paint; bounded by
        // clearing when large. Glyph positions are relative to the baseline.
        const QList<QGlyphRun>& shapedText(const QFont& font, const QString& text)
        {
            constexpr qsizetype maxEntries = 20000;
            static std::map<QFont, QHash<QString, QList<QGlyphRun>>> cache;
            static QFont lastFont;
            static QHash<QString, QList<QGlyphRun>>* lastEntry = nullptr;
            if (!lastEntry || !font.isCopyOf(lastFont))
            {
                lastEntry = &cache[font];
                lastFont = font;
            }
            auto& byFont = *lastEntry;
            if (const auto it = byFont.constFind(text); it != byFont.cend())
                return *it;
            QTextLayout layout(text, font);
            layout.setCacheEnabled(false);
            layout.beginLayout();
            QTextLine line = layout.createLine();
            layout.endLayout();
            QList<QGlyphRun> runs = layout.glyphRuns();
            const double ascent = line.isValid() ? line.ascent() : 0;
            for (auto& run : runs)
            {
                auto positions = run.positions();
                for (auto& p : positions)
                    p.ry() -= ascent;
                run.setPositions(positions);
            }
            if (byFont.size() >= maxEntries)
                byFont.clear();
            return *byFont.insert(text, runs);
        }

        // Spaces leave no ink unless the font draws lines through or under them.
        bool drawsNothing(const QFont& font, QStringView text)
        {
            if (font.underline() || font.strikeOut() || font.overline())
                return false;
            return std::all_of(text.begin(), text.end(), [](QChar c) { return c == u' '; });
        }

        void drawShaped(QPainter* painter, const QFont& font, const QString& text, QPointF baselinePoint)
        {
            if (drawsNothing(font, text))
                return;
            for (const auto& run : shapedText(font, text))
                painter->drawGlyphRun(baselinePoint, run);
        }
    }

    QImage emojiImageByFont(const EmojiCode& code, int size)
    {
        static QHash<QString, QImage> cache;
        const QString text = EmojiByProperties::codeToString(code);
        if (text.isEmpty() || size <= 0)
            return {};
        const QString key = text + u'/' + QString::number(size);
        if (const auto it = cache.constFind(key); it != cache.cend())
            return *it;
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter p(&image);
            QFont font(QStringLiteral("Noto Color Emoji"));
            font.setPixelSize(std::max(1, int(size * 0.8)));
            p.setFont(font);
            p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, text);
        }
        cache.insert(key, image);
        return image;
    }

    WordPainter::WordPainter(QPainter* painter, int lineHeight, int lineSpacing, int topOffset, VerticalPosition verticalPosition,
                             const QColor& selectionColor, const QColor& highlightColor, const QColor& highlightTextColor, const QColor& linkColor)
        : painter_(painter)
        , lineHeight_(lineHeight)
        , lineSpacing_(lineSpacing)
        , topOffset_(topOffset)
        , verticalPosition_(verticalPosition)
        , selectionColor_(selectionColor)
        , highlightColor_(highlightColor)
        , highlightTextColor_(highlightTextColor)
        , linkColor_(linkColor)
    {
    }

    QColor WordPainter::textColorOf(const TextWord& word) const
    {
        return (word.getLinksVisibility() == SHOW_LINKS && word.isLinkLike()) ? linkColor_ : word.getColor();
    }

    void WordPainter::usePen(const QColor& color)
    {
        if (penSet_ && color == pen_)
            return;
        painter_->setPen(color);
        pen_ = color;
        penSet_ = true;
    }

    void WordPainter::useFont(const QFont& font)
    {
        if (fontSet_ && font.isCopyOf(font_))
            return;
        painter_->setFont(font);
        font_ = font;
        fontSet_ = true;
    }

    double WordPainter::baselineOffset(const QFont& font) const
    {
        const auto& fm = cachedMetrics(font);
        switch (verticalPosition_)
        {
            case TOP: return std::max(double(fm.ascent()), lineAscent_) - 1;
            case MIDDLE:
            {
                const int ra = int(std::lround(fm.ascent()));
                const int rd = int(std::lround(fm.descent()));
                return ra - (ra + rd) / 2;
            }
            case BOTTOM: return -fm.descent();
            default: return 0;
        }
    }

    void WordPainter::drawLine(QPoint point, const QList<TextWord>& words, int alignment, int width)
    {
        if (words.isEmpty())
            return;
        x_ = point.x();
        if (alignment != LEFT)
        {
            const double w = lineWidth(words);
            if (width > w)
                x_ += alignment == CENTER ? (width - w) * 0.5 : (width - w);
        }
        y_ = point.y();
        lineAscent_ = 0;
        for (const auto& w : words)
        {
            if (!w.isEmoji())
                lineAscent_ = std::max(lineAscent_, double(fontAscent(w.getFont())));
        }

        if (isRtl(words.front()))
        {
            for (qsizetype i = words.size() - 1; i >= 0; --i)
                drawWordWithParts(words[i], i == 0);
            return;
        }

        const qsizetype n = words.size();
        qsizetype i = 0;
        while (i < n)
        {
            const auto& w = words[i];
            if (!w.keepsOrderInRtl())
            {
                drawWordWithParts(w, i == n - 1);
                ++i;
                continue;
            }
            qsizetype end = i;
            bool hasRtlWord = false;
            while (end < n && words[end].keepsOrderInRtl())
            {
                hasRtlWord = hasRtlWord || isPlainWithLetters(words[end]);
                ++end;
            }
            if (hasRtlWord)
            {
                for (qsizetype k = end - 1; k >= i; --k)
                    drawWordWithParts(words[k], k == i);
                i = end;
            }
            else
            {
                drawWordWithParts(w, i == n - 1);
                ++i;
            }
        }
    }

    void WordPainter::drawWordWithParts(const TextWord& word, bool isLastOnLine)
    {
        const auto& subs = word.getSubwords();
        if (subs.isEmpty())
        {
            drawWord(word, true, isLastOnLine);
            return;
        }
        if (isRtl(subs.front()))
        {
            for (qsizetype i = subs.size() - 1; i >= 1; --i)
                drawWord(subs[i], true, false);
            drawWord(subs.front(), true, isLastOnLine);
            return;
        }
        for (qsizetype i = 0; i + 1 < subs.size(); ++i)
            drawWord(subs[i], false, false);
        drawWord(subs.last(), true, isLastOnLine);
    }

    void WordPainter::drawWord(const TextWord& word, bool isFinalPart, bool isLastOnLine)
    {
        spaceAdvance_ = word.isSpaceAfter() ? word.getSpaceWidth() : 0;
        if (word.isEmoji())
            drawEmojiWord(word, isFinalPart);
        else
            drawTextWord(word, isFinalPart, isLastOnLine);
    }

    void WordPainter::addBackground(int from, int to, const QColor& color)
    {
        for (auto& s : segments_)
        {
            const int e = s.start;
            const int f = s.start + s.length;
            if (to <= e || from >= f)
                continue;
            if (from <= e && to >= f)
            {
                s.backgrounds = wholeBackground(color);
                continue;
            }
            const int a = std::max(from, e);
            const int b = std::min(to, f);
            if (b > a)
                s.backgrounds.append(BackgroundRange{a, b - a, color});
        }
    }

    void WordPainter::applyColors(int from, int to, const QColor& textColor, const QColor& background, bool markDots)
    {
        for (qsizetype idx = segments_.size() - 1; idx >= 0; --idx)
        {
            PaintSegment s = segments_[idx];
            const int e = s.start;
            const int f = s.start + s.length;
            if (to <= e || from >= f)
                continue;
            if (from <= e && to >= f)
            {
                auto& seg = segments_[idx];
                seg.textColor = textColor;
                seg.backgrounds = wholeBackground(background);
                seg.dotted = seg.dotted || markDots;
                continue;
            }
            if (from <= e && to < f)
            {
                auto& seg = segments_[idx];
                seg.length = to - e;
                seg.textColor = textColor;
                seg.backgrounds = wholeBackground(background);
                seg.dotted = seg.dotted || markDots;
                PaintSegment tail{to, f - to, s.textColor, carryOver(s, to), markDots ? false : s.dotted};
                segments_.insert(idx + 1, tail);
                continue;
            }
            if (e < from && to < f)
            {
                truncateSegment(segments_[idx], from);
                PaintSegment middle{from, to - from, textColor, wholeBackground(background), markDots || s.dotted};
                PaintSegment tail{to, f - to, s.textColor, carryOver(s, to), s.dotted};
                segments_.insert(idx + 1, middle);
                segments_.insert(idx + 2, tail);
                continue;
            }
            truncateSegment(segments_[idx], from);
            PaintSegment tail{from, f - from, textColor, wholeBackground(background), markDots || s.dotted};
            segments_.insert(idx + 1, tail);
        }
    }

    void WordPainter::drawDots(const QFont& font, double x0, double x1, double baseline)
    {
        painter_->save();
        painter_->setRenderHint(QPainter::Antialiasing);
        painter_->setPen(Qt::NoPen);
        painter_->setBrush(dotsColor().actualColor());
        const double r = std::abs(font.pixelSize() / 10.0) * 0.5;
        const double cy = baseline + Utils::scaleValue(3);
        double cx = x0 + r;
        painter_->drawEllipse(QPointF(cx, cy), r, r);
        cx += 4 * r;
        while (r > 0 && cx + r <= x1)
        {
            painter_->drawEllipse(QPointF(cx, cy), r, r);
            cx += 4 * r;
        }
        painter_->restore();
    }

    void WordPainter::drawTextWord(const TextWord& word, bool isFinalPart, bool isLastOnLine)
    {
        if (word.hasSubwords())
            return;
        QString text = word.getText(0);
        text.replace(QChar(0xFE0F), u' ');
        const QColor color = textColorOf(word);
        const QFont& font = word.getFont();

        segments_.clear();
        segments_.append(PaintSegment{0, int(text.size()), color, {}, false});

        if (word.hasSpellError())
        {
            const auto& ranges = word.getSpellRanges();
            for (qsizetype i = ranges.size() - 1; i >= 0; --i)
            {
                if (ranges[i].misspelled)
                    applyColors(ranges[i].start, ranges[i].start + ranges[i].length, color, QColor(), true);
            }
        }
        if (word.highlightedTo() - word.highlightedFrom() > 0 && highlightColor_.isValid())
        {
            const QColor t = highlightTextColor_.isValid() ? highlightTextColor_ : color;
            if (t == color && segments_.size() == 1)
                addBackground(word.highlightedFrom(), word.highlightedTo(), highlightColor_);
            else
                applyColors(word.highlightedFrom(), word.highlightedTo(), t, highlightColor_, false);
        }
        if (word.isSelected() && selectionColor_.isValid())
        {
            if ((word.getColor() == color && segments_.size() == 1) || text.isRightToLeft())
                addBackground(word.selectedFrom(), word.selectedTo(), selectionColor_);
            else
                applyColors(word.selectedFrom(), word.selectedTo(), word.getColor(), selectionColor_, false);
        }
        if (segments_.size() > 1)
        {
            QVarLengthArray<PaintSegment, 16> kept;
            for (const auto& s : segments_)
            {
                if (s.length != 0)
                    kept.append(s);
            }
            segments_ = kept;
        }
        const bool spaceSegment = !isFinalPart && word.isSpaceAfter();
        if (spaceSegment)
        {
            QVarLengthArray<BackgroundRange, 16> bg;
            if (word.isSpaceSelected())
                bg = wholeBackground(selectionColor_);
            else if (word.isSpaceHighlighted())
                bg = wholeBackground(highlightColor_);
            segments_.append(PaintSegment{int(text.size()), 1, color, bg, false});
        }

        const int boxHeight = lineHeight_ + Utils::scaleValue(1);
        double boxTop = y_ - topOffset_ + Utils::scaleValue(1);
        if (verticalPosition_ == MIDDLE)
            boxTop -= lineHeight_ * 0.5;
        else if (verticalPosition_ == BASELINE)
            boxTop -= fontAscent(font);

        const bool upright = font.style() == QFont::StyleNormal;
        useFont(font);
        const double baseline = y_ + baselineOffset(font) - lineSpacing_ / 2;
        for (qsizetype si = 0; si < segments_.size(); ++si)
        {
            const auto& seg = segments_[si];
            const bool isSpace = spaceSegment && si == segments_.size() - 1;
            const QString segText = isSpace ? spaceString() : text.mid(seg.start, seg.length);
            const double x0 = x_;
            if (seg.length == 0)
                continue;
            const double itemWidth = textAdvance(font, segText);
            bool partialDrawn = false;
            for (const auto& b : seg.backgrounds)
            {
                if (b.length == 0)
                {
                    painter_->fillRect(QRect(int(x_), int(boxTop), int(std::ceil(itemWidth)), boxHeight), b.color);
                }
                else if (!partialDrawn)
                {
                    const double a = textAdvance(font, QStringView(text).mid(seg.start, b.start - seg.start));
                    const auto rangeText = QStringView(text).mid(b.start, b.length);
                    const double bw = (isLastOnLine && !upright) ? textWidth(font, rangeText) : textAdvance(font, rangeText);
                    painter_->fillRect(QRect(int(std::lround(x0 + a)), int(boxTop), int(std::ceil(bw)), boxHeight), b.color);
                    partialDrawn = true;
                }
            }
            if (si == segments_.size() - 1 && (word.isSpaceSelected() || word.isSpaceHighlighted()))
            {
                const QColor c = word.isSpaceSelected() ? selectionColor_ : highlightColor_;
                if (c.isValid())
                    painter_->fillRect(QRect(int(x_ + itemWidth), int(boxTop), int(Utils::scaleValue(2) + spaceAdvance_), boxHeight), c);
            }
            if (word.shadowColor().isValid())
            {
                usePen(word.shadowColor());
                drawShaped(painter_, font, segText, QPointF(x_ + word.shadowOffsetX(), baseline + word.shadowOffsetY()));
            }
            usePen(seg.textColor);
            drawShaped(painter_, font, segText, QPointF(x_, baseline));
            x_ += itemWidth;
            if (seg.dotted)
                drawDots(font, x0, x_, baseline);
        }
        if (isFinalPart && word.isSpaceAfter())
            x_ += spaceAdvance_;
    }

    void WordPainter::drawEmojiWord(const TextWord& word, bool isFinalPart)
    {
        const QImage image = emojiImageByFont(word.getCode(), word.emojiPixelSize());
        const QFont& font = word.getFont();
        double imageTop = std::round(y_ + lineHeight_ * 0.5 - image.height() * 0.5 + Utils::scaleValue(1));
        if (verticalPosition_ == MIDDLE)
            imageTop -= lineHeight_ * 0.5;
        else if (verticalPosition_ == BASELINE)
            imageTop -= fontAscent(font);
        else if (verticalPosition_ == BOTTOM)
            imageTop -= lineHeight_;

        const bool selected = word.selectedFrom() == 0 && word.selectedTo() == 1 && selectionColor_.isValid();
        const bool highlighted = word.highlightedFrom() == 0 && word.highlightedTo() == 1 && highlightColor_.isValid();
        if (selected || highlighted)
        {
            const int half = Utils::scaleValue(2) / 2;
            const QRectF rect(x_ - half, y_ - topOffset_ + Utils::scaleValue(1), word.cachedWidth() + half, lineHeight_ + Utils::scaleValue(1));
            if (highlighted)
                painter_->fillRect(rect.adjusted(0, 0, word.isSpaceHighlighted() ? spaceAdvance_ : 0, 0), highlightColor_);
            if (selected)
                painter_->fillRect(rect.adjusted(0, 0, word.isSpaceSelected() ? spaceAdvance_ : 0, 0), selectionColor_);
        }
        if (word.isLinkUnderlined())
        {
            QString spaces = spaceString();
            while (image.width() >= textAdvance(font, spaces))
                spaces += u' ';
            if (!isFinalPart && word.isSpaceAfter())
                spaces += u' ';
            useFont(font);
            usePen((selected || highlighted) ? word.getColor() : linkColor_);
            drawShaped(painter_, font, spaces, QPointF(x_ - 1, y_ + baselineOffset(font) - lineSpacing_ / 2));
        }
        if (!image.isNull())
            painter_->drawImage(QRectF(x_, imageTop, image.width(), image.height()), image);
        x_ += std::round(word.cachedWidth()) + spaceAdvance_;
    }
}
