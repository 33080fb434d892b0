#pragma once
// Touch scrolling, drop shadows, screen geometry and list placeholders shared by widgets.

#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QRect>
#include <QtGui/QColor>
#include <QtWidgets/QGraphicsDropShadowEffect>

class QScreen;
class QWidget;

namespace Utils
{
    // The drop shadow the GUI's widgets carry.
    class GraphicsDropShadowEffect : public QGraphicsDropShadowEffect
    {
        Q_OBJECT

    public:
        using QGraphicsDropShadowEffect::QGraphicsDropShadowEffect;
    };

    void setKineticScrolling(QWidget* widget, bool tuned);
    QGraphicsDropShadowEffect* createDropShadow(QWidget* parent, double opacity = 1.0);
    QColor shadowColor(double opacity);

    QScreen* mainWindowScreen();
    QRect screenRect();
    QRect availableScreenRect();
    QRect screenAvailableGeometry(QScreen* screen);
    QRect mainWindowGeometry();
    QPoint mainWindowCenter();
    QRect widgetGeometry(QWidget* widget);
    bool isOnAnyScreen(QWidget* widget);

    enum class PlaceholdersType
    {
        ContactList = 0,
        Recents = 1,
    };
    void updateListPlaceholders(const QList<int>& kinds);

    QJsonObject pointToJson(const QPoint& point);
}
