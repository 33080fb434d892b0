#include "gui/controls/transparent_scrollbar.h"

#include "gui/controls/tooltip/tooltip.h"
#include "gui/search/custom_abstract_list_model.h"
#include "gui/styles/theme_colors.h"
#include "gui/utils/utils.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QPropertyAnimation>
#include <QtCore/QVariantAnimation>
#include <QtGui/QCursor>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QTextDocument>
#include <QtWidgets/QAbstractSlider>
#include <QtWidgets/QApplication>
#include <QtWidgets/QGesture>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QScrollBar>

#include <algorithm>
#include <cmath>

namespace
{
    using SV = Styling::StyleVariable;

    constexpr int fadeDuration = 250;
    constexpr int hideDelay = 2000;
    constexpr int hoverDuration = 250;
    constexpr int trackThickness = 4;
    constexpr int trackOffset = 4;
    constexpr int scrollAnimationDuration = 250;
    constexpr int relayoutDelay = 100;
    constexpr int visibilityDelay = 500;

    // A wheel step from a mouse: not synthesized by the system, and its larger angle component
    // is a multiple of 120.
    bool isMouseWheelEvent(const QWheelEvent* event)
    {
        if (event->source() == Qt::MouseEventSynthesizedBySystem)
            return false;
        const QPoint angle = event->angleDelta();
        const int larger = std::abs(angle.x()) > std::abs(angle.y()) ? angle.x() : angle.y();
        return larger % 120 == 0;
    }

    // Whole notches become wheelScrollLines x (angle / 8) pixels.
    QPoint getWheelScrollDelta(const QPoint& angle)
    {
        auto convert = [](int v) { return v % 120 == 0 ? QApplication::wheelScrollLines() * (v / 8) : v; };
        return QPoint(convert(angle.x()), convert(angle.y()));
    }

    void setCustomWheelEventRequired(QObject* object)
    {
        object->setProperty("RequireCustomWheelEvent", true);
    }

    // A contact id that a status can belong to: service rows begin with "~".
    bool mayHaveStatus(const QString& id)
    {
        return !id.isEmpty() && !id.startsWith(u'~');
    }

    void paintRounded(QWidget* widget, const QRect& rect, int radius, const QColor& color)
    {
        QPainter p(widget);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(rect, radius, radius);
        p.fillPath(path, color);
    }
}

namespace Ui
{
    // --- fade ---

    TransparentAnimation::TransparentAnimation(float _minOpacity, float _maxOpacity, QWidget* _host, bool withoutHideTimer)
        : QObject(_host)
        , opacityEffect(new QGraphicsOpacityEffect(_host))
        , fadeAnimation(new QPropertyAnimation(opacityEffect, QByteArrayLiteral("opacity"), this))
        , minOpacity(_minOpacity)
        , maxOpacity(_maxOpacity)
        , host(_host)
    {
        opacityEffect->setOpacity(minOpacity);
        host->setGraphicsEffect(opacityEffect);
        if (!withoutHideTimer)
        {
            hideTimer = new QTimer(this);
            hideTimer->setSingleShot(true);
            hideTimer->setInterval(hideDelay);
            connect(hideTimer, &QTimer::timeout, this, &TransparentAnimation::fadeOut);
            hideTimer->start();
        }
    }

    TransparentAnimation::~TransparentAnimation()
    {
        fadeAnimation->stop();
        // The widget owns the effect it shows; it goes with the animation unless already gone.
        if (opacityEffect && host && host->graphicsEffect() == opacityEffect)
            host->setGraphicsEffect(nullptr);
    }

    void TransparentAnimation::fadeIn()
    {
        if (hideTimer)
            hideTimer->start(hideDelay);
        if (!opacityEffect)
            return;
        fadeAnimation->stop();
        fadeAnimation->setDuration(fadeDuration);
        fadeAnimation->setStartValue(opacityEffect->opacity());
        fadeAnimation->setEndValue(maxOpacity);
        fadeAnimation->start();
    }

    void TransparentAnimation::fadeOut()
    {
        if (hideTimer)
            hideTimer->stop();
        Q_EMIT fadeOutStarted();
        if (!opacityEffect)
            return;
        fadeAnimation->stop();
        fadeAnimation->setDuration(fadeDuration);
        fadeAnimation->setStartValue(opacityEffect->opacity());
        fadeAnimation->setEndValue(minOpacity);
        fadeAnimation->start();
    }

