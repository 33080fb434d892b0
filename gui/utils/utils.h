#pragma once
// Free helpers of the GUI shared by its areas.

#include <QColor>
#include <QPixmap>

#include <rapidjson/document.h>

namespace Utils
{
    // A colour from a JSON string: "#" is added when missing, then Qt's colour names apply
    // (six hex digits, or eight with the alpha first). Anything else gives an invalid colour.
    QColor colorFromJsonString(const rapidjson::Value& value);

    // The pixmap covered by the colour: an invalid or fully transparent colour gives the pixmap
    // unchanged, an opaque one a plain rectangle, a translucent one the pixmap under the colour.
    QPixmap tintPixmap(const QPixmap& pixmap, const QColor& tint);

    // A nick as shown: unchanged when empty or holding '@', else with '@' put in front.
    QString makeNick(const QString& nick);
}

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QVariant>

class QBoxLayout;
class QGridLayout;
class QHBoxLayout;
class QStyle;
class QVBoxLayout;
class QWidget;

namespace Utils
{
    // The process-wide scale coefficient: lengths are designed for 100 % and multiplied by it.
    // Only 1, 1.25, 1.5, 2, 2.5 and 3 are kept; anything else stores 1.
    double getScaleCoefficient();
    void setScaleCoefficient(double coefficient);
    double getBasicScaleCoefficient();
    void setBasicScaleCoefficient(double coefficient);
    int scaleBitmapRatio();
    bool usesDoubleResolutionBitmaps();

    int scaleValue(int value);
    double scaleValue(double value);
    QSize scaleValue(const QSize& value);
    QSizeF scaleValue(const QSizeF& value);
    QPoint scaleValue(const QPoint& value);
    QRect scaleValue(const QRect& value);
    QRectF scaleValue(const QRectF& value);
    QMargins scaleValue(const QMargins& value);
    int unscaleValue(int value);
    QSize unscaleValue(const QSize& value);
    QPoint unscaleValue(const QPoint& value);
    QRect unscaleValue(const QRect& value);
    int scaleBitmap(int value);
    QSize scaleBitmap(const QSize& value);
    QSizeF scaleBitmap(const QSizeF& value);
    QRect scaleBitmap(const QRect& value);
    int unscaleBitmap(int value);
    QSize unscaleBitmap(const QSize& value);
    QRect unscaleBitmap(const QRect& value);
    int scaleBitmapSize(int value);
    QSize scaleBitmapSize(const QSize& value);
    QSizeF scaleBitmapSize(const QSizeF& value);
    QRect scaleBitmapSize(const QRect& value);
    int getShadowMargin();
    int getTopPanelHeight();

    // The variant of a resource made for the current scale ("_100" and "/100/" markers).
    QString scaledResourcePath(const QString& path);
    QPixmap scaledPixmap(const QString& path);

    // Style sheets written in "dip" with font placeholders, turned into what Qt takes.
    QString scaleStyle(const QString& style, double coefficient);
    QString prepareStyle(const QString& style);
    void applyStyle(QWidget* widget, const QString& style);
    QString loadStyle(const QString& path);
    void setPropertyAndRepolish(QWidget* widget, const char* name, const QVariant& value);
    void setWidgetStyle(QWidget* widget, QStyle* style);
    void setTransparentBackground(QWidget* widget);
    void setBackgroundColor(QWidget* widget, const QColor& color);
    void setDefaultBackground(QWidget* widget);

    QVBoxLayout* emptyVLayout(QWidget* parent = nullptr);
    QHBoxLayout* emptyHLayout(QWidget* parent = nullptr);
    QGridLayout* emptyGridLayout(QWidget* parent = nullptr);
    void clearContentsMargins(QWidget* widget);
}
