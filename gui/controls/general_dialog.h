#pragma once
// The standard modal dialog frame. It lives inside the window that hosts it, centred over a
// dimmed background covering that window, and stacks a title, an error block, a text, an
// attention box, the caller's content, an extra area and a row of dialog buttons in a panel.

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtWidgets/QDialog>

#include <unordered_set>
#include <utility>

#include "gui/controls/dialog_button.h"
#include "gui/controls/semitransparent_window_animated.h"
#include "gui/styles/theme_colors.h"
#include "gui/types/hub_types.h"

class QLabel;
class QHBoxLayout;

namespace Styling
{
    class StyledWidget;
}

namespace Ui
{

    // The text with break opportunities inside words longer than a line.
    QString wrapAnywhere(const QString& text);

    struct GeneralDialogOptions
    {
        // Close requests of the signal hub that do not reject this dialog; the main window's
        // resize sends (0, 0).
        QList<Utils::CloseWindowInfo> ignoredInfos = {Utils::CloseWindowInfo{0, 0}};
        // Panel width when withFixedWidth is set; 0 or less means 360 px at 100 % scale.
        int fixedWidth = 0;
        bool ignoreEnter = false;
        bool withFixedWidth = true;
        // Reacts to the hub's close requests and to clicks outside the panel.
        bool rejectable = true;
        bool withAnimation = true;
        bool withThreadPlate = false;
    };

    class GeneralDialog : public QDialog
    {
        Q_OBJECT

    Q_SIGNALS:
        void leftButtonClicked();
        void rightButtonClicked();
        void shown(QWidget*);
        void hidden(QWidget*);
        void moved(QWidget*);
        void resized(QWidget*);

    public Q_SLOTS:
        void leftButtonClick();
        void rightButtonClick();
        void setButtonActive(bool _active);
        void setDisableReasonsToastText(const QString& text);
        void rejectDialog(const Utils::CloseWindowInfo& _info);
        void acceptDialog();
        void done(int r) override;

    public:
        using Options = GeneralDialogOptions;

        // Bit 0: accepted; bit 1: the guard given to execute was destroyed while it ran.
        enum ExecResultBits : int
        {
            ExecAccepted = 1,
            ExecGuardDestroyed = 2,
        };
        using ExecResult = int;

        GeneralDialog(QWidget* content, QWidget* parent, const Options& options = {});
        ~GeneralDialog() override;

        // The title; a second call only replaces its text.
        QLabel* addLabel(const QString& text, Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop, int maxLines = -1, int textAlignment = 0);
        QLabel* addLabel(const QString& text, const QFont& font, Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop, int maxLines = -1, int textAlignment = 0);
        // A rich-text paragraph; topMargin is already scaled. To be called once per dialog.
        QLabel* addText(const QString& text, int topMargin);
        QLabel* addText(const QString& text, int topMargin, const QFont& font, const QColor& color);
        QLabel* addPlainText(const QString& text, int topMargin);
        void addError(const QString& text);
        void addAttentionText(const QString& text);

        DialogButton* addAcceptButton(const QString& text, bool enabled = true);
        DialogButton* addCancelButton(const QString& text, bool enabled = true);
        // Flags: 2 the right button starts disabled, 4 the left button does not reject, 8 the
        // right button does not accept. Returns (accept button, cancel button).
        std::pair<DialogButton*, DialogButton*> addButtonsPair(const QString& leftText, const QString& rightText, int flags = 0, QWidget* area = nullptr,
                                                               bool rightAltTextColor = false);

        void setAcceptButtonText(const QString& text);
        DialogButton* takeAcceptButton();
        void setButtonsAreaMargins(const QMargins& margins);
        void setButtonsFocusPolicy(Qt::FocusPolicy policy);
        void setHeaderMargins(int left, int top, int right, int bottom);
        void setTextMargins(int left, int top, int right, int bottom);
        void setHeaderTextColor(const Styling::ThemeColorKey& color);
        void setMainHostBackground(Styling::StyleVariable variable);
        void setTransparentBackground(bool transparent);
        void setBackgroundClicksIgnored(bool ignored);
        void setIgnoredKeys(const std::unordered_set<int>& keys);

        QWidget* getMainHost() const;
        QWidget* getContent() const { return content; }
        int headerHeight() const;
        QLabel* headerLabel() const { return headerLabel_; }
        DialogButton* acceptButton() const { return acceptButton_; }
        // The button that only rejects: the left one of a pair or the one of addCancelButton.
        DialogButton* cancelButton() const { return cancelButton_; }
        SemitransparentWindowAnimated* getBackground() const { return background; }

        ExecResult execute(QObject* guard = nullptr);
        bool showInCenter();
        void showNonModal();

        // The newest modal dialog that is visible (or whose background is), in the window when
        // one is given.
        static GeneralDialog* activeInstance(QWidget* window = nullptr);
        // True while a dialog is inside execute.
        static bool isActive();
        static int maximumHeight();
        static int verticalMargin();
        static int shadowWidth();

        bool eventFilter(QObject* obj, QEvent* event) override;
        QSize sizeHint() const override;

    protected:
        void mousePressEvent(QMouseEvent* event) override;
        void moveEvent(QMoveEvent* event) override;
        void resizeEvent(QResizeEvent* event) override;
        void showEvent(QShowEvent* event) override;
        void hideEvent(QHideEvent* event) override;

    private:
        QHBoxLayout* buttonsLayout();
        int labelMaxWidth() const;
        void applyShadow();
        void hideBackgroundAnimated();

        Styling::StyledWidget* mainHost = nullptr;
        QWidget* shadowHost = nullptr;
        QWidget* content = nullptr;
        QPointer<DialogButton> acceptButton_;
        QPointer<DialogButton> cancelButton_;
        QPointer<SemitransparentWindowAnimated> background;
        QWidget* bottomWidget = nullptr;
        QWidget* textHost = nullptr;
        QWidget* attentionHost = nullptr;
        QWidget* errorHost = nullptr;
        QWidget* headerHost = nullptr;
        QWidget* areaWidget = nullptr;
        QLabel* headerLabel_ = nullptr;
        QLabel* textLabel_ = nullptr;
        QMetaObject::Connection acceptConnection_;
        Styling::ThemeColorKey headerTextColor;
        // The panel's width (or its greatest width) as set at construction; the layout's size
        // constraint later replaces the panel's own maximum.
        int hostWidth = 0;
        bool shadowPending = true;
        std::unordered_set<int> ignoredKeys;
        Options options;
    };
}