    double TransparentAnimation::getOpacity() const
    {
        return opacityEffect ? opacityEffect->opacity() : 0.0;
    }

    void TransparentAnimation::setOpacity(double opacity)
    {
        if (opacityEffect)
            opacityEffect->setOpacity(opacity);
    }

    // --- handle ---

    TransparentScrollButton::TransparentScrollButton(QWidget* parent, bool noAutoHide, bool _dark)
        : QWidget(parent)
        , maxSizeAnimation(new QPropertyAnimation(this))
        , minSizeAnimation(new QPropertyAnimation(this))
        , transparentAnimation(new TransparentAnimation(0.0, 1.0, this, noAutoHide))
        , dark(_dark)
    {
        maxSizeAnimation->setTargetObject(this);
        minSizeAnimation->setTargetObject(this);
        connect(transparentAnimation, &TransparentAnimation::fadeOutStarted, this, &TransparentScrollButton::fadeOutStarted);
    }

    void TransparentScrollButton::fadeIn()
    {
        transparentAnimation->fadeIn();
    }

    void TransparentScrollButton::fadeOut()
    {
        transparentAnimation->fadeOut();
    }

    void TransparentScrollButton::runThickness(int to)
    {
        const bool vertical = maxSizeAnimation->propertyName() == "maximumWidth";
        const int from = vertical ? maximumWidth() : maximumHeight();
        for (auto animation : {maxSizeAnimation, minSizeAnimation})
        {
            animation->stop();
            animation->setDuration(hoverDuration);
            animation->setStartValue(from);
            animation->setEndValue(to);
            animation->start();
        }
        update();
    }

    void TransparentScrollButton::hoverOn()
    {
        hovered = true;
        runThickness(getHoverThickness());
    }

    void TransparentScrollButton::hoverOff()
    {
        hovered = false;
        runThickness(getThickness());
    }

    void TransparentScrollButton::mousePressEvent(QMouseEvent* event)
    {
        pressPos = event->pos();
        QWidget::mousePressEvent(event);
    }

    void TransparentScrollButton::mouseMoveEvent(QMouseEvent* event)
    {
        Q_EMIT moved(event->globalPosition().toPoint());
        QWidget::mouseMoveEvent(event);
    }

    void TransparentScrollButton::paintEvent(QPaintEvent*)
    {
        const QColor color = hovered ? Styling::getScrollbarHandleHoverColor(dark) : Styling::getScrollbarHandleColor(dark);
        const QRect r(horizontalMargin, verticalMargin, std::max(0, width() - horizontalMargin), std::max(0, height() - verticalMargin));
        paintRounded(this, r, radius, color);
    }

    TransparentScrollButtonV::TransparentScrollButtonV(QWidget* parent, bool noAutoHide, bool dark)
        : TransparentScrollButton(parent, noAutoHide, dark)
        , thickness(Utils::scaleValue(4))
        , hoverThickness(Utils::scaleValue(4))
        , minLength(Utils::scaleValue(50))
    {
        maxSizeAnimation->setPropertyName(QByteArrayLiteral("maximumWidth"));
        minSizeAnimation->setPropertyName(QByteArrayLiteral("minimumWidth"));
        setFixedWidth(thickness);
        resize(thickness, minLength);
    }

    TransparentScrollButtonH::TransparentScrollButtonH(QWidget* parent, bool noAutoHide, bool dark)
        : TransparentScrollButton(parent, noAutoHide, dark)
        , thickness(Utils::scaleValue(4))
        , hoverThickness(Utils::scaleValue(4))
        , minLength(Utils::scaleValue(50))
    {
        maxSizeAnimation->setPropertyName(QByteArrayLiteral("maximumHeight"));
        minSizeAnimation->setPropertyName(QByteArrayLiteral("minimumHeight"));
        setFixedHeight(thickness);
        resize(minLength, thickness);
    }

    // --- track ---

    TransparentScrollBar::TransparentScrollBar(ScrollBarPolicy _policy, bool _dark)
        : QWidget(nullptr, Qt::FramelessWindowHint)
        , transparentAnimation(new TransparentAnimation(0.0, 1.0, this, false))
        , policy(_policy)
        , dark(_dark)
    {
        setAttribute(Qt::WA_TranslucentBackground);
    }

