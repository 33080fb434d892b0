#include "gui/utils/utils.h"

#include <QPainter>
#include <QString>

namespace Utils
{
    QColor colorFromJsonString(const rapidjson::Value& value)
    {
        if (!value.IsString())
            return QColor();
        auto text = QString::fromUtf8(value.GetString(), static_cast<qsizetype>(value.GetStringLength()));
        if (!text.startsWith(u'#'))
            text.prepend(u'#');
        return QColor::fromString(text);
    }

    QPixmap tintPixmap(const QPixmap& pixmap, const QColor& tint)
    {
        if (!tint.isValid() || tint.alpha() == 0 || pixmap.isNull())
            return pixmap;
        QPixmap result(pixmap.size());
        result.setDevicePixelRatio(pixmap.devicePixelRatio());
        result.fill(Qt::transparent);
        QPainter p(&result);
        if (tint.alpha() != 255)
            p.drawPixmap(0, 0, pixmap);
        p.fillRect(QRect(QPoint(0, 0), pixmap.deviceIndependentSize().toSize()), tint);
        return result;
    }

    QString makeNick(const QString& nick)
    {
        if (nick.isEmpty() || nick.contains(QLatin1Char('@')))
            return nick;
        return QLatin1Char('@') + nick;
    }
}

#include "gui/styles/fonts.h"
#include "gui/styles/theme_colors.h"

