#pragma once
// The themed pop-up menu of the GUI: themed action icons, placement inside the screen,
// closing when its window loses activation. FlatMenu is the drop-down anchored to its button.

#include <QMenu>
#include <QProxyStyle>

#include <functional>
#include <optional>

namespace Ui
{
    class MenuStyle : public QProxyStyle
    {
    public:
        explicit MenuStyle(int iconWidth) : iconWidth_(iconWidth) {}
        int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr, const QWidget* widget = nullptr) const override;

    private:
        int iconWidth_;
    };

    class ContextMenu : public QMenu
    {
        Q_OBJECT

    Q_SIGNALS:
        void hidden();

    public:
        explicit ContextMenu(QWidget* parent);
        ContextMenu(QWidget* parent, int iconSize);
        ContextMenu(QWidget* parent, int styleVariant, int iconSize);
        ~ContextMenu() override;

        static void applyStyle(QWidget* menu, bool wide, int fontSize, int itemHeight, int styleVariant, QSize iconSize);
        static void applyStyle(QWidget* menu, bool wide, int fontSize, int itemHeight, QSize iconSize);
        static QString contextMenuStyleSheet(int itemHeight, int paddingLeft, int paddingRight);

        QAction* addActionWithData(const QString& text, const QVariant& data);
        QAction* addActionWithIcon(const QIcon& icon, const QString& text, const QVariant& data);
        QAction* addActionWithIcon(const QString& iconPath, const QString& text, const QVariant& data);
        ContextMenu* addSubMenu(const QString& iconPath, const QString& title);

        static QIcon makeIcon(const QString& path, QSize size);

        QAction* findAction(const QString& command) const;
        bool hasAction(const QString& command) const;
        void removeAction(const QString& command);
        bool modifyAction(const QString& command, const QString& iconPath, const QString& text, const QVariant& data, bool enabled);

        void clear();
        void popup(const QPoint& pos, QAction* at = nullptr);
        void setShowPosition(const QPoint& pos);
        void setInvertRight(bool invert);
        void setCloseOnOutsideRelease(bool close);
        void setWheelCallback(std::function<void(QWheelEvent*)> callback);
        void setMenuMinimumSize(QSize size);

    protected:
        void mouseReleaseEvent(QMouseEvent* event) override;
        void wheelEvent(QWheelEvent* event) override;
        void focusOutEvent(QFocusEvent* event) override;
        void showEvent(QShowEvent* event) override;
        void hideEvent(QHideEvent* event) override;

    private:
        QIcon cachedIcon(const QString& path) const;

        std::function<void(QWheelEvent*)> wheelCallback_;
        bool invertRight_ = false;
        QSize minimumSize_;
        std::optional<QPoint> pos_;
        int styleVariant_;
        bool closeOnOutsideRelease_ = false;
        QSize iconSize_;
    };

    class FlatMenuStyle : public QProxyStyle
    {
    public:
        int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr, const QWidget* widget = nullptr) const override;
    };

    class FlatMenu : public QMenu
    {
        Q_OBJECT

    Q_SIGNALS:
        void quitApp();

    public:
        explicit FlatMenu(QWidget* parent = nullptr, bool strongBorder = false);
        ~FlatMenu() override;

        void setExpandDirection(Qt::Alignment direction) { expandDirection_ = direction; }
        void setNeedAdjustSize(bool elide) { elideTexts_ = elide; }

    protected:
        void showEvent(QShowEvent* event) override;
        void keyPressEvent(QKeyEvent* event) override;

    private:
        Qt::Alignment expandDirection_ = {};
        bool elideTexts_ = false;
    };
}
