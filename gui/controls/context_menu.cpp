#include "gui/controls/context_menu.h"

#include "gui/styles/fonts.h"
#include "gui/styles/style_sheet_container.h"
#include "gui/styles/style_templates.h"
#include "gui/styles/theme_colors.h"
#include "gui/utils/inter_connector.h"
#include "gui/utils/styled_pixmap.h"
#include "gui/utils/utils.h"

#include <QtCore/QHash>
#include <QtCore/QLoggingCategory>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QScreen>
#include <QtGui/QShortcut>
#include <QtWidgets/QApplication>
#include <QtWidgets/QPushButton>

Q_LOGGING_CATEGORY(lcContextMenu, "contextMenu")

namespace
{
    using Styling::StyleVariable;

    constexpr int defaultIconSize = 20;
    constexpr int itemHeight = 36;
    constexpr int fontSize = 15;

    // Themed icons shared by all menus, dropped when the theme changes.
    struct IconCache
    {
        QHash<QString, QIcon> icons;
        Styling::ThemeChecker checker;
    };

    IconCache& iconCache()
    {
        static IconCache cache;
        if (cache.checker.updateCache())
            cache.icons.clear();
        return cache;
    }

    QString describe(const QObject* o)
    {
        if (!o)
            return QStringLiteral("null");
        return QStringLiteral("%1(%2)").arg(QString::fromLatin1(o->metaObject()->className()), o->objectName());
    }
}

namespace Ui
{
    int MenuStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
    {
        if (metric == QStyle::PM_SmallIconSize)
            return Utils::scaleValue(iconWidth_);
        return QProxyStyle::pixelMetric(metric, option, widget);
    }

    ContextMenu::ContextMenu(QWidget* parent)
        : ContextMenu(parent, 0, defaultIconSize)
    {
    }

    ContextMenu::ContextMenu(QWidget* parent, int iconSize)
        : ContextMenu(parent, 0, iconSize)
    {
    }

    ContextMenu::ContextMenu(QWidget* parent, int styleVariant, int iconSize)
        : QMenu(parent)
        , styleVariant_(styleVariant)
        , iconSize_(iconSize, iconSize)
    {
        applyStyle(this, true, fontSize, itemHeight, styleVariant_, iconSize_);
        qCInfo(lcContextMenu) << describe(this) << "parent:" << describe(parent);
    }

    ContextMenu::~ContextMenu() = default;

    void ContextMenu::applyStyle(QWidget* menu, bool wide, int fontSize, int itemHeight, int styleVariant, QSize iconSize)
    {
        menu->setWindowFlags(menu->windowFlags() | Qt::NoDropShadowWindowHint | Qt::WindowStaysOnTopHint);
        auto style = new MenuStyle(iconSize.width());
        style->setParent(menu);
        menu->setStyle(style);
        const int height = Utils::scaleValue(itemHeight);
        const int left = Utils::scaleValue(wide ? 36 : 20);
        const int right = Utils::scaleValue(wide ? 48 : 32);
        const int icon = Utils::scaleValue(wide ? 40 : 32);
        Styling::setStyleSheet(menu, styleVariant == 1 ? Styling::getCallContextMenuStyle(height, left, right, icon)
                                                       : Styling::getContextMenuStyle(height, left, right, icon));
        menu->setFont(Fonts::appFontScaled(fontSize));
        auto copy = new QShortcut(QKeySequence::Copy, menu);
        copy->setContext(Qt::WindowShortcut);
        QObject::connect(copy, &QShortcut::activated, menu, [] {
            if (auto window = Utils::InterConnector::instance().getMainWindow())
                QMetaObject::invokeMethod(window, "copy");
        });
    }

    void ContextMenu::applyStyle(QWidget* menu, bool wide, int fontSize, int itemHeight, QSize iconSize)
    {
        applyStyle(menu, wide, fontSize, itemHeight, 0, iconSize);
    }

    QString ContextMenu::contextMenuStyleSheet(int itemHeight, int paddingLeft, int paddingRight)
    {
        return Styling::getContextMenuStyle(itemHeight, paddingLeft, paddingRight, paddingLeft)->generate();
    }

    QAction* ContextMenu::addActionWithData(const QString& text, const QVariant& data)
    {
        auto action = addAction(text);
        action->setData(data);
        return action;
    }

    QAction* ContextMenu::addActionWithIcon(const QIcon& icon, const QString& text, const QVariant& data)
    {
        auto action = addAction(icon, text);
        action->setData(data);
        return action;
    }