#include <QFile>
#include <QGridLayout>
#include <QBoxLayout>
#include <QRegularExpression>
#include <QStyle>
#include <QWidget>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace Utils
{
    namespace
    {
        double scaleCoefficient = 1.0;
        double basicScaleCoefficient = 1.0;

        double allowedCoefficient(double value)
        {
            constexpr std::array<double, 6> allowed{ 1.0, 1.25, 1.5, 2.0, 2.5, 3.0 };
            for (const auto a : allowed)
            {
                if (std::fabs(value - a) < std::numeric_limits<double>::epsilon())
                    return a;
            }
            return 1.0;
        }

        double nonZero(double k)
        {
            return k == 0.0 ? 1.0 : k;
        }

        const QRegularExpression& dipToken()
        {
            static const QRegularExpression re(QStringLiteral("[\\-\\d]\\d*dip"), QRegularExpression::UseUnicodePropertiesOption);
            return re;
        }
    }

    double getScaleCoefficient() { return scaleCoefficient; }
    void setScaleCoefficient(double coefficient) { scaleCoefficient = allowedCoefficient(coefficient); }
    double getBasicScaleCoefficient() { return basicScaleCoefficient; }
    void setBasicScaleCoefficient(double coefficient) { basicScaleCoefficient = allowedCoefficient(coefficient); }
    int scaleBitmapRatio() { return 1; }
    bool usesDoubleResolutionBitmaps() { return false; }

    int scaleValue(int value) { return static_cast<int>(value * scaleCoefficient); }
    double scaleValue(double value) { return value * scaleCoefficient; }
    QSize scaleValue(const QSize& value) { return value * scaleCoefficient; }
    QSizeF scaleValue(const QSizeF& value) { return value * scaleCoefficient; }
    QPoint scaleValue(const QPoint& value) { return QPoint(static_cast<int>(value.x() * scaleCoefficient), static_cast<int>(value.y() * scaleCoefficient)); }
    QRect scaleValue(const QRect& value) { return QRect(value.topLeft(), scaleValue(value.size())); }
    QRectF scaleValue(const QRectF& value) { return QRectF(value.topLeft(), value.size() * scaleCoefficient); }
    QMargins scaleValue(const QMargins& value) { return value * scaleCoefficient; }
    int unscaleValue(int value) { return static_cast<int>(value / nonZero(scaleCoefficient)); }
    QSize unscaleValue(const QSize& value) { return value / nonZero(scaleCoefficient); }
    QPoint unscaleValue(const QPoint& value)
    {
        const auto k = nonZero(scaleCoefficient);
        return QPoint(static_cast<int>(value.x() / k), static_cast<int>(value.y() / k));
    }
    QRect unscaleValue(const QRect& value) { return QRect(value.topLeft(), unscaleValue(value.size())); }
    int scaleBitmap(int value) { return value; }
    QSize scaleBitmap(const QSize& value) { return value * scaleBitmapRatio(); }
    QSizeF scaleBitmap(const QSizeF& value) { return value; }
    QRect scaleBitmap(const QRect& value) { return QRect(value.topLeft(), scaleBitmap(value.size())); }
    int unscaleBitmap(int value) { return value; }
    QSize unscaleBitmap(const QSize& value) { return value / scaleBitmapRatio(); }
    QRect unscaleBitmap(const QRect& value) { return QRect(value.topLeft(), unscaleBitmap(value.size())); }
    int scaleBitmapSize(int value) { return scaleValue(scaleBitmap(value)); }
    QSize scaleBitmapSize(const QSize& value) { return scaleValue(scaleBitmap(value)); }
    QSizeF scaleBitmapSize(const QSizeF& value) { return value * scaleCoefficient; }
    QRect scaleBitmapSize(const QRect& value) { return QRect(value.topLeft(), scaleBitmapSize(value.size())); }
    int getShadowMargin() { return scaleValue(2); }
    int getTopPanelHeight() { return scaleValue(56); }

    QString scaledResourcePath(const QString& path)
    {
        const int n = std::min(200, static_cast<int>(scaleCoefficient * 100));
        auto result = path;
        result.replace(QStringLiteral("_100"), QStringLiteral("_") + QString::number(n));
        result.replace(QStringLiteral("/100/"), QStringLiteral("/") + QString::number(n) + QStringLiteral("/"));
        return result;
    }

    QPixmap scaledPixmap(const QString& path)
    {
        return QPixmap(scaledResourcePath(path));
    }

    QString scaleStyle(const QString& style, double coefficient)
    {
        QString result;
        result.reserve(style.size() + 16);
        const auto k2 = std::min(coefficient, 2.0);
        for (const auto& piece : style.split(u';', Qt::KeepEmptyParts))
        {
            if (const auto match = dipToken().match(piece); match.hasMatch())
            {
                const auto token = match.captured();
                const int number = token.chopped(3).toInt();
                result += piece.left(match.capturedStart());
                result += QString::number(static_cast<int>(number * coefficient));
                result += u"px";
            }
            else if (const auto at = piece.indexOf(u"_100"); at >= 0)
            {
                result += piece.left(at);
                result += u'_';
                result += QString::number(static_cast<int>(k2 * 100));
                result += piece.mid(at + 4);
            }
            else if (const auto folder = piece.indexOf(u"/100/"); folder >= 0)
            {
                result += piece.left(folder);
                result += u'/';
                result += QString::number(static_cast<int>(k2) * 100);
                result += u'/';
                result += piece.mid(folder + 5);
            }
            else
            {
                result += piece;
            }
            result += u';';
        }
        if (!result.isEmpty())
            result.chop(1);
        return result;
    }

    QString prepareStyle(const QString& style)
    {
        return Fonts::replaceFontPlaceholders(scaleStyle(style, scaleCoefficient));
    }

    void applyStyle(QWidget* widget, const QString& style)
    {
        if (!widget)
            return;
        const auto prepared = prepareStyle(style);
        if (prepared != widget->styleSheet())
            widget->setStyleSheet(prepared);
    }

    QString loadStyle(const QString& path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const auto text = QString::fromUtf8(file.readAll());
        if (text.isEmpty())
            return {};
        return scaleStyle(Fonts::replaceFontPlaceholders(text), scaleCoefficient);
    }

    void setPropertyAndRepolish(QWidget* widget, const char* name, const QVariant& value)
    {
        if (!widget)
            return;
        widget->setProperty(name, value);
        widget->style()->unpolish(widget);
        widget->style()->polish(widget);
        widget->update();
    }

    void setWidgetStyle(QWidget* widget, QStyle* style)
    {
        if (!widget)
            return;
        style->setParent(widget);
        widget->setStyle(style);
    }

    void setTransparentBackground(QWidget* widget)
    {
        if (widget)
            widget->setStyleSheet(QStringLiteral("background: transparent;"));
    }

    void setBackgroundColor(QWidget* widget, const QColor& color)
    {
        if (!widget)
            return;
        auto palette = widget->palette();
        palette.setBrush(QPalette::All, QPalette::Window, QBrush(color));
        widget->setPalette(palette);
        widget->update();
    }

    void setDefaultBackground(QWidget* widget)
    {
        if (!widget)
            return;
        widget->setAutoFillBackground(true);
        auto palette = widget->palette();
        palette.setColor(QPalette::All, QPalette::Window, Styling::getColor(Styling::StyleVariable::BASE_GLOBALWHITE));
        widget->setPalette(palette);
        widget->update();
    }

    namespace
    {
        template <typename Layout>
        Layout* emptyLayout(QWidget* parent)
        {
            auto layout = new Layout(parent);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(0);
            return layout;
        }
    }

    QVBoxLayout* emptyVLayout(QWidget* parent) { return emptyLayout<QVBoxLayout>(parent); }
    QHBoxLayout* emptyHLayout(QWidget* parent) { return emptyLayout<QHBoxLayout>(parent); }
    QGridLayout* emptyGridLayout(QWidget* parent) { return emptyLayout<QGridLayout>(parent); }

    void clearContentsMargins(QWidget* widget)
    {
        if (widget)
            widget->setContentsMargins(0, 0, 0, 0);
    }
}
