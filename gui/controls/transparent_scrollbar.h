#pragma once
// The thin overlay scroll bar laid over lists and scroll areas in place of Qt's own, and the
// views that carry it. The view's hidden QScrollBar stays the model of range and value; the
// overlay reads it and, when dragged, sets it.

#include <QtCore/QPersistentModelIndex>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QTimer>
#include <QtWidgets/QGraphicsEffect>
#include <QtWidgets/QListView>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QTextBrowser>

#include <functional>

class QAbstractSlider;
class QGestureEvent;
class QPropertyAnimation;
class QScrollBar;
class QVariantAnimation;

namespace Ui
{
    enum ScrollBarPolicy
    {
        ScrollBarAutoHide = 0,
        ScrollBarAlwaysVisible = 1,
    };

    // Fades a widget between two opacities; with a hide timer it fades out 2 s after the last fade-in.
    class TransparentAnimation : public QObject
    {
        Q_OBJECT

    Q_SIGNALS:
        void fadeOutStarted();

    public Q_SLOTS:
        void fadeIn();
        void fadeOut();

    public:
        TransparentAnimation(float minOpacity, float maxOpacity, QWidget* host, bool withoutHideTimer = false);
        ~TransparentAnimation() override;

        double getOpacity() const;
        void setOpacity(double opacity);

    private:
        QPointer<QGraphicsOpacityEffect> opacityEffect;
        QPropertyAnimation* fadeAnimation;
        float minOpacity;
        float maxOpacity;
        QWidget* host;
        QTimer* hideTimer = nullptr;
    };

    // The handle of the overlay bar.
    class TransparentScrollButton : public QWidget
    {
        Q_OBJECT

    Q_SIGNALS:
        void fadeOutStarted();
        void moved(QPoint);

    public Q_SLOTS:
        void fadeIn();
        void fadeOut();

    public:
        TransparentScrollButton(QWidget* parent, bool noAutoHide, bool dark);

        virtual void hoverOn();
        virtual void hoverOff();

        bool isHovered() const noexcept { return hovered; }
        QPoint getPressPos() const noexcept { return pressPos; }
        void setRadius(int value) { radius = value; }
        void setVerticalMargin(int value) { verticalMargin = value; }
        void setHorizontalMargin(int value) { horizontalMargin = value; }

        virtual int getThickness() const = 0;
        virtual int getHoverThickness() const = 0;
        virtual int getMinLength() const = 0;

    protected:
        void mousePressEvent(QMouseEvent* event) override;
        void mouseMoveEvent(QMouseEvent* event) override;
        void paintEvent(QPaintEvent* event) override;

        void runThickness(int to);

        QPropertyAnimation* maxSizeAnimation;
        QPropertyAnimation* minSizeAnimation;
        TransparentAnimation* transparentAnimation;
        QPoint pressPos;
        bool hovered = false;
        bool dark;
        int radius = 0;
        int verticalMargin = 0;
        int horizontalMargin = 0;
    };

    class TransparentScrollButtonV : public TransparentScrollButton
    {
        Q_OBJECT

    public:
        TransparentScrollButtonV(QWidget* parent, bool noAutoHide, bool dark);

        int getThickness() const override { return thickness; }
        int getHoverThickness() const override { return hoverThickness; }
        int getMinLength() const override { return minLength; }

    private:
        int thickness;
        int hoverThickness;
        int minLength;
    };

    class TransparentScrollButtonH : public TransparentScrollButton
    {
        Q_OBJECT

    public:
        TransparentScrollButtonH(QWidget* parent, bool noAutoHide, bool dark);

        int getThickness() const override { return thickness; }
        int getHoverThickness() const override { return hoverThickness; }
        int getMinLength() const override { return minLength; }

    private:
        int thickness;
        int hoverThickness;
        int minLength;
    };

    // The track of the overlay bar; a child of its view once attached.
    class TransparentScrollBar : public QWidget
    {
        Q_OBJECT

    public Q_SLOTS:
        virtual void updatePos() = 0;
        virtual void onScrollBtnMoved(QPoint) = 0;
        void fadeIn();
        void fadeOut();

    public:
        TransparentScrollBar(ScrollBarPolicy policy = ScrollBarAutoHide, bool dark = false);
        ~TransparentScrollBar() override;

        virtual double calcButtonHeight() = 0;
        virtual double calcButtonWidth() = 0;
        virtual double calcScrollBarRatio() = 0;
        virtual QPointer<TransparentScrollButton> createButton(QWidget* parent, bool noAutoHide, bool dark) = 0;
        virtual void setSourceScrollBar(QAbstractScrollArea* view) = 0;
        virtual void onResize(QResizeEvent* event) = 0;