    TransparentScrollBar::~TransparentScrollBar()
    {
        if (scrollButton)
            scrollButton->removeEventFilter(this);
        if (view)
            view->removeEventFilter(this);
        removeEventFilter(this);
    }

    void TransparentScrollBar::attach(QWidget* _view, QAbstractScrollArea* source)
    {
        view = _view;
        setSourceScrollBar(source);
        setParent(_view);
        init();
    }

    void TransparentScrollBar::init()
    {
        scrollButton = createButton(view, policy != ScrollBarAutoHide, dark);
        scrollButton->setRadius(radius);
        scrollButton->setVerticalMargin(verticalMargin);
        scrollButton->setHorizontalMargin(horizontalMargin);
        resize(Utils::scaleValue(trackThickness), 0);
        scrollButton->installEventFilter(this);
        view->installEventFilter(this);
        installEventFilter(this);
        connect(scrollBar, &QScrollBar::valueChanged, this, &TransparentScrollBar::updatePos);
        connect(scrollButton, &TransparentScrollButton::moved, this, &TransparentScrollBar::onScrollBtnMoved);
        connect(scrollButton, &TransparentScrollButton::fadeOutStarted, transparentAnimation, &TransparentAnimation::fadeOut);
    }

    void TransparentScrollBar::setRadius(int value)
    {
        radius = value;
        if (scrollButton)
            scrollButton->setRadius(value);
    }

    void TransparentScrollBar::setVerticalMargin(int value)
    {
        verticalMargin = value;
        if (scrollButton)
            scrollButton->setVerticalMargin(value);
    }

    void TransparentScrollBar::setHorizontalMargin(int value)
    {
        horizontalMargin = value;
        if (scrollButton)
            scrollButton->setHorizontalMargin(value);
    }

    void TransparentScrollBar::fadeIn()
    {
        if (!scrollBar || scrollBar->minimum() == scrollBar->maximum())
            return;
        if (!scrollButton || !(calcScrollBarRatio() < 1))
            return;
        show();
        scrollButton->show();
        if (scrollButton->isEnabled())
            scrollButton->fadeIn();
        transparentAnimation->fadeIn();
    }

    void TransparentScrollBar::fadeOut()
    {
        if (scrollButton && calcScrollBarRatio() < 1)
        {
            scrollButton->fadeOut();
            transparentAnimation->fadeOut();
        }
    }

    bool TransparentScrollBar::eventFilter(QObject* obj, QEvent* event)
    {
        switch (event->type())
        {
        case QEvent::MouseMove:
            fadeIn();
            break;
        case QEvent::Enter:
            setAttribute(Qt::WA_MouseTracking);
            updatePos();
            if (obj == view)
                fadeIn();
            else if ((obj == this || obj == scrollButton) && scrollButton)
                scrollButton->hoverOn();
            break;
        case QEvent::Leave:
            if (obj == view && policy != ScrollBarAlwaysVisible)
            {
                if (scrollButton)
                    scrollButton->fadeOut();
            }
            else if ((obj == this || obj == scrollButton) && scrollButton)
            {
                scrollButton->hoverOff();
            }
            break;
        case QEvent::Resize:
            if (obj == view)
                onResize(static_cast<QResizeEvent*>(event));
            break;
        default:
            break;
        }
        return QWidget::eventFilter(obj, event);
    }

    void TransparentScrollBar::mousePressEvent(QMouseEvent* event)
    {
        onScrollBtnMoved(event->globalPosition().toPoint());
        QWidget::mousePressEvent(event);
    }

    void TransparentScrollBar::resizeEvent(QResizeEvent* event)
    {
        QWidget::resizeEvent(event);
        updatePos();
    }

    void TransparentScrollBar::paintEvent(QPaintEvent*)
    {
        const QRect r(horizontalMargin, verticalMargin, std::max(0, width() - 2 * horizontalMargin), std::max(0, height() - 2 * verticalMargin));
        paintRounded(this, r, radius, Styling::getScrollbarBackgroundColor());
    }

    // Vertical.

    double TransparentScrollBarV::calcScrollBarRatio()
    {
        const int content = currentContentSize().height();
        if (content < 0 || !view)
            return -1.0;
        return double(view->height()) / content;
    }