    QAction* ContextMenu::addActionWithIcon(const QString& iconPath, const QString& text, const QVariant& data)
    {
        return addActionWithIcon(cachedIcon(iconPath), text, data);
    }

    ContextMenu* ContextMenu::addSubMenu(const QString& iconPath, const QString& title)
    {
        auto menu = new ContextMenu(this, 0, defaultIconSize);
        menu->setIcon(makeIcon(iconPath, QSize(defaultIconSize, defaultIconSize)));
        menu->setTitle(title);
        addMenu(menu);
        return menu;
    }

    QIcon ContextMenu::makeIcon(const QString& path, QSize size)
    {
        QIcon icon;
        icon.addPixmap(Utils::renderSvgScaled(path, size, Styling::getColor(StyleVariable::BASE_SECONDARY)));
        icon.addPixmap(Utils::renderSvgScaled(path, size, Styling::getColor(StyleVariable::BASE_TERTIARY)), QIcon::Disabled, QIcon::Off);
        return icon;
    }

    QIcon ContextMenu::cachedIcon(const QString& path) const
    {
        auto& cache = iconCache();
        auto it = cache.icons.find(path);
        if (it == cache.icons.end() || it->isNull())
            it = cache.icons.insert(path, makeIcon(path, iconSize_));
        return *it;
    }

    QAction* ContextMenu::findAction(const QString& command) const
    {
        for (auto action : actions())
        {
            const auto map = action->data().toMap();
            const auto it = map.constFind(QStringLiteral("command"));
            if (it != map.constEnd() && it->toString() == command)
                return action;
        }
        return nullptr;
    }

    bool ContextMenu::hasAction(const QString& command) const
    {
        return findAction(command) != nullptr;
    }

    void ContextMenu::removeAction(const QString& command)
    {
        if (auto action = findAction(command))
            QWidget::removeAction(action);
    }

    bool ContextMenu::modifyAction(const QString& command, const QString& iconPath, const QString& text, const QVariant& data, bool enabled)
    {
        auto action = findAction(command);
        if (!action)
            return false;
        action->setIcon(cachedIcon(iconPath));
        action->setText(text);
        action->setData(data);
        action->setEnabled(enabled);
        return true;
    }

    void ContextMenu::clear()
    {
        qCInfo(lcContextMenu) << "clear" << describe(this);
        QMenu::clear();
    }

    void ContextMenu::popup(const QPoint& pos, QAction* at)
    {
        qCInfo(lcContextMenu) << "show:" << describe(this) << "at pos:" << pos << "actions requested:" << actions().size();
        pos_ = pos;
        QMenu::popup(pos, at);
    }

    void ContextMenu::setShowPosition(const QPoint& pos)
    {
        pos_ = pos;
    }

    void ContextMenu::setInvertRight(bool invert)
    {
        invertRight_ = invert;
    }

    void ContextMenu::setCloseOnOutsideRelease(bool close)
    {
        closeOnOutsideRelease_ = close;
    }

    void ContextMenu::setWheelCallback(std::function<void(QWheelEvent*)> callback)
    {
        wheelCallback_ = std::move(callback);
    }

    void ContextMenu::setMenuMinimumSize(QSize size)
    {
        if (size == minimumSize_)
            return;
        minimumSize_ = size;
        setMinimumWidth(size.width() - Utils::scaleValue(8));
    }

    void ContextMenu::showEvent(QShowEvent* event)
    {
        QMenu::showEvent(event);
        const QPoint requested = pos_.value_or(pos());
        auto screen = QGuiApplication::screenAt(requested);
        if (!screen)
            return;
        const QSize hint = sizeHint();
        const int w = hint.width();
        const int h = hint.height();
        const QRect s = screen->geometry();
        int x = requested.x();
        int y = requested.y();
        const int y0 = y;
        if (!invertRight_ && x + w - s.right() > 0)
            x = s.right() - w;
        const bool above = s.bottom() < y + h;
        if (above)
            y -= h;
        int d = (minimumSize_.isValid() ? minimumSize_.height() : 0) + s.top() - y0;
        if (above)
            d += h;
        if (d > 0)
            y += d;
        if (invertRight_)
            x -= w;
        if (QPoint(x, y) != geometry().topLeft())
            move(x, y);
        qCInfo(lcContextMenu) << "menu geometry changed:" << describe(this) << "position:" << pos() << "size:" << size();
    }

