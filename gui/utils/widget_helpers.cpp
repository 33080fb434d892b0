#include "gui/utils/widget_helpers.h"

#include "gui/contact_list/contact_list_model.h"
#include "gui/utils/inter_connector.h"
#include "gui/utils/utils.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScroller>
#include <QtWidgets/QWidget>

namespace
{
    QScrollerProperties tunedScrollerProperties()
    {
        static const bool registered = []()
        {
            qRegisterMetaType<QScrollerProperties::OvershootPolicy>("QScrollerProperties::OvershootPolicy");
            return true;
        }();
        Q_UNUSED(registered)
        QScrollerProperties properties = QScroller::scroller(static_cast<QObject*>(qApp))->scrollerProperties();
        properties.setScrollMetric(QScrollerProperties::DragVelocitySmoothingFactor, 0.6);
        properties.setScrollMetric(QScrollerProperties::MinimumVelocity, 0.0);
        properties.setScrollMetric(QScrollerProperties::MaximumVelocity, 0.5);
        properties.setScrollMetric(QScrollerProperties::AcceleratingFlickMaximumTime, 0.4);
        properties.setScrollMetric(QScrollerProperties::AcceleratingFlickSpeedupFactor, 1.2);
        properties.setScrollMetric(QScrollerProperties::SnapPositionRatio, 0.2);
        properties.setScrollMetric(QScrollerProperties::MaximumClickThroughVelocity, 0);
        properties.setScrollMetric(QScrollerProperties::DragStartDistance, 0.01);
        properties.setScrollMetric(QScrollerProperties::MousePressEventDelay, 0);
        const QVariant off = QVariant::fromValue(QScrollerProperties::OvershootAlwaysOff);
        properties.setScrollMetric(QScrollerProperties::HorizontalOvershootPolicy, off);
        properties.setScrollMetric(QScrollerProperties::VerticalOvershootPolicy, off);
        return properties;
    }

    QWidget* mainWindow() { return Utils::InterConnector::instance().getMainWindow(); }
}

namespace Utils
{
    void setKineticScrolling(QWidget* widget, bool tuned)
    {
        if (!widget)
            return;
        if (!tuned)
        {
            QScroller::grabGesture(widget, QScroller::TouchGesture);
            return;
        }
        const auto properties = tunedScrollerProperties();
        QScroller::grabGesture(widget, QScroller::TouchGesture);
        QScroller::scroller(widget)->setScrollerProperties(properties);
    }

    QColor shadowColor(double opacity)
    {
        // Shadows are black whatever the theme; only their strength varies.
        QColor color(Qt::black);
        color.setAlphaF(std::clamp(opacity * 0.12, 0.0, 1.0));
        return color;
    }

    QGraphicsDropShadowEffect* createDropShadow(QWidget* parent, double opacity)
    {
        auto effect = new GraphicsDropShadowEffect(parent);
        effect->setBlurRadius(8);
        effect->setOffset(0, int(getScaleCoefficient()));
        effect->setColor(shadowColor(opacity));
        return effect;
    }

    QScreen* mainWindowScreen()
    {
        if (auto window = mainWindow(); window && window->windowHandle() && window->windowHandle()->screen())
            return window->windowHandle()->screen();
        return QGuiApplication::primaryScreen();
    }

    namespace
    {
        QScreen* screenOfMainWindow()
        {
            auto window = mainWindow();
            if (!window)
                return nullptr;
            if (auto handle = window->windowHandle())
                return QGuiApplication::screenAt(handle->geometry().center());
            return window->screen();
        }
    }

    QRect screenRect()
    {
        auto screen = screenOfMainWindow();
        return screen ? screen->geometry() : QRect();
    }

    QRect availableScreenRect()
    {
        auto screen = screenOfMainWindow();
        return screen ? screen->availableGeometry() : QRect();
    }

    QRect screenAvailableGeometry(QScreen* screen)
    {
        return screen ? screen->availableGeometry() : QRect();
    }

    QRect mainWindowGeometry()
    {
        if (auto window = mainWindow())
            return window->geometry();
        if (auto active = QApplication::activeWindow())
            return active->geometry();
        return QRect(0, 0, 0, 0);
    }

    QPoint mainWindowCenter()
    {
        const QRect rect = mainWindowGeometry();
        return QPoint(rect.x() + rect.width() / 2, rect.y() + rect.height() / 2);
    }

    QRect widgetGeometry(QWidget* widget)
    {
        if (widget)
            return widget->geometry();
        if (auto active = QApplication::activeWindow())
            return active->geometry();
        return QRect(0, 0, 0, 0);
    }

    bool isOnAnyScreen(QWidget* widget)
    {
        if (!widget || widget->isHidden())
            return false;
        const QRect geometry = widget->geometry();
        const auto screens = QGuiApplication::screens();
        return std::any_of(screens.cbegin(), screens.cend(), [&geometry](QScreen* s) { return s && geometry.intersects(s->availableGeometry()); });
    }

    void updateListPlaceholders(const QList<int>& kinds)
    {
        auto& hub = InterConnector::instance();
        for (const int kind : kinds)
        {
            if (kind == int(PlaceholdersType::ContactList))
            {
                if (Logic::getContactListModel()->contactsCount() > 0)
                    Q_EMIT hub.hideContactListPlaceholder();
                else
                    Q_EMIT hub.showContactListPlaceholder();
            }
            else if (kind == int(PlaceholdersType::Recents))
            {
                // The chat list's model is not part of this build: no chat list, no placeholder.
                Q_EMIT hub.hideRecentsPlaceholder();
            }
        }
    }

    QJsonObject pointToJson(const QPoint& point)
    {
        return QJsonObject{{QStringLiteral("x"), point.x()}, {QStringLiteral("y"), point.y()}};
    }
}
