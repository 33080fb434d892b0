#pragma once
// Measuring helpers of the text engine. Font metrics and space widths come from two
// process-wide caches keyed by the whole font (GUI thread only).

#include "gui/data/fstring.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtGui/QFont>
#include <QtGui/QFontMetricsF>

#include <array>
#include <map>

namespace Ui::TextRendering
{
    class TextWord;

    // Values kept per font (GUI thread only). The fonts asked for last are found by sharing their
    // data (QFont::isCopyOf), which is much cheaper than comparing every attribute; the others
    // by the full comparison. Entries never move, so references to them stay valid.
    template <typename V>
    class FontKeyedCache
    {
    public:
        template <typename Make>
        V& get(const QFont& font, Make make)
        {
            return find(font, make)->second;
        }

        // The stored copy of the font: fonts handed out from here share their data.
        template <typename Make>
        const QFont& key(const QFont& font, Make make)
        {
            return find(font, make)->first;
        }

    private:
        using Map = std::map<QFont, V>;

        template <typename Make>
        typename Map::iterator find(const QFont& font, Make make)
        {
            for (const auto& r : recent_)
            {
                if (r.set && font.isCopyOf(r.font))
                    return r.entry;
            }
            auto it = map_.find(font);
            if (it == map_.end())
                it = map_.emplace(font, make()).first;
            auto& slot = recent_[next_];
            next_ = (next_ + 1) % recent_.size();
            slot.font = font;
            slot.entry = it;
            slot.set = true;
            return it;
        }

        struct Recent
        {
            QFont font;
            typename Map::iterator entry;
            bool set = false;
        };

        Map map_;
        std::array<Recent, 8> recent_;
        size_t next_ = 0;
    };

    // One shared copy per distinct font, so that words of the same style share their font's data.
    const QFont& sharedFont(const QFont& font);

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