    double TransparentScrollBarV::calcButtonHeight()
    {
        if (!view || !scrollButton)
            return 0;
        return std::max(int(calcScrollBarRatio() * view->height()), scrollButton->getMinLength());
    }

    double TransparentScrollBarV::calcButtonWidth()
    {
        return scrollButton ? scrollButton->getThickness() : 0;
    }

    QPointer<TransparentScrollButton> TransparentScrollBarV::createButton(QWidget* parent, bool noAutoHide, bool dark)
    {
        return new TransparentScrollButtonV(parent, noAutoHide, dark);
    }

    void TransparentScrollBarV::setSourceScrollBar(QAbstractScrollArea* area)
    {
        scrollBar = area->verticalScrollBar();
    }

    void TransparentScrollBarV::onResize(QResizeEvent* event)
    {
        const QSize size = event->size();
        const int offset = Utils::scaleValue(trackOffset);
        move(size.width() - width() - offset, offset);
        resize(width(), size.height() - 2 * offset);
        updatePos();
    }

    void TransparentScrollBarV::updatePos()
    {
        if (!scrollButton || !scrollBar)
            return;
        const int maximum = scrollBar->maximum();
        const double ratio = calcScrollBarRatio();
        if (maximum == 0 || ratio < 0 || ratio >= 1)
        {
            scrollButton->hide();
            hide();
            return;
        }
        scrollButton->show();
        show();
        if (!scrollButton->isVisible())
            fadeIn();

        const int length = int(calcButtonHeight());
        scrollButton->setFixedSize(scrollButton->width(), length);
        const int x = this->x() + (width() - scrollButton->getHoverThickness()) / 2;
        const int y = this->y() + std::max(0, height() - verticalMargin - length) * scrollBar->value() / maximum;
        scrollButton->move(x, y);
    }

    void TransparentScrollBarV::onScrollBtnMoved(QPoint global)
    {
        if (!view || !scrollButton || !scrollBar)
            return;
        const QPoint viewTopLeft = view->parentWidget() ? view->parentWidget()->mapToGlobal(view->pos()) : view->mapToGlobal(QPoint(0, 0));
        const double span = view->height() - scrollButton->height();
        if (span <= 0)
            return;
        const double value = (global.y() - viewTopLeft.y() - scrollButton->getPressPos().y()) / span * scrollBar->maximum();
        scrollBar->setValue(int(value));
    }

    // Horizontal.

    double TransparentScrollBarH::calcScrollBarRatio()
    {
        const int content = currentContentSize().width();
        if (content < 0 || !view)
            return -1.0;
        return double(view->width()) / content;
    }

    double TransparentScrollBarH::calcButtonHeight()
    {
        return scrollButton ? scrollButton->getThickness() : 0;
    }

    double TransparentScrollBarH::calcButtonWidth()
    {
        if (!view || !scrollButton)
            return 0;
        return std::max(int(calcScrollBarRatio() * view->width()), scrollButton->getMinLength());
    }

    QPointer<TransparentScrollButton> TransparentScrollBarH::createButton(QWidget* parent, bool noAutoHide, bool dark)
    {
        return new TransparentScrollButtonH(parent, noAutoHide, dark);
    }

    void TransparentScrollBarH::setSourceScrollBar(QAbstractScrollArea* area)
    {
        scrollBar = area->horizontalScrollBar();
    }

    void TransparentScrollBarH::onResize(QResizeEvent* event)
    {
        const QSize size = event->size();
        const int offset = Utils::scaleValue(trackOffset);
        move(offset, size.height() - height() - offset);
        resize(size.width() - 2 * offset, height());
        updatePos();
    }

    void TransparentScrollBarH::updatePos()
    {
        if (!scrollButton || !scrollBar)
            return;
        const double ratio = calcScrollBarRatio();
        if (ratio < 0 || ratio >= 1)
        {
            scrollButton->hide();
            hide();
            return;
        }
        scrollButton->show();
        show();
        if (!scrollButton->isVisible())
            fadeIn();

        const int length = int(calcButtonWidth());
        scrollButton->setFixedSize(length, scrollButton->height());
        const int maximum = scrollBar->maximum();
        const int x = maximum == 0 ? this->x() : this->x() + std::max(0, width() - horizontalMargin - length) * scrollBar->value() / maximum;
        const int y = this->y() + (height() - scrollButton->getHoverThickness()) / 2;
        scrollButton->move(x, y);
    }

