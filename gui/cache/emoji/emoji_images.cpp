#include "gui/cache/emoji/emoji_images.h"

#include "gui/cache/emoji/emoji_db.h"
#include "gui/utils/utils.h"

#include <QtCore/QHash>
#include <QtGui/QFont>
#include <QtGui/QGlyphRun>
#include <QtGui/QPainter>
#include <QtGui/QTextLayout>

#include <optional>

namespace
{
    // The emoji pictures come from Debian's colour emoji font; its bitmaps are 136 pixels high.
    constexpr int fontPixelSize = 136;

    QFont emojiFont()
    {
        QFont font(QStringLiteral("Noto Color Emoji"));
        font.setPixelSize(fontPixelSize);
        font.setStyleStrategy(QFont::NoFontMerging);
        return font;
    }

    QString textOf(const QString& baseName)
    {
        QString text;
        for (const auto& part : baseName.split(u'-', Qt::SkipEmptyParts))
        {
            bool ok = false;
            const uint value = part.toUInt(&ok, 16);
            if (!ok || value == 0 || value > 0x10FFFF)
                return {};
            const char32_t c = value;
            text += QString::fromUcs4(&c, 1);
        }
        return text;
    }

    // The one glyph the font shapes the emoji into, or nothing. The fully qualified sequence
    // (with its joiners and selectors) is what the font knows; the base form is tried after it.
    std::optional<QGlyphRun> singleGlyph(const QString& baseName, const Emoji::EmojiCode& fullCode)
    {
        const auto tryText = [](const QString& t) -> std::optional<QGlyphRun>
        {
            if (t.isEmpty())
                return std::nullopt;
            QTextLayout layout(t, emojiFont());
            layout.beginLayout();
            layout.createLine();
            layout.endLayout();
            const auto runs = layout.glyphRuns();
            if (runs.size() != 1 || runs.at(0).glyphIndexes().size() != 1 || runs.at(0).glyphIndexes().at(0) == 0)
                return std::nullopt;
            if (!runs.at(0).rawFont().familyName().contains(QLatin1String("Emoji"), Qt::CaseInsensitive))
                return std::nullopt;
            return runs.at(0);
        };
        if (auto run = tryText(fullCode.toQString()))
            return run;
        return tryText(textOf(baseName));
    }

    QHash<QString, bool>& ownImages()
    {
        static QHash<QString, bool> cache;
        return cache;
    }

    QHash<uint64_t, QImage>& imageCache()
    {
        static QHash<uint64_t, QImage> cache;
        return cache;
    }
}

namespace Emoji
{
    bool hasOwnImage(const QString& baseName, const EmojiCode& fullCode)
    {
        auto& cache = ownImages();
        const auto it = cache.constFind(baseName);
        if (it != cache.cend())
            return *it;
        const bool own = singleGlyph(baseName, fullCode).has_value();
        cache.insert(baseName, own);
        return own;
    }

    QImage renderEmojiFile(const QString& baseName, int size, const EmojiCode& fullCode)
    {
        if (size < 1)
            return {};
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        const auto run = singleGlyph(baseName, fullCode);
        if (!run)
            return image;
        const QRectF bounds = run->boundingRect();
        if (bounds.isEmpty())
            return image;
        // Draw at the font's own size, then fit the picture into the square.
        QImage large(bounds.size().toSize(), QImage::Format_ARGB32_Premultiplied);
        large.fill(Qt::transparent);
        {
            QPainter p(&large);
            p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
            p.drawGlyphRun(-bounds.topLeft(), *run);
        }
        const QImage fitted = large.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        QPainter p(&image);
        p.drawImage((size - fitted.width()) / 2, (size - fitted.height()) / 2, fitted);
        return image;
    }

    QImage getEmoji(const EmojiCode& code, int size)
    {
        const EmojiRecord& record = findRecord(code);
        if (!isValidRecord(record))
            return {};
        const uint64_t key = uint64_t(uint32_t(record.pos)) | (uint64_t(uint32_t(size)) << 32);
        auto& cache = imageCache();
        if (const auto it = cache.constFind(key); it != cache.cend())
            return *it;
        QImage image = renderEmojiFile(record.baseName, size, record.fullCode);
        cache.insert(key, image);
        return image;
    }

    QImage getEmojiImage(const EmojiCode& code, int size)
    {
        return getEmoji(code, size == 21 ? textEmojiSize() : size);
    }

    QImage getEmojiUncached(const EmojiCode& code, int size)
    {
        const EmojiRecord& record = findRecord(code);
        return isValidRecord(record) ? renderEmojiFile(record.baseName, size, record.fullCode) : QImage();
    }

    int textEmojiSize()
    {
        switch (int(Utils::getScaleCoefficient() * 100))
        {
        case 100: return 22;
        case 125: return 27;
        case 150: return 32;
        case 200: return 44;
        case 250: return 55;
        case 300: return 66;
        default: return 0;
        }
    }

    int pickerEmojiSize()
    {
        switch (int(Utils::getScaleCoefficient() * 100))
        {
        case 125: return 40;
        case 150: return 48;
        case 200: return 64;
        case 250: return 80;
        case 300: return 96;
        default: return 32;
        }
    }

    void clearEmojiCache()
    {
        imageCache().clear();
    }

    qsizetype emojiCacheSize()
    {
        return imageCache().size();
    }
}
