#pragma once
// The multi-state icon button: a themed SVG icon per state (normal, hover, pressed, active,
// disabled), per-state backgrounds in one of three shapes, an optional text, a focus circle
// and a delayed tooltip.

#include "gui/styles/theme_colors.h"
#include "gui/utils/styled_pixmap.h"

#include <QAbstractButton>
#include <QTimer>

#include <optional>

class QVariantAnimation;

namespace Ui
{
    class CustomButton : public QAbstractButton
    {
        Q_OBJECT

    Q_SIGNALS:
        void clickedWithButtons(Qt::MouseButtons mouseButtons);
        void changedHover(bool _hover);
        void changedPress(bool _press);

    public:
        using Color = Styling::ColorContainer;

        explicit CustomButton(QWidget* parent = nullptr, const QString& svgPath = {}, QSize size = {}, const Color& defaultColor = {});
        ~CustomButton() override;

        void setDefaultImage(const QString& svgPath, const Color& color = {}, QSize size = {});
        void setDefaultColor(const Color& color);

        void setHoverImage(const QString& svgPath, const Color& color = {}, QSize size = {});
        void setHoverColor(const Color& color);
        void setActiveImage(const QString& svgPath, const Color& color = {}, QSize size = {});
        void setActiveColor(const Color& color);
        void setDisabledImage(const QString& svgPath, const Color& color = {}, QSize size = {});
        void setDisabledColor(const Color& color);
        void setPressedImage(const QString& svgPath, const Color& color = {}, QSize size = {});
        void setPressedColor(const Color& color);

        void clearIcons();

        void setBackgroundColor(const Color& color);
        void setDisabledBackgroundColor(const Color& color);
        void setHoverBackgroundColor(const Color& color);
        void setPressedBackgroundColor(const Color& color);

        void setTextColor(const Color& color);
        void setHoverTextColor(const Color& color);
        void setPressedTextColor(const Color& color);

        void setFocusColor(const Color& color);

        void setTextAlignment(Qt::Alignment alignment);
        void setTextOffset(int offset);
        void setIconAlignment(Qt::Alignment alignment);
        void setIconOffsets(int x, int y);

        // 0 rectangle, 1 circle, 2 capsule.
        void setBackgroundShape(int shape);
        void setCircleSize(QSize size);

        void setForceHoverImage(bool force);

        void setCustomToolTip(const QString& text, int style = 0);
        QString customToolTip() const { return tooltipText_; }

        bool isActive() const noexcept { return active_; }
        bool isHovered() const noexcept { return hovered_; }
        bool isPressed() const noexcept { return pressed_; }

        QSize sizeHint() const override;

    protected:
        void mousePressEvent(QMouseEvent* event) override;
        void mouseReleaseEvent(QMouseEvent* event) override;
        void keyPressEvent(QKeyEvent* event) override;
        void focusInEvent(QFocusEvent* event) override;
        void focusOutEvent(QFocusEvent* event) override;
        void enterEvent(QEnterEvent* event) override;
        void leaveEvent(QEvent* event) override;
        void paintEvent(QPaintEvent* event) override;
        void resizeEvent(QResizeEvent* event) override;

    private:
        Utils::StyledPixmap render(const QString& path, const Color& color, QSize size) const;
        void applyTextColor(Color color);
        void onTooltipTimer();
        void setActive(bool active);

        QPixmap currentPixmap_;
        Utils::StyledPixmap defaultImage_;
        Utils::StyledPixmap hoverImage_;
        Utils::StyledPixmap activeImage_;
        Utils::StyledPixmap disabledImage_;
        Utils::StyledPixmap pressedImage_;
        Color bgColor_ = Color(QColor(Qt::transparent));
        Color disabledBgColor_ = Color(QColor(Qt::transparent));
        Color hoverBgColor_ = Color(QColor(Qt::transparent));
        Color pressedBgColor_ = Color(QColor(Qt::transparent));
        Color textColor_;
        std::optional<Color> normalTextColor_;
        std::optional<Color> hoverTextColor_;
        std::optional<Color> pressedTextColor_;
        Qt::Alignment textAlign_ = Qt::AlignCenter;
        int textOffset_ = 0;
        QString iconPath_;
        QSize iconSize_;
        QString tooltipText_;
        int iconOffsetX_ = 0;
        int iconOffsetY_ = 0;
        Qt::Alignment iconAlign_ = Qt::AlignCenter;
        QTimer tooltipTimer_;
        int tooltipStyle_ = 0;
        bool tooltipArmed_ = true;
        bool active_ = false;
        bool hovered_ = false;
        bool pressed_ = false;
        bool forceHover_ = false;
        QRect bgRect_;
        QSize circleSize_;
        int bgShape_ = 0;
        Color focusColor_;
        QVariantAnimation* focusAnimation_;
    };
}
