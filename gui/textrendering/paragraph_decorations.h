#pragma once
// Painters of the marks of quote, code and list paragraphs, shared with the rich text edit.

#include <QtCore/QPoint>
#include <QtCore/QRectF>
#include <QtGui/QColor>
#include <QtGui/QFont>

class QPainter;

namespace Ui::TextRendering
{
    void drawQuoteBar(QPainter* painter, QPointF topLeft, double height);
    void drawCodeFrame(QPainter* painter, const QRectF& rect);
    void drawListNumber(QPainter* painter, QPoint bottomLeft, double width, const QFont& font, int number, const QColor& color);
    void drawListBullet(QPainter* painter, QPoint baselinePoint, double width, double size, const QColor& color);
}
