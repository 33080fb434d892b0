#include "gui/controls/clickable_widget.h"

#include "gui/controls/tooltip/tooltip.h"
#include "gui/data/fstring.h"

#include <QtCore/QVariantAnimation>
#include <QtGui/QCursor>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QResizeEvent>

namespace
{
    constexpr std::chrono::milliseconds tooltipDelay(400);

    const int clickTypeMetaType = qRegisterMetaType<Ui::ClickType>("Ui::ClickType");
}

namespace Ui
{
    QVariantAnimation* makeFocusAnimation(QWidget* owner)
    {
        auto animation = new QVariantAnimation(owner);
        animation->setStartValue(0.5);
        animation->setEndValue(1.0);
        animation->setDuration(50);
        animation->setEasingCurve(QEasingCurve::InOutSine);
        QObject::connect(animation, &QVariantAnimation::valueChanged, owner, qOverload<>(&QWidget::update));
        return animation;
    }

    void runFocusAnimation(QVariantAnimation* animation, bool forward)
    {
        animation->stop();
        animation->setDirection(forward ? QAbstractAnimation::Forward : QAbstractAnimation::Backward);
        animation->start();
    }

    void drawFocusCircle(QPainter& painter, const QRect& rect, const QColor& color, const QVariantAnimation* animation)
    {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        if (animation->state() == QAbstractAnimation::Running)
        {
            const int diameter = int(animation->currentValue().toDouble() * rect.width());
            QRect circle(0, 0, diameter, diameter);
            circle.moveCenter(rect.center());
            painter.drawEllipse(circle);
        }
        else
        {
            painter.drawEllipse(rect);
        }
    }

    ClickableWidget::ClickableWidget(QWidget* parent)
        : QWidget(parent)
        , focusAnimation_(makeFocusAnimation(this))
    {
        Q_UNUSED(clickTypeMetaType)
        setAttribute(Qt::WA_MouseTracking);
        setAttribute(Qt::WA_Hover);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);

        tooltipTimer_.setSingleShot(true);
        tooltipTimer_.setInterval(tooltipDelay);
        connect(&tooltipTimer_, &QTimer::timeout, this, &ClickableWidget::onTooltipTimer);
    }

    ClickableWidget::~ClickableWidget() = default;

    void ClickableWidget::updateHover(bool hovered)
    {
        if (!testAttribute(Qt::WA_Hover) || hovered == hovered_)
            return;
        hovered_ = hovered;
        update();
        Q_EMIT hoverChanged(hovered_);
    }

    void ClickableWidget::setHovered(bool hovered)
    {
        updateHover(hovered);
    }

    void ClickableWidget::setPressed(bool pressed)
    {
        if (pressed == pressed_)
            return;
        pressed_ = pressed;
        Q_EMIT pressChanged(pressed_);
    }

    void ClickableWidget::setFocusColor(const QColor& color)
    {
        focusColor_ = color;
        if (hasFocus())
            update();
    }

    void ClickableWidget::setHoverColor(const QColor& color)
    {
        hoverColor_ = color;
    }

    void ClickableWidget::setBackgroundColor(const QColor& color)
    {
        bgColor_ = color;
    }

    void ClickableWidget::setNextFocusWidget(QWidget* widget)
    {
        nextFocusWidget_ = widget;
    }

    void ClickableWidget::hideTooltip()
    {
        Tooltip::setForFocusedWidget(false);
        Tooltip::hide();
    }

    void ClickableWidget::setTooltipText(const QString& text)
    {
        tooltipText_ = text;
    }

    QString ClickableWidget::tooltipText() const
    {
        return tooltipText_;
    }

    void ClickableWidget::onTooltipTimer()
    {
        if (!(hovered_ || hasFocus()))
            return;
        if (rect().contains(mapFromGlobal(QCursor::pos())))
            showTooltip();
    }

    bool ClickableWidget::canShowTooltip()
    {
        return tooltipArmed_ && !tooltipText().isEmpty();
    }

    void ClickableWidget::showTooltip()
    {
        if (!canShowTooltip())
            return;
        Tooltip::show(Data::FString(tooltipText()), QRect(mapToGlobal(rect().topLeft()), size()));
    }

    void ClickableWidget::mousePressEvent(QMouseEvent* event)
    {
        event->ignore();
        if (event->button() == Qt::LeftButton)
        {
            event->accept();
            pressed_ = true;
            Q_EMIT pressed();
            Q_EMIT pressChanged(true);
        }
        tooltipArmed_ = false;
        hideTooltip();
        updateHover(rect().contains(event->position().toPoint()));
    }

    void ClickableWidget::mouseReleaseEvent(QMouseEvent* event)
    {
        event->ignore();
        const bool inside = hovered_ || rect().contains(event->position().toPoint());
        if (inside && event->button() == Qt::LeftButton)
        {
            event->accept();
            if (isEnabled())
            {
                Q_EMIT clicked();
                Q_EMIT clickedWithButton(ClickType::ByMouse);
            }
        }
        pressed_ = false;
        Q_EMIT released();
        Q_EMIT pressChanged(false);
    }

    void ClickableWidget::mouseMoveEvent(QMouseEvent* event)
    {
        updateHover(rect().contains(event->position().toPoint()));
        Q_EMIT moved();
    }

    void ClickableWidget::keyPressEvent(QKeyEvent* event)
    {
        event->ignore();
        if (hasFocus() && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter))
        {
            if (isEnabled())
            {
                Q_EMIT clicked();
                Q_EMIT clickedWithButton(ClickType::ByKeyboard);
            }
            event->accept();
        }
    }

    void ClickableWidget::focusInEvent(QFocusEvent* event)
    {
        if (isVisible())
            runFocusAnimation(focusAnimation_, true);
        Tooltip::setForFocusedWidget(true);
        tooltipArmed_ = true;
        tooltipTimer_.start();
        QWidget::focusInEvent(event);
    }

    void ClickableWidget::focusOutEvent(QFocusEvent* event)
    {
        if (isVisible())
            runFocusAnimation(focusAnimation_, false);
        tooltipArmed_ = false;
        tooltipTimer_.stop();
        hideTooltip();
        QWidget::focusOutEvent(event);
    }

    void ClickableWidget::enterEvent(QEnterEvent* event)
    {
        tooltipArmed_ = true;
        if (isEnabled())
            tooltipTimer_.start();
        updateHover(true);
        QWidget::enterEvent(event);
    }

    void ClickableWidget::leaveEvent(QEvent* event)
    {
        tooltipArmed_ = false;
        tooltipTimer_.stop();
        updateHover(false);
        QWidget::leaveEvent(event);
    }

    void ClickableWidget::paintEvent(QPaintEvent*)
    {
        if (bgColor_.isValid())
        {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.fillRect(rect(), bgColor_);
        }

        if (focusColor_.isValid() && (focusAnimation_->state() == QAbstractAnimation::Running || hasFocus()))
        {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            drawFocusCircle(p, rect(), focusColor_, focusAnimation_);
        }

        if (hovered_ && hoverColor_.isValid())
        {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.fillRect(rect(), hoverColor_);
        }
    }

    void ClickableWidget::showEvent(QShowEvent* event)
    {
        QWidget::showEvent(event);
        Q_EMIT shown();
    }

    bool ClickableWidget::focusNextPrevChild(bool next)
    {
        if (next && nextFocusWidget_)
        {
            nextFocusWidget_->setFocus(Qt::TabFocusReason);
            return true;
        }
        return QWidget::focusNextPrevChild(next);
    }
}