    void ContextMenu::mouseReleaseEvent(QMouseEvent* event)
    {
        qCInfo(lcContextMenu) << "release" << describe(this);
        const QPoint point = event->position().toPoint();
        if (rect().contains(point) || !closeOnOutsideRelease_)
        {
            QMenu::mouseReleaseEvent(event);
            return;
        }
        qCInfo(lcContextMenu) << "the user clicked on the mouse button outside the menu rectangle" << describe(this) << "rect:" << rect()
                              << "position:" << point;
        close();
    }

    void ContextMenu::focusOutEvent(QFocusEvent* event)
    {
        qCInfo(lcContextMenu) << "focus out" << describe(this);
        auto parent = parentWidget();
        if (parent && !parent->isActiveWindow())
        {
            qCInfo(lcContextMenu) << "parent widget activated:" << describe(this) << "parent:" << describe(parent);
            close();
            return;
        }
        QWidget::focusOutEvent(event);
    }

    void ContextMenu::hideEvent(QHideEvent* event)
    {
        qCInfo(lcContextMenu) << "hide" << describe(this);
        QMenu::hideEvent(event);
        Q_EMIT hidden();
    }

    void ContextMenu::wheelEvent(QWheelEvent* event)
    {
        qCInfo(lcContextMenu) << "wheel" << describe(this) << "angle:" << event->angleDelta();
        if (wheelCallback_)
            wheelCallback_(event);
        QMenu::wheelEvent(event);
    }

    int FlatMenuStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
    {
        if (metric == QStyle::PM_SmallIconSize)
            return Utils::scaleValue(24);
        return QProxyStyle::pixelMetric(metric, option, widget);
    }

    FlatMenu::FlatMenu(QWidget* parent, bool strongBorder)
        : QMenu(parent)
    {
        setWindowFlags(windowFlags() | Qt::NoDropShadowWindowHint | Qt::WindowStaysOnTopHint);
        auto style = new FlatMenuStyle();
        style->setParent(this);
        setStyle(style);
        Styling::setStyleSheet(this, Styling::getFlatMenuStyle(strongBorder ? StyleVariable::GHOST_ULTRALIGHT_INVERSE : StyleVariable::BASE_BRIGHT));
        setFont(Fonts::appFontScaled(15, Fonts::FontWeight::Normal));
    }

    FlatMenu::~FlatMenu() = default;

    void FlatMenu::showEvent(QShowEvent* event)
    {
        auto parent = parentWidget();
        if (!parent)
        {
            QWidget::showEvent(event);
            return;
        }

        QRect g = geometry();
        if (expandDirection_ == Qt::AlignLeft)
        {
            g.moveLeft(g.x() + parent->width() - g.width());
        }
        else if (expandDirection_ == Qt::AlignTop)
        {
            g.moveTop(g.y() - parent->height() - g.height());
        }
        else if (expandDirection_ == Qt::AlignBottom)
        {
            if (auto button = qobject_cast<QPushButton*>(parent))
                g.moveTopLeft(button->mapToGlobal(button->rect().bottomLeft()) + QPoint(0, Utils::scaleValue(11)));
            else
                g.moveTop(g.y() + Utils::scaleValue(11));
        }

        auto mainWindow = Utils::InterConnector::instance().getMainWindow();
        if (elideTexts_ && mainWindow)
        {
            const int mainRight = mainWindow->geometry().right();
            const int width = g.width() + (mainRight - g.right()) - Utils::scaleValue(20);
            for (auto action : actions())
            {
                const auto source = action->property("sourceTextPropName").toString();
                action->setText(fontMetrics().elidedText(source, Qt::ElideRight, width));
            }
        }

        auto screen = QGuiApplication::screenAt(g.topLeft());
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        if (screen)
        {
            const QRect a = screen->availableGeometry();
            QRect fitted = g;
            fitted.setSize(g.size().boundedTo(a.size()));
            fitted.moveLeft(std::max(a.left(), std::min(fitted.left(), a.right() + 1 - fitted.width())));
            fitted.moveTop(std::max(a.top(), std::min(fitted.top(), a.bottom() + 1 - fitted.height())));
            g = fitted;
        }
        if (g != geometry())
            setGeometry(g);
        QMenu::showEvent(event);
    }

    void FlatMenu::keyPressEvent(QKeyEvent* event)
    {
        if (event->key() == Qt::Key_Q && event->modifiers() == Qt::ControlModifier)
        {
            close();
            Q_EMIT quitApp();
        }
        QMenu::keyPressEvent(event);
    }
}