    void TransparentScrollBarH::onScrollBtnMoved(QPoint global)
    {
        if (!view || !scrollButton || !scrollBar)
            return;
        const QPoint viewTopLeft = view->parentWidget() ? view->parentWidget()->mapToGlobal(view->pos()) : view->mapToGlobal(QPoint(0, 0));
        const double span = view->width() - scrollButton->width();
        if (span <= 0)
            return;
        const double value = (global.x() - viewTopLeft.x() - scrollButton->getPressPos().x()) / span * scrollBar->maximum();
        scrollBar->setValue(int(value));
    }

    // --- views ---

    void AbstractWidgetWithScrollBar::fadeInBars()
    {
        if (scrollBarV)
            scrollBarV->fadeIn();
        if (scrollBarH)
            scrollBarH->fadeIn();
    }

    void AbstractWidgetWithScrollBar::updateBarsPos()
    {
        if (scrollBarV)
            scrollBarV->updatePos();
        if (scrollBarH)
            scrollBarH->updatePos();
    }

    void AbstractWidgetWithScrollBar::mouseMoveEvent(QMouseEvent*)
    {
        fadeInBars();
    }

    void AbstractWidgetWithScrollBar::wheelEvent(QWheelEvent*)
    {
        fadeInBars();
    }

    void AbstractWidgetWithScrollBar::updateGeometries()
    {
        updateBarsPos();
    }

    void animateScrollBy(QAbstractSlider* slider, QVariantAnimation* animation, int delta)
    {
        const int value = slider->value();
        int base = value;
        if (animation->state() == QAbstractAnimation::Running)
        {
            const int end = animation->endValue().toInt();
            const bool runningDown = value < end;
            const bool stepDown = delta < 0;
            if (runningDown == stepDown)
                base = end;
        }
        animation->stop();
        animation->setStartValue(value);
        animation->setEndValue(base - delta);
        animation->start();
    }

    void ListViewGestureHandler::setView(QAbstractItemView* _view)
    {
        view = _view;
        tapAndHoldDone = false;
    }

    void ListViewGestureHandler::gestureEvent(QGestureEvent* event)
    {
        if (!view)
            return;
        QGesture* gesture = event->gesture(Qt::TapAndHoldGesture);
        if (!gesture)
            gesture = event->gesture(Qt::TapGesture);
        if (!gesture || !gesture->hasHotSpot())
            return;
        event->accept(gesture->gestureType());
        const QPoint pos = view->viewport()->mapFromGlobal(gesture->hotSpot().toPoint());
        const QModelIndex index = view->indexAt(pos);
        if (gesture->state() == Qt::GestureStarted)
        {
            startIndex = index;
        }
        else if (gesture->state() == Qt::GestureFinished)
        {
            const bool same = QModelIndex(startIndex) == index;
            startIndex = QPersistentModelIndex();
            if (!same)
                return;
            if (gesture->gestureType() == Qt::TapAndHoldGesture)
            {
                tapAndHoldDone = true;
                Q_EMIT tapAndHoldGesture(index);
            }
            else
            {
                Q_EMIT tapGesture(index);
            }
        }
    }

    void ListViewGestureHandler::mousePressed(QMouseEvent* event)
    {
        if (!view)
            return;
        const bool wasHold = std::exchange(tapAndHoldDone, false);
        if (wasHold && event->button() == Qt::RightButton)
        {
            const QModelIndex index = view->indexAt(event->pos());
            if (index.isValid())
                Q_EMIT rightClick(index);
        }
    }

    FocusableListView::FocusableListView(QWidget* parent)
        : QListView(parent)
        , scrollAnimation(new QVariantAnimation(this))
    {
        relayoutTimer.setSingleShot(true);
        relayoutTimer.setInterval(relayoutDelay);
        connect(&relayoutTimer, &QTimer::timeout, this, &FocusableListView::scheduleDelayedItemsLayout);

        scrollAnimation->setDuration(scrollAnimationDuration);
        scrollAnimation->setEasingCurve(QEasingCurve::OutQuad);
        connect(scrollAnimation, &QVariantAnimation::valueChanged, this, &FocusableListView::scrollAnimationValueChanged);

        visibilityTimer.setSingleShot(true);
        visibilityTimer.setInterval(visibilityDelay);
        connect(&visibilityTimer, &QTimer::timeout, this, &FocusableListView::applyVisibleIds);

        connect(this, &QAbstractItemView::pressed, this, qOverload<const QModelIndex&>(&QAbstractItemView::update));
        viewport()->installEventFilter(this);
    }