        // Stores the view, takes its scroll bar as the source, becomes its child and builds the handle.
        void attach(QWidget* view, QAbstractScrollArea* source);
        void setContentSizeGetter(std::function<QSize()> getter) { contentSize = std::move(getter); }

        QScrollBar* getDefaultScrollBar() const { return scrollBar; }
        TransparentScrollButton* getScrollButton() const { return scrollButton; }
        QWidget* getView() const { return view; }
        ScrollBarPolicy getPolicy() const noexcept { return policy; }
        int getRadius() const noexcept { return radius; }
        int getVerticalMargin() const noexcept { return verticalMargin; }
        int getHorizontalMargin() const noexcept { return horizontalMargin; }
        void setRadius(int value);
        void setVerticalMargin(int value);
        void setHorizontalMargin(int value);

    protected:
        void init();
        bool eventFilter(QObject* obj, QEvent* event) override;
        void mousePressEvent(QMouseEvent* event) override;
        void resizeEvent(QResizeEvent* event) override;
        void paintEvent(QPaintEvent* event) override;

        QSize currentContentSize() const { return contentSize ? contentSize() : QSize(); }

        QPointer<QWidget> view;
        std::function<QSize()> contentSize;
        QScrollBar* scrollBar = nullptr;
        TransparentAnimation* transparentAnimation;
        QPointer<TransparentScrollButton> scrollButton;
        ScrollBarPolicy policy;
        bool dark;
        int radius = 0;
        int verticalMargin = 0;
        int horizontalMargin = 0;
    };

    class TransparentScrollBarV : public TransparentScrollBar
    {
        Q_OBJECT

    public Q_SLOTS:
        void updatePos() override;
        void onScrollBtnMoved(QPoint) override;

    public:
        using TransparentScrollBar::TransparentScrollBar;

        double calcButtonHeight() override;
        double calcButtonWidth() override;
        double calcScrollBarRatio() override;
        QPointer<TransparentScrollButton> createButton(QWidget* parent, bool noAutoHide, bool dark) override;
        void setSourceScrollBar(QAbstractScrollArea* view) override;
        void onResize(QResizeEvent* event) override;
    };

    class TransparentScrollBarH : public TransparentScrollBar
    {
        Q_OBJECT

    public Q_SLOTS:
        void updatePos() override;
        void onScrollBtnMoved(QPoint) override;

    public:
        using TransparentScrollBar::TransparentScrollBar;

        double calcButtonHeight() override;
        double calcButtonWidth() override;
        double calcScrollBarRatio() override;
        QPointer<TransparentScrollButton> createButton(QWidget* parent, bool noAutoHide, bool dark) override;
        void setSourceScrollBar(QAbstractScrollArea* view) override;
        void onResize(QResizeEvent* event) override;
    };

    // How a view owns and feeds its overlay bars.
    class AbstractWidgetWithScrollBar
    {
    public:
        virtual ~AbstractWidgetWithScrollBar() = default;
        virtual QSize getContentSize() const = 0;
        virtual TransparentScrollBar* getScrollBarV() const { return scrollBarV; }
        virtual void setScrollBarV(TransparentScrollBar* bar) { scrollBarV = bar; }
        virtual TransparentScrollBar* getScrollBarH() const { return scrollBarH; }
        virtual void setScrollBarH(TransparentScrollBar* bar) { scrollBarH = bar; }
        virtual void mouseMoveEvent(QMouseEvent* event);
        virtual void wheelEvent(QWheelEvent* event);
        virtual void updateGeometries();

    protected:
        void fadeInBars();
        void updateBarsPos();

        TransparentScrollBar* scrollBarV = nullptr;
        TransparentScrollBar* scrollBarH = nullptr;
    };

    class ListViewGestureHandler : public QObject
    {
        Q_OBJECT

    Q_SIGNALS:
        void tapAndHoldGesture(const QModelIndex& _index);
        void tapGesture(const QModelIndex& _index);
        void rightClick(const QModelIndex& index);

    public:
        explicit ListViewGestureHandler(QObject* parent = nullptr) : QObject(parent) {}

        virtual void gestureEvent(QGestureEvent* event);
        virtual void setView(QAbstractItemView* view);
        virtual void mousePressed(QMouseEvent* event);

    private:
        QPersistentModelIndex startIndex;
        QAbstractItemView* view = nullptr;
        bool tapAndHoldDone = false;
    };

    // The GUI's base list view: hover selection, the pointing hand over clickable rows, animated
    // wheel scrolling, gestures and the contacts on screen.
    class FocusableListView : public QListView
    {
        Q_OBJECT

    Q_SIGNALS:
        void mousePosChanged(const QPoint& _pos, const QModelIndex& _index);
        void wheeled();

