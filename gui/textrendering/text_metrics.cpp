#include "gui/textrendering/text_metrics.h"

#include "gui/styles/theme.h"
#include "gui/styles/themes_container.h"
#include "gui/textrendering/emoji_sequence.h"
#include "gui/textrendering/text_word.h"
#include "gui/utils/url_parser.h"
#include "gui/utils/utils.h"

#include <QtCore/QHash>

#include <cmath>

namespace Ui::TextRendering
{
    namespace
    {
        // What is measured of one font. Advances of the texts measured in it are kept because
        // words repeat a lot across messages and every measure would otherwise shape the text
        // again; bounded by clearing when large.
        struct FontRecord
        {
            explicit FontRecord(const QFont& font)
                : metrics(font)
                , space(metrics.horizontalAdvance(spaceString()))
            {
            }

            QFontMetricsF metrics;
            double space;
            QHash<QString, double> advances;
        };

        FontKeyedCache<FontRecord>& fontRecords()
        {
            static FontKeyedCache<FontRecord> cache;
            return cache;
        }

        FontRecord& recordOf(const QFont& font)
        {
            return fontRecords().get(font, [&font]() { return FontRecord(font); });
        }
    }

    const QFont& sharedFont(const QFont& font)
    {
        return fontRecords().key(font, [&font]() { return FontRecord(font); });
    }

    const QFontMetricsF& cachedMetrics(const QFont& font)
    {
        return recordOf(font).metrics;
    }

    double fontAscent(const QFont& font) { return cachedMetrics(font).ascent(); }
    int fontHeight(const QFont& font) { return roundToInt(cachedMetrics(font).height()); }
    double fontAverageCharWidth(const QFont& font) { return cachedMetrics(font).averageCharWidth(); }

    double spaceWidth(const QFont& font)
    {
        return recordOf(font).space;
    }

    double textAdvance(const QFont& font, QStringView text)
    {
        constexpr qsizetype maxEntries = 20000;
        auto& record = recordOf(font);
        auto& byFont = record.advances;
        const QString key = QString::fromRawData(text.data(), text.size());
        if (const auto it = byFont.constFind(key); it != byFont.cend())
            return *it;
        const QString owned = text.toString();
        const double advance = record.metrics.horizontalAdvance(owned);
        if (byFont.size() >= maxEntries)
            byFont.clear();
        byFont.insert(owned, advance);
        return advance;
    }

    double textWidth(const QFont& font, QStringView text)
    {
        if (text.trimmed().isEmpty())
            return textAdvance(font, text);
        return cachedMetrics(font).boundingRect(text.toString()).width();
    }

    int ceilToInt(double x) { return int(std::ceil(x)); }
    int roundToInt(double x) { return int(std::round(x)); }

    int emojiSize(const QFont& font, int count)
    {
        switch (count)
        {
            case 1: return Utils::scaleValue(48);
            case 2: return Utils::scaleValue(40);
            case 3: return Utils::scaleValue(32);
            default: return fontHeight(font) + Utils::scaleValue(1);
        }
    }

    int smallerEmojiSize(const QFont& font, int count)
    {
        switch (count)
        {
            case 1: return Utils::scaleValue(39);
            case 2: return Utils::scaleValue(35);
            case 3: return Utils::scaleValue(31);
            default: return fontHeight(font) + Utils::scaleValue(1);
        }
    }

    int bigEmojiLineExtra(const TextWord&, int count)
    {
        return count != 0 ? Utils::scaleValue(4) : 0;
    }

    int emojiOnlyCount(const QList<TextWord>& words)
    {
        if (words.size() > 3)
            return 0;
        for (const auto& w : words)
        {
            if (!w.isEmoji() || w.isSpaceAfter())
                return 0;
        }
        return int(words.size());
    }

    double lineWidth(const QList<TextWord>& words)
    {
        double sum = 1;
        for (const auto& w : words)
        {
            sum += w.cachedWidth();
            if (w.isSpaceAfter())
                sum += w.getSpaceWidth();
        }
        return sum;
    }

    QString prefixFittingWidth(const QFont& font, QStringView text, int width)
    {
        QString result;
        if (width <= 0 || text.isEmpty())
            return result;
        const auto& fm = cachedMetrics(font);
        auto rounded = [&fm](const QString& s) { return roundToInt(fm.horizontalAdvance(s)); };

        // A cheap estimate from single-character advances, made exact below.
        qsizetype i = 0;
        int sum = 0;
        while (sum < width && i < text.size())
        {
            const QChar c = text.at(i++);
            result += c;
            sum = int(sum + fm.horizontalAdvance(c));
        }
        while (i < text.size() && rounded(result) < width)
        {
            result += text.at(i++);
            if (rounded(result) >= width)
                break;
        }
        while (!result.isEmpty() && rounded(result) > width)
            result.chop(1);
        return result;
    }

    Data::FStringView viewPrefixFittingWidth(Data::FStringView view, const QFont& font, int width)
    {
        // The empty view at the view's start, extended by the prefix that fits.
        const QString cut = prefixFittingWidth(font, view.string(), width);
        Data::FStringView result = view.left(0);
        if (cut.isEmpty())
            return result;
        result = view.left(cut.size());
        if (result.size() == cut.size() && result.string() == cut)
            return result;
        return view;
    }

    QString linkOfText(QStringView text)
    {
        if (text.contains(u' '))
            return {};
        // The parser reads the characters directly; no copy is needed here.
        Utils::UrlParser parser;
        parser.process(text);
        return parser.hasUrl() ? parser.getUrl() : QString();
    }

    const QString& spaceString()
    {
        static const QString space = QStringLiteral(" ");
        return space;
    }

    bool linksUnderlinedByTheme()
    {
        const auto theme = Styling::getThemesContainer().getCurrentTheme();
        return theme && theme->isLinksUnderlined();
    }

    bool isSingleEmojiAt(QStringView text, qsizetype& position)
    {
        EmojiByProperties::EmojiCode code;
        if (!EmojiByProperties::parseEmojiAt(text, position, code))
            return false;
        qsizetype next = position;
        return !EmojiByProperties::parseEmojiAt(text, next, code);
    }

    bool isSingleEmoji(QStringView text)
    {
        qsizetype position = 0;
        return isSingleEmojiAt(text, position);
    }
}
