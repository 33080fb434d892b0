#include "gui/controls/custom_button.h"

#include "gui/controls/clickable_widget.h"
#include "gui/controls/tooltip/tooltip.h"
#include "gui/data/fstring.h"
#include "gui/utils/utils.h"

#include <QtCore/QVariantAnimation>
#include <QtGui/QCursor>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>

#include <cmath>

namespace
{
    constexpr std::chrono::milliseconds tooltipDelay(400);

    // Places an image of the size inside the area by the alignment.
    QPoint alignedPosition(const QSize& area, const QSize& image, Qt::Alignment align)
    {
        int x = (area.width() - image.width()) / 2;
        if (align & Qt::AlignLeft)
            x = 0;
        else if (align & Qt::AlignRight)
            x = area.width() - image.width();
        int y = (area.height() - image.height()) / 2;
        if (align & Qt::AlignTop)
            y = 0;
        else if (align & Qt::AlignBottom)
            y = area.height() - image.height();
        return {x, y};
    }

    QSize logicalSize(const QPixmap& pixmap)
    {
        return (QSizeF(pixmap.size()) / pixmap.devicePixelRatio()).toSize();
    }
}

namespace Ui
{
    CustomButton::CustomButton(QWidget* parent, const QString& svgPath, QSize size, const Color& defaultColor)
        : QAbstractButton(parent)
        , bgRect_(rect())
        , focusAnimation_(makeFocusAnimation(this))
    {
        if (!svgPath.isEmpty())
            setDefaultImage(svgPath, defaultColor, size);

        if (size.isEmpty())
        {
            const auto pixmap = defaultImage_.actualPixmap();
            if (!pixmap.isNull() && !pixmap.size().isEmpty())
                setMinimumSize(Utils::unscaleBitmap(pixmap.size()));
        }
        else
        {
            setMinimumSize(Utils::scaleValue(size));
        }

        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_MouseTracking);

