#pragma once

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QTimer>
#include <QtCore/QVariantAnimation>
#include <QtGui/QColor>
#include <QtWidgets/QWidget>

#include <memory>
#include <optional>

namespace Ui
{
    namespace TextRendering
    {
        class TextUnit;
    }

    // A short-lived rounded plate near the bottom of a window: fades and slides in, stays for its
    // display period (held while hovered), fades out and deletes itself.
    class ToastBase : public QWidget
    {
        Q_OBJECT

    Q_SIGNALS:
        void appeared();

    public Q_SLOTS:
        void startHide();

    public:
        explicit ToastBase(QWidget* parent);
        ~ToastBase() override;

        virtual bool isStackable() const { return stackable_; }
        virtual bool isSameToast(const ToastBase* other) const;
        virtual QString toastKey() const { return {}; }

        void showAt(const QPoint& anchor, bool noFade);
        bool prolongIfShown();
        void restartTimers();

        void setBackgroundColor(const QColor& color);
        void setDuration(int ms);
        void setCenterOnChatArea(bool on) { centerOnChatArea_ = on; }
        void setSlideEnabled(bool on) { slideEnabled_ = on; }
        void setMultiScreen(bool on) { multiScreen_ = on; }
        bool isMultiScreen() const { return multiScreen_; }
        void setStackable(bool on) { stackable_ = on; }
        void setSlideDirection(int direction) { slideDirection_ = direction; }

        // Painting opacity: the fade animation's current value.
        double opacity() const;

    protected:
        virtual void drawContent(QPainter& painter) = 0;
        virtual void updateSize() {}

        bool eventFilter(QObject* object, QEvent* event) override;
        void enterEvent(QEnterEvent* event) override;
        void leaveEvent(QEvent* event) override;
        void paintEvent(QPaintEvent* event) override;

    private:
        QTimer displayTimer_;
        QTimer fadeTimer_;
        QVariantAnimation* opacityAnimation_;
        QVariantAnimation* slideAnimation_;
        QColor background_;
        int slideDirection_ = 1;
        bool centerOnChatArea_ = false;
        bool slideEnabled_ = true;
        bool multiScreen_ = false;
        bool stackable_ = false;
    };

    // The plain toast: a few lines of centred text.
    class Toast : public ToastBase
    {
        Q_OBJECT
        Q_PROPERTY(QString text READ getText NOTIFY textChanged)

    Q_SIGNALS:
        void textChanged();

    public:
        Toast(const QString& text, QWidget* parent, int maxLines);
        ~Toast() override;

        void setText(const QString& text, int maxLines);
        QString getText() const;

    protected:
        void drawContent(QPainter& painter) override;
        void updateSize() override;

    private:
        void makeUnit(const QString& text, int maxLines);

        std::unique_ptr<TextRendering::TextUnit> unit_;
    };

    // The horizontal offset that centres a toast on the messenger's chat area rather than the window.
    int chatAreaOffset();
}

namespace Utils
{
    // The bottom offset callers of showToastOverMainWindow pass by default.
    int defaultToastVerOffset();
    // The height of the open chat's input panel; 0 without one.
    int currentInputPanelHeight();
    QPoint chatAreaToastOffset();

    // Centred over the main window, its bottom edge bottomOffset above the window's bottom.
    void showToastOverMainWindow(const QString& text, int bottomOffset, int maxLines, const QString& nameSuffix = {});
    // Above the chat's input panel, centred on the chat area.
    void showToastOverPage(const QString& text, int maxLines, const QString& nameSuffix = {});
    void showToastOverPage(Ui::ToastBase* toast);
    // "Copied to clipboard" above the chat's input panel, for durationMs (1000 by default).
    void showCopiedToast(std::optional<int> durationMs = std::nullopt);
    // One top-level toast in the middle of every screen, taking no focus.
    void showMultiScreenToast(const QString& text, int maxLines);
    // At the main window's bottom above the input panel, without the chat-area offset.
    void showToastAtMainWindowBottom(Ui::ToastBase* toast);
    void showArchiveFormationToast();
}
