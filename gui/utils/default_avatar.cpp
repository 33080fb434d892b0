#include "gui/utils/default_avatar.h"

#include "common/utils/chat_id.h"
#include "gui/cache/emoji/emoji_db.h"
#include "gui/cache/emoji/emoji_images.h"
#include "gui/styles/fonts.h"
#include "gui/styles/theme_colors.h"
#include "gui/utils/utils.h"

#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <array>
#include <utility>

namespace
{
    using Styling::StyleVariable;

    // Start and end colours of the gradients, one pair picked per id.
    constexpr std::array<std::pair<StyleVariable, StyleVariable>, 8> gradients = {{
        {StyleVariable::SECONDARY_RAINBOW_ORANGE, StyleVariable::SECONDARY_RAINBOW_WARM},
        {StyleVariable::SECONDARY_RAINBOW_AQUA, StyleVariable::SECONDARY_RAINBOW_COLD},
        {StyleVariable::SECONDARY_RAINBOW_PURPLE, StyleVariable::SECONDARY_RAINBOW_PINK},
        {StyleVariable::SECONDARY_RAINBOW_BLUE, StyleVariable::SECONDARY_RAINBOW_AQUA},
        {StyleVariable::SECONDARY_RAINBOW_GREEN, StyleVariable::SECONDARY_RAINBOW_MINT},
        {StyleVariable::SECONDARY_RAINBOW_YELLOW, StyleVariable::SECONDARY_RAINBOW_ORANGE},
        {StyleVariable::SECONDARY_RAINBOW_EMERALD, StyleVariable::SECONDARY_RAINBOW_GREEN},
        {StyleVariable::SECONDARY_RAINBOW_PINK, StyleVariable::SECONDARY_RAINBOW_PURPLE},
    }};

    // A stable index from the id's characters (qHash is seeded per process).
    size_t colorIndex(const QString& key)
    {
        size_t hash = 0;
        for (const QChar c : key)
            hash = hash * 31 + c.unicode();
        return hash % gradients.size();
    }

    // A faint primary square with a dashed circle: the picture of a contact without a name.
    void drawPlaceholder(QPainter& p, int size)
    {
        const QColor primary = Styling::getColor(StyleVariable::PRIMARY);
        p.fillRect(QRect(0, 0, size, size), Styling::getColor(StyleVariable::PRIMARY, 0.08));
        const int width = std::max(1, int(Utils::getScaleCoefficient()));
        QPen pen(primary, width);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        const QRectF circle(width, width, size - 2 * width, size - 2 * width);
        for (int i = 0; i < 20; ++i)
            p.drawArc(circle, i * 18 * 16, 9 * 16);
    }
}

namespace Utils
{
    QString getDefaultCallAvatarId()
    {
        return QString::fromUtf16(Utils::default_call_avatar_id);
    }

    bool isGuestId(const QString& id)
    {
        return id.contains(u"@guest");
    }

    QPixmap getDefaultAvatar(const QString& id, const QString& name, int size, bool sip)
    {
        Q_UNUSED(sip)
        if (size < 1)
            return {};
        QPixmap result(size, size);
        result.fill(Qt::transparent);
        QPainter p(&result);
        p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);

        const QString trimmed = name.trimmed();
        if (trimmed.isEmpty())
        {
            drawPlaceholder(p, size);
            return result;
        }

        QColor textColor = Styling::getColor(StyleVariable::BASE_GLOBALWHITE_PERMANENT);
        if (id.isEmpty())
        {
            drawPlaceholder(p, size);
            textColor = Styling::getColor(StyleVariable::PRIMARY);
        }
        else
        {
            const QString key = id == getDefaultCallAvatarId() ? trimmed.left(1) : id;
            const auto [start, end] = gradients[colorIndex(key)];
            QLinearGradient gradient(0, 0, size, size);
            gradient.setColorAt(0, Styling::getColor(start));
            gradient.setColorAt(1, Styling::getColor(end));
            p.fillRect(QRect(0, 0, size, size), gradient);
            const QColor overlay = Styling::getColor(StyleVariable::GHOST_OVERLAY);
            if (overlay.isValid() && overlay.alpha() != 0)
            {
                p.setCompositionMode(QPainter::CompositionMode_Overlay);
                p.fillRect(QRect(0, 0, size, size), overlay);
                p.setCompositionMode(QPainter::CompositionMode_SourceOver);
            }
        }

        // A name that begins with an emoji shows that emoji at half the size, a pixel above centre.
        qsizetype position = 0;
        if (const auto emoji = Emoji::readEmojiAt(trimmed.constData(), trimmed.size(), position); !emoji.isEmpty())
        {
            const QImage picture = Emoji::getEmoji(emoji, size / 2);
            if (!picture.isNull())
                p.drawImage((size - picture.width()) / 2, (size - picture.height()) / 2 - 1, picture);
            return result;
        }

        // The initial, as a whole grapheme when it is a surrogate pair.
        const qsizetype length = trimmed.at(0).isHighSurrogate() && trimmed.size() > 1 ? 2 : 1;
        const QString letter = trimmed.left(length).toUpper();
        QFont font = Fonts::appFontScaled(16, Fonts::FontWeight::Bold);
        font.setPixelSize(std::max(1, int(size * (size > Utils::scaleValue(16) ? 0.54 : 0.64))));
        QPainterPath path;
        path.addText(0, 0, font, letter);
        const QRectF ink = path.boundingRect();
        if (!ink.isEmpty())
        {
            path.translate(-ink.topLeft());
            path.translate((size - ink.width()) / 2.0, (size - ink.height()) / 2.0);
            p.setPen(Qt::NoPen);
            p.setBrush(textColor);
            p.drawPath(path);
        }
        return result;
    }

    QPixmap roundImage(const QPixmap& picture, bool isDefault, bool flag)
    {
        Q_UNUSED(isDefault)
        Q_UNUSED(flag)
        if (picture.isNull())
            return {};
        const int side = std::min(picture.width(), picture.height());
        QPixmap result(side, side);
        result.fill(Qt::transparent);
        QPainter p(&result);
        p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::NoBrush);
        QPainterPath clip;
        clip.addEllipse(QRectF(0, 0, side, side));
        p.setClipPath(clip);
        p.drawPixmap(0, 0, picture);
        return result;
    }
}
