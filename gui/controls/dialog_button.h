#pragma once
// The rounded flat push button of dialogs and forms. Its look follows a role; the Disabled
// role is a look of the button itself, so a click on it can still explain in a toast why.

#include "gui/styles/theme_colors.h"

#include <QPushButton>

namespace Ui
{
    enum DialogButtonRole
    {
        Secondary = 0,
        Primary = 1,
        Attention = 2,
        Disabled = 3,
        PrimaryOutline = 4,
    };

    class DialogButton : public QPushButton
    {
        Q_OBJECT

    public Q_SLOTS:
        void onThemeChanged();

    public:
        DialogButton(QWidget* parent, const QString& text, int role = Secondary, bool altTextColor = false);
        ~DialogButton() override;

        void setRole(int role);
        int role() const noexcept { return role_; }

        // True restores the initial role, false makes the button Disabled and clears the toast
        // text. Qt's own enabled state is not touched.
        void setEnabled(bool enabled);
        bool isEnabled() const noexcept { return role_ != Disabled; }

        void setDisabledToastText(const QString& text);

        using Color = Styling::ColorContainer;
        void setBackgroundColors(const Color& normal, const Color& hover, const Color& pressed);
        void setBorderColors(const Color& normal, const Color& hover, const Color& pressed);
        void setTextColors(const Color& normal, const Color& hover, const Color& pressed);

        void setBorderRadius(int radius);
        void setBorderWidth(double width);
        void setBorderVisible(bool visible);

        // Fixes the button's width to its text's advance plus its contents margins.
        static void fitWidthToText(QAbstractButton* button);

    protected:
        void mousePressEvent(QMouseEvent* event) override;
        void mouseReleaseEvent(QMouseEvent* event) override;
        void keyPressEvent(QKeyEvent* event) override;
        void focusInEvent(QFocusEvent* event) override;
        void focusOutEvent(QFocusEvent* event) override;
        void enterEvent(QEnterEvent* event) override;
        void leaveEvent(QEvent* event) override;
        void paintEvent(QPaintEvent* event) override;

    private:
        void applyRoleColors();

        QString text_;
        int initialRole_;
        int role_;
        int borderRadius_ = 0;
        double borderWidth_ = 0;
        QString disabledToastText_;
        Color background_ = Color(QColor(Qt::transparent));
        Color backgroundHover_ = Color(QColor(Qt::transparent));
        Color backgroundPressed_ = Color(QColor(Qt::transparent));
        Color border_ = Color(QColor(Qt::transparent));
        Color borderHover_ = Color(QColor(Qt::transparent));
        Color borderPressed_ = Color(QColor(Qt::transparent));
        Color textColor_ = Color(QColor(Qt::transparent));
        Color textHover_ = Color(QColor(Qt::transparent));
        Color textPressed_ = Color(QColor(Qt::transparent));
        bool hovered_ = false;
        bool pressed_ = false;
        bool drawBorder_ = true;
        bool altTextColor_;
    };
}