namespace Ui
{
    ClickableTextWidget::ClickableTextWidget(QWidget* parent, const QFont& font, const Styling::ThemeColorKey& color, int alignment)
        : ClickableWidget(parent)
        , text_(TextRendering::makeTextUnit(QString()))
        , textColor_(color)
        , alignment_(alignment)
    {
        TextRendering::TextUnit::InitializeParameters params(font, color);
        params.align = alignment;
        params.maxLinesCount = 1;
        text_->init(params);
        setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
        connect(this, &ClickableWidget::hoverChanged, this, &ClickableTextWidget::onHoverChanged);
    }

    ClickableTextWidget::~ClickableTextWidget() = default;

    void ClickableTextWidget::layoutText()
    {
        text_->evaluateDesiredSize();
        text_->elide(width());
        text_->getHeight(width());
    }

    void ClickableTextWidget::setText(const Data::FString& text)
    {
        text_->setText(text);
        text_->setOffsets(textOffset_, height() / 2);
        desiredWidth_ = text_->desiredWidth();
        updateGeometry();
        layoutText();
        update();
    }

    void ClickableTextWidget::setTextOffset(int offset)
    {
        if (offset == textOffset_)
            return;
        textOffset_ = offset;
        setText(Data::FString(text_->getText()));
    }

    void ClickableTextWidget::setFont(const QFont& font)
    {
        TextRendering::TextUnit::InitializeParameters params(font, textColor_);
        params.align = alignment_;
        params.maxLinesCount = 1;
        text_->init(params);
        layoutText();
        update();
    }

    void ClickableTextWidget::setColor(const Styling::ThemeColorKey& color)
    {
        textColor_ = color;
        if (isHovered() && hoverTextColor_.isValid())
            return;
        text_->setColor(color);
        update();
    }

    void ClickableTextWidget::setHoverTextColor(const QColor& color)
    {
        hoverTextColor_ = color;
        if (isHovered() && hoverTextColor_.isValid() && textColor_.isValid())
        {
            text_->setColor(hoverTextColor_);
            update();
        }
    }

    void ClickableTextWidget::onHoverChanged(bool hovered)
    {
        if (!hoverTextColor_.isValid() || !textColor_.isValid())
            return;
        if (hovered)
            text_->setColor(hoverTextColor_);
        else
            text_->setColor(textColor_);
        update();
    }

    QSize ClickableTextWidget::sizeHint() const
    {
        return {textOffset_ + desiredWidth_, height()};
    }

    void ClickableTextWidget::paintEvent(QPaintEvent* event)
    {
        ClickableWidget::paintEvent(event);
        QPainter p(this);
        text_->draw(&p, TextRendering::MIDDLE);
    }

    void ClickableTextWidget::resizeEvent(QResizeEvent* event)
    {
        layoutText();
        update();
        text_->setOffsets(textOffset_, event->size().height() / 2);
        ClickableWidget::resizeEvent(event);
    }
}