    FocusableListView::~FocusableListView() = default;

    void FocusableListView::setSelectByMouseHover(bool enabled)
    {
        selectByMouseHover = enabled;
    }

    void FocusableListView::setGestureHandler(ListViewGestureHandler* handler)
    {
        if (gestureHandler_)
            gestureHandler_->deleteLater();
        gestureHandler_ = handler;
        if (gestureHandler_)
        {
            gestureHandler_->setParent(this);
            gestureHandler_->setView(this);
        }
    }

    bool FocusableListView::eventFilter(QObject* obj, QEvent* event)
    {
        if (obj == viewport() && gestureHandler_)
        {
            if (event->type() == QEvent::Gesture)
                gestureHandler_->gestureEvent(static_cast<QGestureEvent*>(event));
            else if (event->type() == QEvent::MouseButtonPress)
                gestureHandler_->mousePressed(static_cast<QMouseEvent*>(event));
        }
        return QListView::eventFilter(obj, event);
    }

    void FocusableListView::updateHover(const QPoint& pos)
    {
        const QModelIndex index = indexAt(pos);
        bool clickable = false;
        if (selectByMouseHover && index.isValid() && selectionModel() && index != selectionModel()->currentIndex())
        {
            const QModelIndex old = selectionModel()->currentIndex();
            {
                const QSignalBlocker blocker(selectionModel());
                selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
            }
            if (old.isValid())
                update(old);
            update(index);
        }
        if (index.isValid())
        {
            auto custom = qobject_cast<const Logic::CustomAbstractListModel*>(model());
            clickable = !custom || custom->isClickable(index);
        }
        const Qt::CursorShape shape = clickable ? Qt::PointingHandCursor : Qt::ArrowCursor;
        if (cursor().shape() != shape)
            setCursor(shape);
        Q_EMIT mousePosChanged(pos, index);
    }

    void FocusableListView::updateHoverAtCursor()
    {
        updateHover(viewport()->mapFromGlobal(QCursor::pos()));
    }

    void FocusableListView::scrollAnimationValueChanged(const QVariant& value)
    {
        verticalScrollBar()->setValue(value.toInt());
        updateHoverAtCursor();
    }

    void FocusableListView::mouseMoveEvent(QMouseEvent* event)
    {
        QListView::mouseMoveEvent(event);
        updateHover(event->pos());
    }

    void FocusableListView::wheelEvent(QWheelEvent* event)
    {
        if (isMouseWheelEvent(event))
        {
            const int y = getWheelScrollDelta(event->angleDelta()).y();
            animateScrollBy(verticalScrollBar(), scrollAnimation, int(wheelScrollFactor() * y));
            event->accept();
        }
        else
        {
            scrollAnimation->stop();
            QListView::wheelEvent(event);
        }
        updateHover(event->position().toPoint());
        updateVisibleIds();
        Q_EMIT wheeled();
    }

    void FocusableListView::enterEvent(QEnterEvent* event)
    {
        QWidget::enterEvent(event);
    }

    void FocusableListView::leaveEvent(QEvent* event)
    {
        if (selectByMouseHover && selectionModel())
        {
            const QModelIndex old = selectionModel()->currentIndex();
            {
                const QSignalBlocker blocker(selectionModel());
                selectionModel()->clear();
            }
            if (old.isValid())
                update(old);
        }
        Tooltip::hide();
        QListView::leaveEvent(event);
    }

    void FocusableListView::resizeEvent(QResizeEvent* event)
    {
        relayoutTimer.start();
        QListView::resizeEvent(event);
    }

    void FocusableListView::hideEvent(QHideEvent* event)
    {
        clearVisibleIds();
        QListView::hideEvent(event);
    }

    void FocusableListView::reset()
    {
        QListView::reset();
        updateVisibleIds();
    }

    void FocusableListView::doItemsLayout()
    {
        QListView::doItemsLayout();
        updateVisibleIds();
    }

