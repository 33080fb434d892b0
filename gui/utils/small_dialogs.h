#pragma once
// Ready-made modal dialogs and the small info widgets that dialogs share.

#include <QtGui/QValidator>
#include <QtWidgets/QWidget>

#include "gui/styles/theme_colors.h"

class QCheckBox;
class QLabel;

namespace Ui
{
    class GeneralDialog;
}

namespace Utils
{
    Ui::GeneralDialog* makeInfoDialog(const QString& buttonText, const QString& text, const QString& title, QWidget* parent = nullptr, bool flag = false);
    bool showInfoDialog(const QString& buttonText, const QString& text, const QString& title, QWidget* parent = nullptr, bool flag = false);
    Ui::GeneralDialog* makeDialogWithButtons(const QString& leftButtonText, const QString& rightButtonText, const QString& text, const QString& title,
                                             QWidget* parent = nullptr, QWidget* fallbackParent = nullptr, bool flag = false);
    bool getConfirmation(const QString& leftButtonText, const QString& rightButtonText, const QString& text, const QString& title,
                         QWidget* parent = nullptr, QWidget* fallbackParent = nullptr, bool flag = false);
    bool getConfirmationWithActionButton(const QString& leftButtonText, const QString& rightButtonText, const QString& text, const QString& title,
                                         QWidget* parent = nullptr, QWidget* fallbackParent = nullptr, bool flag = false);
    bool getStyledConfirmation(const QString& leftButtonText, const QString& rightButtonText, const QString& text, const QString& title,
                               QWidget* parent = nullptr, QWidget* fallbackParent = nullptr, bool flag = false, bool selectableText = false);
    bool getErrorConfirmation(const QString& leftButtonText, const QString& rightButtonText, const QString& title, const QString& errorText, QWidget* parent = nullptr);
    void showOkMessage(const QString& text);
    QString banConfirmationText(bool ban, bool channel);
    bool getEditText(QWidget* parent, const QString& initialText, const QString& acceptText, const QString& title, QString& result, bool enterAccepts = true);
    // The link dialog: accepted links come back trimmed.
    bool getLinkInput(QWidget* parent, const QString& text, QString& link);
    // The date and time of a scheduled message, at most 365 days ahead; seconds since the epoch.
    bool pickScheduleTime(QWidget* parent, qint64& time, qint64 defaultTime);

    void addDropShadow(QWidget* widget);
    void setShadowFrame(QWidget* widget, bool on, double offset = 0);

    // Paints a soft shadow band around its parent widget before the widget paints itself.
    class ShadowWidgetEventFilter : public QObject
    {
        Q_OBJECT

    public:
        ShadowWidgetEventFilter(QWidget* parent, int width, int offset);
        int shadowWidth() const noexcept { return width_; }

    protected:
        bool eventFilter(QObject* watched, QEvent* event) override;

    private:
        void paintShadow(QWidget* widget) const;

        int width_;
        int offset_;
    };

    // A check box row with an explanatory text above it; the row lights up under the mouse.
    class CheckableInfoWidget : public QWidget
    {
        Q_OBJECT

    public:
        explicit CheckableInfoWidget(QWidget* parent = nullptr);

        void setText(const QString& text);
        void setChecked(bool checked);
        bool isChecked() const;
        void setInfoText(const QString& text, const Styling::ThemeColorKey& color = Styling::ThemeColorKey(Styling::StyleVariable::BASE_PRIMARY));
        bool isHovered() const noexcept { return hovered_; }
        QCheckBox* checkBox() const { return checkBox_; }

    protected:
        void enterEvent(QEnterEvent* event) override;
        void mouseMoveEvent(QMouseEvent* event) override;
        void leaveEvent(QEvent* event) override;
        void paintEvent(QPaintEvent* event) override;
        void resizeEvent(QResizeEvent* event) override;

    private:
        void setHovered(bool hovered);
        void relayout(int width);

        QCheckBox* checkBox_;
        QLabel* info_ = nullptr;
        QRect rowRect_;
        bool hovered_ = false;
    };

    // The "for all" choice of deleting messages, with its information text.
    class DeleteMessagesWidget : public QWidget
    {
        Q_OBJECT

    public:
        DeleteMessagesWidget(QWidget* parent, bool checkBoxShown, bool compact);

        void setText(const QString& text);
        void setChecked(bool checked);
        bool isChecked() const;
        void setInfoText(const QString& text);
        QCheckBox* checkBox() const { return checkBox_; }

    protected:
        void resizeEvent(QResizeEvent* event) override;

    private:
        void relayout(int width);

        QCheckBox* checkBox_;
        QLabel* info_ = nullptr;
        bool checkBoxShown_;
        bool compact_;
    };

    // Phone number input: blanks, "-", "(" and ")" are ignored (and "+" unless allowed first).
    class PhoneValidator : public QValidator
    {
        Q_OBJECT

    public:
        PhoneValidator(QObject* parent, bool allowPlus, bool reportFullNumber);
        State validate(QString& input, int& pos) const override;

    private:
        bool allowPlus_;
        bool reportFullNumber_;
    };
}