    private Q_SLOTS:
        void scrollAnimationValueChanged(const QVariant& value);

    public:
        explicit FocusableListView(QWidget* parent = nullptr);
        ~FocusableListView() override;

        void setSelectByMouseHover(bool enabled);
        bool getSelectByMouseHover() const noexcept { return selectByMouseHover; }
        void setGestureHandler(ListViewGestureHandler* handler);
        ListViewGestureHandler* gestureHandler() const { return gestureHandler_; }
        void updateHover(const QPoint& pos);
        void updateHoverAtCursor();
        const QSet<QString>& getVisibleIds() const { return visibleIds; }

        virtual double wheelScrollFactor() const { return 1.0; }

    protected:
        bool eventFilter(QObject* obj, QEvent* event) override;
        void mouseMoveEvent(QMouseEvent* event) override;
        void wheelEvent(QWheelEvent* event) override;
        void enterEvent(QEnterEvent* event) override;
        void leaveEvent(QEvent* event) override;
        void resizeEvent(QResizeEvent* event) override;
        void hideEvent(QHideEvent* event) override;
        void reset() override;
        void doItemsLayout() override;
        QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index, const QEvent* event = nullptr) const override;

        void updateVisibleIds();
        void applyVisibleIds();
        void clearVisibleIds();

    private:
        bool selectByMouseHover = false;
        QTimer relayoutTimer;
        ListViewGestureHandler* gestureHandler_ = nullptr;
        QVariantAnimation* scrollAnimation;
        QSet<QString> visibleIds;
        QSet<QString> pendingVisibleIds;
        QTimer visibilityTimer;
    };

    class ListViewWithTrScrollBar : public FocusableListView, public AbstractWidgetWithScrollBar
    {
        Q_OBJECT

    public:
        explicit ListViewWithTrScrollBar(QWidget* parent = nullptr);

        QSize getContentSize() const override;
        void setScrollBarV(TransparentScrollBar* bar) override;

    protected:
        void mouseMoveEvent(QMouseEvent* event) override;
        void wheelEvent(QWheelEvent* event) override;
        void updateGeometries() override;
    };

    class ScrollAreaWithTrScrollBar : public QScrollArea, public AbstractWidgetWithScrollBar
    {
        Q_OBJECT

    Q_SIGNALS:
        void resized();

    public:
        explicit ScrollAreaWithTrScrollBar(QWidget* parent = nullptr);

        QSize getContentSize() const override;
        void setScrollBarV(TransparentScrollBar* bar) override;
        void setScrollBarH(TransparentScrollBar* bar) override;
        void setWidget(QWidget* widget);
        void setMaxContentWidth(int width);

    protected:
        bool eventFilter(QObject* obj, QEvent* event) override;
        void mouseMoveEvent(QMouseEvent* event) override;
        void wheelEvent(QWheelEvent* event) override;
        void resizeEvent(QResizeEvent* event) override;

    private:
        void updateMargins();

        int maxContentWidth = -1;
    };

    class TextEditExWithTrScrollBar : public QTextBrowser, public AbstractWidgetWithScrollBar
    {
        Q_OBJECT

    public:
        explicit TextEditExWithTrScrollBar(QWidget* parent = nullptr);

        QSize getContentSize() const override;
        void setScrollBarV(TransparentScrollBar* bar) override;

    protected:
        void mouseMoveEvent(QMouseEvent* event) override;
        void wheelEvent(QWheelEvent* event) override;
    };

    // Keeps a scroll area's bar placed while the mouse moves over its content widget.
    class MouseMoveEventFilterForTrScrollBar : public QObject
    {
        Q_OBJECT

    public:
        explicit MouseMoveEventFilterForTrScrollBar(TransparentScrollBar* bar);

    protected:
        bool eventFilter(QObject* obj, QEvent* event) override;

    private:
        TransparentScrollBar* bar;
    };

    ListViewWithTrScrollBar* CreateFocusableViewAndSetTrScrollBar(QWidget* parent, bool dark = false);
    ScrollAreaWithTrScrollBar* CreateScrollAreaAndSetTrScrollBarV(QWidget* parent, ScrollBarPolicy policy = ScrollBarAutoHide, bool dark = false);
    ScrollAreaWithTrScrollBar* CreateScrollAreaAndSetTrScrollBarH(QWidget* parent, ScrollBarPolicy policy = ScrollBarAutoHide);
    QTextBrowser* CreateTextEditExWithTrScrollBar(QWidget* parent);

    // The smooth wheel step: from the slider's value to base - delta, where base is the running
    // end value when the animation already runs in the same direction.
    void animateScrollBy(QAbstractSlider* slider, QVariantAnimation* animation, int delta);
}