        tooltipTimer_.setSingleShot(true);
        tooltipTimer_.setInterval(tooltipDelay);
        connect(this, &QAbstractButton::toggled, this, &CustomButton::setActive);
        connect(&tooltipTimer_, &QTimer::timeout, this, &CustomButton::onTooltipTimer);
    }

    CustomButton::~CustomButton() = default;

    Utils::StyledPixmap CustomButton::render(const QString& path, const Color& color, QSize size) const
    {
        return Utils::StyledPixmap::scaled(path, size.isEmpty() ? iconSize_ : size, color);
    }

    void CustomButton::setDefaultImage(const QString& svgPath, const Color& color, QSize size)
    {
        iconPath_ = svgPath;
        if (!size.isEmpty())
            iconSize_ = size;
        defaultImage_ = render(svgPath, color, size);
        update();
    }

    void CustomButton::setDefaultColor(const Color& color)
    {
        defaultImage_ = render(iconPath_, color, iconSize_);
        update();
    }

    void CustomButton::setHoverImage(const QString& svgPath, const Color& color, QSize size)
    {
        hoverImage_ = render(svgPath, color, size);
        update();
    }

    void CustomButton::setHoverColor(const Color& color)
    {
        hoverImage_ = render(iconPath_, color, iconSize_);
        update();
    }

    void CustomButton::setActiveImage(const QString& svgPath, const Color& color, QSize size)
    {
        activeImage_ = render(svgPath, color, size);
        update();
    }

    void CustomButton::setActiveColor(const Color& color)
    {
        activeImage_ = render(iconPath_, color, iconSize_);
        update();
    }

    void CustomButton::setDisabledImage(const QString& svgPath, const Color& color, QSize size)
    {
        disabledImage_ = render(svgPath, color, size);
        update();
    }

    void CustomButton::setDisabledColor(const Color& color)
    {
        disabledImage_ = render(iconPath_, color, iconSize_);
        update();
    }

    void CustomButton::setPressedImage(const QString& svgPath, const Color& color, QSize size)
    {
        pressedImage_ = render(svgPath, color, size);
        update();
    }

    void CustomButton::setPressedColor(const Color& color)
    {
        pressedImage_ = render(iconPath_, color, iconSize_);
        update();
    }

    void CustomButton::clearIcons()
    {
        defaultImage_ = {};
        activeImage_ = {};
        disabledImage_ = {};
        pressedImage_ = {};
        hoverImage_ = {};
        update();
    }

    void CustomButton::setBackgroundColor(const Color& color)
    {
        bgColor_ = color;
        update();
    }

    void CustomButton::setDisabledBackgroundColor(const Color& color)
    {
        disabledBgColor_ = color;
        update();
    }

    void CustomButton::setHoverBackgroundColor(const Color& color)
    {
        hoverBgColor_ = color;
        update();
    }

    void CustomButton::setPressedBackgroundColor(const Color& color)
    {
        pressedBgColor_ = color;
        update();
    }

    void CustomButton::setTextColor(const Color& color)
    {
        normalTextColor_ = color;
        applyTextColor(color);
    }

    void CustomButton::setHoverTextColor(const Color& color)
    {
        hoverTextColor_ = color;
    }

    void CustomButton::setPressedTextColor(const Color& color)
    {
        pressedTextColor_ = color;
    }

    void CustomButton::setFocusColor(const Color& color)
    {
        focusColor_ = color;
        if (hasFocus())
            update();
    }

    void CustomButton::setTextAlignment(Qt::Alignment alignment)
    {
        textAlign_ = alignment;
        update();
    }

    void CustomButton::setTextOffset(int offset)
    {
        textOffset_ = offset;
        update();
    }

    void CustomButton::setIconAlignment(Qt::Alignment alignment)
    {
        iconAlign_ = alignment;
        update();
    }

    void CustomButton::setIconOffsets(int x, int y)
    {
        iconOffsetX_ = x;
        iconOffsetY_ = y;
        update();
    }

    void CustomButton::setBackgroundShape(int shape)
    {
        bgShape_ = shape;
    }

    void CustomButton::setCircleSize(QSize size)
    {
        circleSize_ = size;
        update();
    }

    void CustomButton::setForceHoverImage(bool force)
    {
        forceHover_ = force;
        update();
    }

    void CustomButton::setCustomToolTip(const QString& text, int style)
    {
        tooltipText_ = text;
        tooltipStyle_ = style;
    }

    QSize CustomButton::sizeHint() const
    {
        const QFontMetrics metrics(font());
        return {metrics.horizontalAdvance(text()), metrics.height()};
    }

    void CustomButton::applyTextColor(Color color)
    {
        if (color.actualColor() != textColor_.actualColor())
        {
            textColor_ = color;
            update();
        }
    }

    void CustomButton::setActive(bool active)
    {
        active_ = active;
        if (!activeImage_.isNull())
            update();
    }

    void CustomButton::onTooltipTimer()
    {
        if (!(hovered_ || hasFocus()) || !tooltipArmed_ || tooltipText_.isEmpty())
            return;
        Tooltip::show(Data::FString(tooltipText_), QRect(mapToGlobal(rect().topLeft()), size()), {}, tooltipStyle_);
    }

    void CustomButton::enterEvent(QEnterEvent* event)
    {
        hovered_ = true;
        Q_EMIT changedHover(true);
        tooltipArmed_ = true;
        update();
        if (pressed_ && pressedTextColor_)
            applyTextColor(*pressedTextColor_);
        else if (hoverTextColor_)
            applyTextColor(*hoverTextColor_);
        tooltipTimer_.start();
        QAbstractButton::enterEvent(event);
    }

    void CustomButton::leaveEvent(QEvent* event)
    {
        hovered_ = false;
        Q_EMIT changedHover(false);
        tooltipArmed_ = false;
        tooltipTimer_.stop();
        update();
        if (normalTextColor_)
            applyTextColor(*normalTextColor_);
        QAbstractButton::leaveEvent(event);
    }

    void CustomButton::mousePressEvent(QMouseEvent* event)
    {
        pressed_ = true;
        Q_EMIT changedPress(true);
        tooltipArmed_ = false;
        Tooltip::setForFocusedWidget(false);
        Tooltip::hide();
        update();
        if (pressedTextColor_)
            applyTextColor(*pressedTextColor_);
        QAbstractButton::mousePressEvent(event);
    }

    void CustomButton::mouseReleaseEvent(QMouseEvent* event)
    {
        pressed_ = false;
        Q_EMIT changedPress(false);
        update();
        if (normalTextColor_)
            applyTextColor(*normalTextColor_);
        Q_EMIT clickedWithButtons(event->button());
        QAbstractButton::mouseReleaseEvent(event);
    }

    void CustomButton::keyPressEvent(QKeyEvent* event)
    {
        event->ignore();
        if (hasFocus() && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter))
        {
            Q_EMIT clicked(false);
            event->accept();
        }
    }

    void CustomButton::focusInEvent(QFocusEvent* event)
    {
        if (isVisible())
            runFocusAnimation(focusAnimation_, true);
        Tooltip::setForFocusedWidget(true);
        tooltipArmed_ = true;
        tooltipTimer_.start();
        QAbstractButton::focusInEvent(event);
    }

    void CustomButton::focusOutEvent(QFocusEvent* event)
    {
        if (isVisible())
            runFocusAnimation(focusAnimation_, false);
        Tooltip::setForFocusedWidget(false);
        tooltipArmed_ = false;
        tooltipTimer_.stop();
        Tooltip::hide();
        QAbstractButton::focusOutEvent(event);
    }

    void CustomButton::paintEvent(QPaintEvent*)
    {
        QPainter p(this);
        p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);

        Color& bg = !isEnabled() ? disabledBgColor_ : pressed_ ? pressedBgColor_ : hovered_ ? hoverBgColor_ : bgColor_;
        const QColor background = bg.actualColor();
        p.setBrush(background);
        QPen pen(background);
        pen.setCosmetic(true);
        p.setPen(pen);
        if (bgShape_ == 2)
        {
            const qreal radius = bgRect_.height() / 2.0;
            p.drawRoundedRect(bgRect_, radius, radius);
        }
        else if (bgShape_ == 1)
        {
            if (circleSize_.isEmpty())
            {
                p.drawEllipse(bgRect_);
            }
            else
            {
                QRect circle(QPoint(), circleSize_);
                circle.moveCenter(rect().center());
                p.drawEllipse(circle);
            }
        }
        else
        {
            p.fillRect(bgRect_, background);
        }

        if (focusColor_.isValid() && (focusAnimation_->state() == QAbstractAnimation::Running || hasFocus()))
            drawFocusCircle(p, rect(), focusColor_.actualColor(), focusAnimation_);

        if (textColor_.isValid() && !text().isEmpty())
        {
            p.setPen(textColor_.actualColor());
            p.setFont(font());
            p.drawText(rect().translated(textOffset_, 0), int(textAlign_), text());
        }

        const auto choose = [this]() -> Utils::StyledPixmap& {
            if (forceHover_)
                return hoverImage_;
            if (!isEnabled() && !disabledImage_.isNull())
                return disabledImage_;
            if (pressed_ && !pressedImage_.isNull())
                return pressedImage_;
            if (active_ && !activeImage_.isNull())
                return activeImage_;
            if (hovered_ && !hoverImage_.isNull())
                return hoverImage_;
            return defaultImage_;
        };
        currentPixmap_ = choose().actualPixmap();
        if (!currentPixmap_.isNull())
        {
            const auto pos = alignedPosition(size(), logicalSize(currentPixmap_), iconAlign_) + QPoint(iconOffsetX_, iconOffsetY_);
            p.drawPixmap(pos, currentPixmap_);
        }
    }

    void CustomButton::resizeEvent(QResizeEvent* event)
    {
        if (bgShape_ == 1)
        {
            const int side = int(logicalSize(defaultImage_.actualPixmap()).width() / std::sqrt(2.5));
            const QSize square(side, side);
            bgRect_ = QRect(alignedPosition(size(), square, iconAlign_) + QPoint(iconOffsetX_, iconOffsetY_), square);
        }
        else
        {
            bgRect_ = rect();
        }
        QAbstractButton::resizeEvent(event);
    }
}
