#pragma once
// Base of the custom-painted clickable controls: hover, press, click by mouse or Return/Enter,
// optional background, hover and focus-circle fills, and a delayed tooltip.

#include "gui/textrendering/text_unit.h"
#include "gui/styles/theme_colors.h"

#include <QColor>
#include <QTimer>
#include <QWidget>

class QVariantAnimation;

namespace Data
{
    class FString;
}

namespace Ui
{
    enum class ClickType
    {
        ByMouse = 0,
        ByKeyboard = 1,
    };

    class ClickableWidget : public QWidget
    {
        Q_OBJECT

    Q_SIGNALS:
        void clicked();
        void clickedWithButton(Ui::ClickType type);
        void pressed();
        void released();
        void moved();
        void hoverChanged(bool hovered);
        void pressChanged(bool pressed);
        void shown();

    public:
        explicit ClickableWidget(QWidget* parent = nullptr);
        ~ClickableWidget() override;

        bool isHovered() const noexcept { return hovered_; }
        bool isPressed() const noexcept { return pressed_; }
        void setHovered(bool hovered);
        void setPressed(bool pressed);

        void setFocusColor(const QColor& color);
        void setHoverColor(const QColor& color);
        void setBackgroundColor(const QColor& color);

        void setNextFocusWidget(QWidget* widget);

        // Hides the shared tooltip without touching this widget's state.
        void hideTooltip();

    public Q_SLOTS:
        virtual void setTooltipText(const QString& text);
        virtual QString tooltipText() const;

    protected Q_SLOTS:
        virtual void onTooltipTimer();

    protected:
        virtual bool canShowTooltip();
        virtual void showTooltip();

        void mousePressEvent(QMouseEvent* event) override;
        void mouseReleaseEvent(QMouseEvent* event) override;
        void mouseMoveEvent(QMouseEvent* event) override;
        void keyPressEvent(QKeyEvent* event) override;
        void focusInEvent(QFocusEvent* event) override;
        void focusOutEvent(QFocusEvent* event) override;
        void enterEvent(QEnterEvent* event) override;
        void leaveEvent(QEvent* event) override;
        void paintEvent(QPaintEvent* event) override;
        void showEvent(QShowEvent* event) override;
        bool focusNextPrevChild(bool next) override;

        bool isTooltipArmed() const noexcept { return tooltipArmed_; }

    private:
        // Stores the hover state and tells about it, only while the widget keeps the hover attribute.
        void updateHover(bool hovered);

        QColor focusColor_;
        QColor hoverColor_;
        QColor bgColor_;
        QVariantAnimation* focusAnimation_;
        QTimer tooltipTimer_;
        bool tooltipArmed_ = true;
        QString tooltipText_;
        QWidget* nextFocusWidget_ = nullptr;
        bool hovered_ = false;
        bool pressed_ = false;
    };

    // A clickable widget showing one line of text, with an optional hover text colour.
    class ClickableTextWidget : public ClickableWidget
    {
        Q_OBJECT

    public:
        ClickableTextWidget(QWidget* parent, const QFont& font, const Styling::ThemeColorKey& color, int alignment = 0);
        ~ClickableTextWidget() override;

        void setText(const Data::FString& text);
        void setTextOffset(int offset);
        void setFont(const QFont& font);
        void setColor(const Styling::ThemeColorKey& color);
        void setHoverTextColor(const QColor& color);

        QSize sizeHint() const override;

    protected:
        void paintEvent(QPaintEvent* event) override;
        void resizeEvent(QResizeEvent* event) override;

    private:
        void onHoverChanged(bool hovered);
        void layoutText();

        TextRendering::TextUnitPtr text_;
        Styling::ThemeColorKey textColor_;
        QColor hoverTextColor_;
        int desiredWidth_ = 0;
        int textOffset_ = 0;
        int alignment_ = 0;
    };

    // Paints the focus circle shared by the clickable controls: a growing circle while the
    // animation runs, else the ellipse inscribed in the rectangle.
    void drawFocusCircle(QPainter& painter, const QRect& rect, const QColor& color, const QVariantAnimation* animation);

    // Starts the focus circle growing (forward) or shrinking.
    void runFocusAnimation(QVariantAnimation* animation, bool forward);

    // The focus circle's animation, a child of the owner: 0.5 to 1.0 in 50 ms.
    QVariantAnimation* makeFocusAnimation(QWidget* owner);
}

Q_DECLARE_METATYPE(Ui::ClickType)
