#include "gui/textrendering/paragraph_decorations.h"

#include "gui/styles/theme_colors.h"
#include "gui/utils/utils.h"

#include <QtGui/QFontMetrics>
#include <QtGui/QPainter>
#include <QtGui/QTextOption>

namespace Ui::TextRendering
{
    void drawQuoteBar(QPainter* painter, QPointF topLeft, double height)
    {
        painter->save();
        painter->setPen(Qt::NoPen);
        painter->setBrush(Styling::getColor(Styling::StyleVariable::GHOST_SECONDARY_INVERSE));
        const QRect bar(int(topLeft.x()), int(topLeft.y()), Utils::scaleValue(4), int(height));
        painter->drawRects(&bar, 1);
        painter->restore();
    }

    void drawCodeFrame(QPainter* painter, const QRectF& rect)
    {
        const int b = Utils::scaleValue(1);
        const int r = Utils::scaleValue(4);
        const QColor color = Styling::getColor(Styling::StyleVariable::PRIMARY);
        painter->save();
        QColor fill = color;
        fill.setAlphaF(0.08);
        painter->setPen(Qt::NoPen);
        painter->setBrush(fill);
        painter->drawRoundedRect(rect, r, r, Qt::AbsoluteSize);
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(QBrush(color, Qt::SolidPattern), b, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        painter->drawRoundedRect(rect.adjusted(b, b, -2 * b, -b), r, r, Qt::AbsoluteSize);
        painter->restore();
    }

    void drawListNumber(QPainter* painter, QPoint bottomLeft, double width, const QFont& font, int number, const QColor& color)
    {
        static const QTextOption option(Qt::AlignCenter);
        const int h = QFontMetrics(font).height();
        painter->save();
        painter->setPen(color);
        painter->setFont(font);
        painter->drawText(QRectF(bottomLeft.x(), bottomLeft.y() - h, width + 1.0, h), QString::number(number) + u'.', option);
        painter->restore();
    }

    void drawListBullet(QPainter* painter, QPoint baselinePoint, double width, double size, const QColor& color)
    {
        const double d = Utils::scaleValue(2);
        const double x = baselinePoint.x() + width * 0.5 - d;
        const double y = baselinePoint.y() - (size * 0.9 - d) * 0.5 + 0.5;
        painter->save();
        painter->setPen(Qt::NoPen);
        painter->setBrush(color);
        painter->drawEllipse(QRectF(x, y, 2 * d, 2 * d));
        painter->restore();
    }
}