    QItemSelectionModel::SelectionFlags FocusableListView::selectionCommand(const QModelIndex& index, const QEvent* event) const
    {
        // Pressing or dragging never changes the selection by itself.
        if (event && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseMove))
            return QItemSelectionModel::NoUpdate;
        return QListView::selectionCommand(index, event);
    }

    void FocusableListView::updateVisibleIds()
    {
        if (!isVisible() || !model())
            return;
        QSet<QString> ids;
        const QRect area = viewport()->rect();
        const QModelIndex last = indexAt(area.bottomRight());
        for (QModelIndex index = indexAt(area.topLeft()); index.isValid(); index = index.sibling(index.row() + 1, index.column()))
        {
            if (last.isValid() && index.row() > last.row())
                break;
            // The contact list's own id lookup is not in this build: the row's display text names it.
            const QString id = index.data(Qt::DisplayRole).toString();
            if (mayHaveStatus(id))
                ids.insert(id);
        }
        pendingVisibleIds = ids;
        visibilityTimer.start();
    }

    void FocusableListView::applyVisibleIds()
    {
        if (!isVisible())
        {
            clearVisibleIds();
            return;
        }
        const bool changed = pendingVisibleIds != visibleIds;
        visibleIds = pendingVisibleIds;
        pendingVisibleIds.clear();
        if (changed)
            qInfo("status subscriptions of visible contacts: not available in this build");
    }

    void FocusableListView::clearVisibleIds()
    {
        if (!visibleIds.isEmpty())
            qInfo("status subscriptions of visible contacts: not available in this build");
        visibleIds.clear();
        pendingVisibleIds.clear();
    }

    ListViewWithTrScrollBar::ListViewWithTrScrollBar(QWidget* parent)
        : FocusableListView(parent)
    {
        setMouseTracking(true);
    }

    QSize ListViewWithTrScrollBar::getContentSize() const
    {
        return contentsSize();
    }

    void ListViewWithTrScrollBar::setScrollBarV(TransparentScrollBar* bar)
    {
        AbstractWidgetWithScrollBar::setScrollBarV(bar);
        if (bar)
            bar->attach(this, this);
    }

    void ListViewWithTrScrollBar::mouseMoveEvent(QMouseEvent* event)
    {
        fadeInBars();
        FocusableListView::mouseMoveEvent(event);
    }

    void ListViewWithTrScrollBar::wheelEvent(QWheelEvent* event)
    {
        fadeInBars();
        FocusableListView::wheelEvent(event);
    }

    void ListViewWithTrScrollBar::updateGeometries()
    {
        updateBarsPos();
        QListView::updateGeometries();
    }

    ScrollAreaWithTrScrollBar::ScrollAreaWithTrScrollBar(QWidget* parent)
        : QScrollArea(parent)
    {
        setMouseTracking(true);
        installEventFilter(this);
        setFocusPolicy(Qt::NoFocus);
    }

    QSize ScrollAreaWithTrScrollBar::getContentSize() const
    {
        return widget() ? widget()->size() : QSize();
    }

    void ScrollAreaWithTrScrollBar::setScrollBarV(TransparentScrollBar* bar)
    {
        AbstractWidgetWithScrollBar::setScrollBarV(bar);
        if (bar)
            bar->attach(this, this);
    }

    void ScrollAreaWithTrScrollBar::setScrollBarH(TransparentScrollBar* bar)
    {
        AbstractWidgetWithScrollBar::setScrollBarH(bar);
        if (bar)
            bar->attach(this, this);
    }

    void ScrollAreaWithTrScrollBar::setWidget(QWidget* w)
    {
        if (w)
        {
            if (auto bar = scrollBarV ? scrollBarV : scrollBarH)
                w->installEventFilter(new MouseMoveEventFilterForTrScrollBar(bar));
            w->setMouseTracking(true);
        }
        QScrollArea::setWidget(w);
    }

    void ScrollAreaWithTrScrollBar::setMaxContentWidth(int width)
    {
        if (maxContentWidth == width)
            return;
        maxContentWidth = width;
        updateMargins();
    }

    void ScrollAreaWithTrScrollBar::updateMargins()
    {
        QMargins margins;
        if (maxContentWidth > 0 && maxContentWidth < width())
        {
            const double x = (width() - maxContentWidth) * 0.5;
            margins = QMargins(int(std::ceil(x)), 0, int(std::floor(x)), 0);
        }
        if (viewportMargins() != margins)
            setViewportMargins(margins);
    }

    bool ScrollAreaWithTrScrollBar::eventFilter(QObject* obj, QEvent* event)
    {
        if (event->type() == QEvent::Resize)
            updateBarsPos();
        return QScrollArea::eventFilter(obj, event);
    }

    void ScrollAreaWithTrScrollBar::mouseMoveEvent(QMouseEvent* event)
    {
        fadeInBars();
        QAbstractScrollArea::mouseMoveEvent(event);
    }

    void ScrollAreaWithTrScrollBar::wheelEvent(QWheelEvent* event)
    {
        fadeInBars();
        QAbstractScrollArea::wheelEvent(event);
    }

    void ScrollAreaWithTrScrollBar::resizeEvent(QResizeEvent* event)
    {
        if (event->oldSize().width() != event->size().width())
            updateMargins();
        QScrollArea::resizeEvent(event);
        Q_EMIT resized();
    }

    TextEditExWithTrScrollBar::TextEditExWithTrScrollBar(QWidget* parent)
        : QTextBrowser(parent)
    {
        setMouseTracking(true);
    }

    QSize TextEditExWithTrScrollBar::getContentSize() const
    {
        const QSizeF size = document()->size();
        return QSize(int(size.width()), int(size.height()));
    }

    void TextEditExWithTrScrollBar::setScrollBarV(TransparentScrollBar* bar)
    {
        AbstractWidgetWithScrollBar::setScrollBarV(bar);
        if (bar)
            bar->attach(this, this);
    }

    void TextEditExWithTrScrollBar::mouseMoveEvent(QMouseEvent* event)
    {
        fadeInBars();
        QTextBrowser::mouseMoveEvent(event);
    }

    void TextEditExWithTrScrollBar::wheelEvent(QWheelEvent* event)
    {
        fadeInBars();
        QTextBrowser::wheelEvent(event);
    }

    MouseMoveEventFilterForTrScrollBar::MouseMoveEventFilterForTrScrollBar(TransparentScrollBar* _bar)
        : QObject(_bar)
        , bar(_bar)
    {
    }

    bool MouseMoveEventFilterForTrScrollBar::eventFilter(QObject* obj, QEvent* event)
    {
        if (event->type() == QEvent::MouseMove)
            bar->updatePos();
        return QObject::eventFilter(obj, event);
    }

    // --- creators ---

    ListViewWithTrScrollBar* CreateFocusableViewAndSetTrScrollBar(QWidget* parent, bool dark)
    {
        auto view = new ListViewWithTrScrollBar(parent);
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->setFocusPolicy(Qt::NoFocus);
        auto bar = new TransparentScrollBarV(ScrollBarAutoHide, dark);
        view->setScrollBarV(bar);
        bar->setContentSizeGetter([view]() { return view->getContentSize(); });
        setCustomWheelEventRequired(view->verticalScrollBar());
        return view;
    }

    ScrollAreaWithTrScrollBar* CreateScrollAreaAndSetTrScrollBarV(QWidget* parent, ScrollBarPolicy policy, bool dark)
    {
        auto area = new ScrollAreaWithTrScrollBar(parent);
        area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto bar = new TransparentScrollBarV(policy, dark);
        area->setScrollBarV(bar);
        bar->setContentSizeGetter([area]() { return area->getContentSize(); });
        setCustomWheelEventRequired(area->verticalScrollBar());
        return area;
    }

    ScrollAreaWithTrScrollBar* CreateScrollAreaAndSetTrScrollBarH(QWidget* parent, ScrollBarPolicy policy)
    {
        auto area = new ScrollAreaWithTrScrollBar(parent);
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto bar = new TransparentScrollBarH(policy, false);
        area->setScrollBarH(bar);
        bar->setContentSizeGetter([area]() { return area->getContentSize(); });
        setCustomWheelEventRequired(area->horizontalScrollBar());
        return area;
    }

    QTextBrowser* CreateTextEditExWithTrScrollBar(QWidget* parent)
    {
        auto edit = new TextEditExWithTrScrollBar(parent);
        edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto bar = new TransparentScrollBarV(ScrollBarAutoHide, false);
        edit->setScrollBarV(bar);
        bar->setContentSizeGetter([edit]() { return edit->getContentSize(); });
        return edit;
    }
}
