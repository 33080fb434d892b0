#include "gui/controls/dialog_button.h"

#include "gui/controls/toast.h"
#include "gui/styles/fonts.h"
#include "gui/styles/themes_container.h"
#include "gui/utils/utils.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QProxyStyle>

namespace
{
    using Styling::StyleVariable;
    using Color = Ui::DialogButton::Color;

    Color key(StyleVariable var)
    {
        return Color(Styling::ThemeColorKey(var));
    }

    // Push buttons measured by the style get room for their rounded ends.
    class ProxyStyle : public QProxyStyle
    {
    public:
        QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size, const QWidget* widget) const override
        {
            auto result = QProxyStyle::sizeFromContents(type, option, size, widget);
            if (type == QStyle::CT_PushButton)
                result.rwidth() += Utils::scaleValue(40);
            return result;
        }
    };
}

namespace Ui
{
    DialogButton::DialogButton(QWidget* parent, const QString& text, int role, bool altTextColor)
        : QPushButton(parent)
        , text_(text)
        , initialRole_(role)
        , role_(role)
        , altTextColor_(altTextColor)
    {
        auto style = new ProxyStyle();
        style->setParent(this);
        setStyle(style);
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_MouseTracking);
        setFlat(true);
        setFixedHeight(Utils::scaleValue(32));
        setRole(initialRole_);
        setFont(Fonts::appFontScaled(14, Fonts::FontWeight::SemiBold));
        setMinimumWidth(std::max(Utils::scaleValue(80), QFontMetrics(font()).horizontalAdvance(text_) + 2 * Utils::scaleValue(10)));
        setText(text_);
        connect(&Styling::getThemesContainer(), &Styling::ThemesContainer::globalThemeChanged, this, &DialogButton::onThemeChanged);
    }

    DialogButton::~DialogButton() = default;

    void DialogButton::applyRoleColors()
    {
        const auto filledText = key(altTextColor_ ? StyleVariable::BACKGROUND_CALL_TOOLTIP : StyleVariable::BASE_GLOBALWHITE);
        const auto setAll = [](Color& a, Color& b, Color& c, const Color& value) { a = b = c = value; };
        switch (role_)
        {
        case Secondary:
            setBorderColors(key(StyleVariable::BASE_SECONDARY), key(StyleVariable::BASE_SECONDARY_HOVER), key(StyleVariable::BASE_SECONDARY_ACTIVE));
            setTextColors(key(StyleVariable::BASE_SECONDARY), key(StyleVariable::BASE_SECONDARY_HOVER), key(StyleVariable::BASE_SECONDARY_ACTIVE));
            break;
        case Primary:
            setBackgroundColors(key(StyleVariable::PRIMARY), key(StyleVariable::PRIMARY_HOVER), key(StyleVariable::PRIMARY_ACTIVE));
            setBorderColors(key(StyleVariable::PRIMARY), key(StyleVariable::PRIMARY_HOVER), key(StyleVariable::PRIMARY_ACTIVE));
            setAll(textColor_, textHover_, textPressed_, filledText);
            break;
        case Attention:
            setAll(background_, backgroundHover_, backgroundPressed_, key(StyleVariable::SECONDARY_ATTENTION));
            setAll(border_, borderHover_, borderPressed_, key(StyleVariable::SECONDARY_ATTENTION));
            setAll(textColor_, textHover_, textPressed_, filledText);
            break;
        case Disabled:
            setAll(background_, backgroundHover_, backgroundPressed_, key(StyleVariable::BASE_SECONDARY));
            setAll(border_, borderHover_, borderPressed_, key(StyleVariable::BASE_SECONDARY));
            setAll(textColor_, textHover_, textPressed_, filledText);
            break;
        case PrimaryOutline:
            setBorderColors(key(StyleVariable::PRIMARY), key(StyleVariable::PRIMARY_HOVER), key(StyleVariable::PRIMARY_ACTIVE));
            setAll(textColor_, textHover_, textPressed_, key(StyleVariable::TEXT_PRIMARY));
            break;
        default:
            break;
        }
    }

    void DialogButton::setRole(int role)
    {
        role_ = role;
        setCursor(role_ == Disabled ? Qt::ArrowCursor : Qt::PointingHandCursor);
        applyRoleColors();
        update();
    }

    void DialogButton::setEnabled(bool enabled)
    {
        if (enabled)
        {
            setRole(initialRole_);
        }
        else
        {
            setRole(Disabled);
            disabledToastText_.clear();
        }
    }

    void DialogButton::setDisabledToastText(const QString& text)
    {
        disabledToastText_ = text;
    }

    void DialogButton::setBackgroundColors(const Color& normal, const Color& hover, const Color& pressed)
    {
        background_ = normal;
        backgroundHover_ = hover;
        backgroundPressed_ = pressed;
    }

    void DialogButton::setBorderColors(const Color& normal, const Color& hover, const Color& pressed)
    {
        border_ = normal;
        borderHover_ = hover;
        borderPressed_ = pressed;
    }

    void DialogButton::setTextColors(const Color& normal, const Color& hover, const Color& pressed)
    {
        textColor_ = normal;
        textHover_ = hover;
        textPressed_ = pressed;
    }

    void DialogButton::setBorderRadius(int radius)
    {
        if (radius == borderRadius_)
            return;
        borderRadius_ = radius;
        update();
    }

    void DialogButton::setBorderWidth(double width)
    {
        if (qFuzzyCompare(width + 1, borderWidth_ + 1))
            return;
        borderWidth_ = width;
        update();
    }

    void DialogButton::setBorderVisible(bool visible)
    {
        if (visible == drawBorder_)
            return;
        drawBorder_ = visible;
        update();
    }

    void DialogButton::onThemeChanged()
    {
        applyRoleColors();
        update();
    }

    void DialogButton::fitWidthToText(QAbstractButton* button)
    {
        const auto margins = button->contentsMargins();
        button->setFixedWidth(button->fontMetrics().horizontalAdvance(button->text()) + margins.left() + margins.right());
    }

    void DialogButton::enterEvent(QEnterEvent* event)
    {
        hovered_ = true;
        update();
        QPushButton::enterEvent(event);
    }

    void DialogButton::leaveEvent(QEvent* event)
    {
        if (hasFocus())
            return;
        hovered_ = false;
        update();
        QPushButton::leaveEvent(event);
    }

    void DialogButton::focusInEvent(QFocusEvent* event)
    {
        hovered_ = true;
        if (role_ == Disabled)
            return;
        update();
        QPushButton::focusInEvent(event);
    }

    void DialogButton::focusOutEvent(QFocusEvent* event)
    {
        hovered_ = false;
        if (role_ == Disabled)
            return;
        update();
        QPushButton::focusOutEvent(event);
    }

    void DialogButton::mousePressEvent(QMouseEvent* event)
    {
        pressed_ = true;
        if (role_ == Disabled)
            return;
        update();
        QAbstractButton::mousePressEvent(event);
    }

    void DialogButton::mouseReleaseEvent(QMouseEvent* event)
    {
        pressed_ = false;
        if (role_ != Disabled)
        {
            update();
            QAbstractButton::mouseReleaseEvent(event);
            return;
        }
        if (!disabledToastText_.isEmpty())
            Utils::showToastOverMainWindow(disabledToastText_, Utils::defaultToastVerOffset(), 1);
    }

    void DialogButton::keyPressEvent(QKeyEvent* event)
    {
        if (role_ == Disabled)
            return;
        switch (event->key())
        {
        case Qt::Key_Space:
        case Qt::Key_Escape:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            pressed_ = true;
            update();
            QPushButton::keyPressEvent(event);
            break;
        default:
            event->accept();
            break;
        }
    }

    void DialogButton::paintEvent(QPaintEvent*)
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);

        qreal w = 0;
        if (drawBorder_)
        {
            w = borderWidth_ > 0 ? borderWidth_ : qreal(Utils::scaleValue(1));
            QPen pen((hovered_ ? borderHover_ : pressed_ ? borderPressed_ : border_).actualColor());
            pen.setWidthF(w);
            p.setPen(pen);
        }
        else
        {
            p.setPen(Qt::NoPen);
        }
        p.setBrush((hovered_ ? backgroundHover_ : pressed_ ? backgroundPressed_ : background_).actualColor());
        const QRectF r = QRectF(rect()).adjusted(w, w, -w, -w);
        const qreal radius = borderRadius_ > 0 ? borderRadius_ : std::min(width(), height()) / 2.0;
        p.drawRoundedRect(r, radius, radius);

        p.setPen((hovered_ ? textHover_ : pressed_ ? textPressed_ : textColor_).actualColor());
        p.setFont(font());
        p.drawText(rect(), Qt::AlignCenter, text());
    }
}
