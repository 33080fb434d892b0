#pragma once
// Measuring helpers of the text engine. Font metrics and space widths come from two
// process-wide caches keyed by the whole font (GUI thread only).

#include "gui/data/fstring.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtGui/QFont>
#include <QtGui/QFontMetricsF>

namespace Ui::TextRendering
{
    class TextWord;

    const QFontMetricsF& cachedMetrics(const QFont& font);
    double fontAscent(const QFont& font);
    int fontHeight(const QFont& font);
    double fontAverageCharWidth(const QFont& font);
    double spaceWidth(const QFont& font);
    double textAdvance(const QFont& font, QStringView text);
    // Bounding width; for text that is white space only, its advance.
    double textWidth(const QFont& font, QStringView text);
    int ceilToInt(double x);
    int roundToInt(double x);

    // Emoji edges: large when one to three emoji stand alone (count), else the font's height.
    int emojiSize(const QFont& font, int count);
    int smallerEmojiSize(const QFont& font, int count);
    int bigEmojiLineExtra(const TextWord& word, int count);
    // The number of words when 1 to 3 emoji stand alone without spaces, else 0.
    int emojiOnlyCount(const QList<TextWord>& words);
    double lineWidth(const QList<TextWord>& words);

    QString prefixFittingWidth(const QFont& font, QStringView text, int width);
    Data::FStringView viewPrefixFittingWidth(Data::FStringView view, const QFont& font, int width);
    QString linkOfText(QStringView text);
    const QString& spaceString();
    bool linksUnderlinedByTheme();
    bool isSingleEmojiAt(QStringView text, qsizetype& position);
    bool isSingleEmoji(QStringView text);
}
