#pragma once
// Paints the laid-out lines of a text block word by word: text and link colours, selection
// and search highlight backgrounds, shadows, misspelling dots and emoji.

#include "gui/textrendering/text_word.h"

#include <QtCore/QPoint>
#include <QtCore/QVarLengthArray>
#include <QtGui/QColor>

class QPainter;

namespace Ui::TextRendering
{
    struct BackgroundRange
    {
        int start = 0;
        int length = 0; // 0: the whole segment
        QColor color;
    };

    struct PaintSegment
    {
        int start = 0;
        int length = 0;
        QColor textColor;
        QVarLengthArray<BackgroundRange, 16> backgrounds;
        bool dotted = false;
    };

    class WordPainter
    {
    public:
        WordPainter(QPainter* painter, int lineHeight, int lineSpacing, int topOffset, VerticalPosition verticalPosition,
                    const QColor& selectionColor, const QColor& highlightColor, const QColor& highlightTextColor, const QColor& linkColor);
        WordPainter(const WordPainter&) = delete;
        WordPainter& operator=(const WordPainter&) = delete;

        void drawLine(QPoint point, const QList<TextWord>& words, int alignment, int width);
        void drawWordWithParts(const TextWord& word, bool isLastOnLine);
        void drawWord(const TextWord& word, bool isFinalPart, bool isLastOnLine);
        void drawEmojiWord(const TextWord& word, bool isFinalPart);
        void drawTextWord(const TextWord& word, bool isFinalPart, bool isLastOnLine);

        void addBackground(int from, int to, const QColor& color);
        void applyColors(int from, int to, const QColor& textColor, const QColor& background, bool markDots);
        const QVarLengthArray<PaintSegment, 16>& segments() const { return segments_; }
        double x() const { return x_; }

    private:
        double baselineOffset(const QFont& font) const;
        void drawDots(const QFont& font, double x0, double x1, double baseline);
        QColor textColorOf(const TextWord& word) const;
        // The painter's pen and font, set only when they change between words.
        void usePen(const QColor& color);
        void useFont(const QFont& font);

        QPainter* painter_;
        double x_ = 0;
        double y_ = 0;
        int lineHeight_;
        int lineSpacing_;
        int topOffset_;
        VerticalPosition verticalPosition_;
        // The largest ascent of the line's text fonts: words in a smaller font (inline code) sit
        // on the same baseline as the rest of the line.
        double lineAscent_ = 0;
        QColor selectionColor_;
        QColor highlightColor_;
        QColor highlightTextColor_;
        QColor linkColor_;
        QVarLengthArray<PaintSegment, 16> segments_;
        double spaceAdvance_ = 0;
        QColor pen_;
        QFont font_;
        bool penSet_ = false;
        bool fontSet_ = false;
    };

    // Emoji pictures drawn from the colour emoji font, cached per code and size.
    // A stand-in for the client's emoji table.
    QImage emojiImageByFont(const EmojiCode& code, int size);
}
