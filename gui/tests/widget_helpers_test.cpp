#include "gui/contact_list/contact_list_model.h"
#include "gui/utils/inter_connector.h"
#include "gui/utils/utils.h"
#include "gui/utils/widget_helpers.h"

#include <gtest/gtest.h>

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScroller>

TEST(WidgetHelpers, TunedTouchScrolling)
{
    Utils::setKineticScrolling(nullptr, true);

    QScrollArea area;
    Utils::setKineticScrolling(area.viewport(), false);
    EXPECT_TRUE(QScroller::hasScroller(area.viewport()));

    QScrollArea tuned;
    Utils::setKineticScrolling(&tuned, true);
    Utils::setKineticScrolling(&tuned, true);
    const auto properties = QScroller::scroller(&tuned)->scrollerProperties();
    EXPECT_DOUBLE_EQ(properties.scrollMetric(QScrollerProperties::MaximumVelocity).toDouble(), 0.5);
    EXPECT_DOUBLE_EQ(properties.scrollMetric(QScrollerProperties::DragStartDistance).toDouble(), 0.01);
    EXPECT_EQ(properties.scrollMetric(QScrollerProperties::VerticalOvershootPolicy).value<QScrollerProperties::OvershootPolicy>(),
              QScrollerProperties::OvershootAlwaysOff);
    EXPECT_NE(QScroller::grabbedGesture(&tuned), Qt::GestureType(0));
}

TEST(WidgetHelpers, ShadowsFollowTheScale)
{
    EXPECT_EQ(Utils::shadowColor(0), QColor(0, 0, 0, 0));
    EXPECT_DOUBLE_EQ(Utils::shadowColor(1).alphaF(), QColor::fromRgbF(0, 0, 0, 0.12f).alphaF());

    const double previous = Utils::getScaleCoefficient();
    Utils::setScaleCoefficient(1.5);
    QWidget owner;
    auto effect = Utils::createDropShadow(&owner, 1);
    EXPECT_EQ(effect->parent(), &owner);
    EXPECT_EQ(effect->offset(), QPointF(0, 1));
    EXPECT_EQ(effect->blurRadius(), 8);
    EXPECT_NE(qobject_cast<Utils::GraphicsDropShadowEffect*>(effect), nullptr);
    Utils::setScaleCoefficient(previous);
}

TEST(WidgetHelpers, ScreensAndWindows)
{
    Utils::InterConnector::instance().setMainWindow(nullptr);
    EXPECT_TRUE(Utils::screenRect().isEmpty());
    EXPECT_TRUE(Utils::availableScreenRect().isEmpty());
    EXPECT_EQ(Utils::mainWindowScreen(), QGuiApplication::primaryScreen());
    EXPECT_TRUE(Utils::screenAvailableGeometry(nullptr).isEmpty());
    EXPECT_EQ(Utils::widgetGeometry(nullptr), QApplication::activeWindow() ? QApplication::activeWindow()->geometry() : QRect(0, 0, 0, 0));

    QWidget window;
    window.setGeometry(100, 100, 400, 300);
    EXPECT_FALSE(Utils::isOnAnyScreen(&window)) << "hidden";
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(Utils::isOnAnyScreen(&window));
    Utils::InterConnector::instance().setMainWindow(&window);
    EXPECT_EQ(Utils::mainWindowGeometry(), window.geometry());
    const QRect g = window.geometry();
    EXPECT_EQ(Utils::mainWindowCenter(), QPoint(g.x() + g.width() / 2, g.y() + g.height() / 2));
    EXPECT_FALSE(Utils::screenRect().isEmpty());

    // Wholly outside every screen, as on a monitor that is gone.
    window.move(100000, 100000);
    EXPECT_FALSE(Utils::isOnAnyScreen(&window));
    Utils::InterConnector::instance().setMainWindow(nullptr);
    EXPECT_FALSE(Utils::isOnAnyScreen(nullptr));
}

TEST(WidgetHelpers, PlaceholdersAndPoints)
{
    auto& hub = Utils::InterConnector::instance();
    QSignalSpy showContacts(&hub, &Utils::InterConnector::showContactListPlaceholder);
    QSignalSpy hideContacts(&hub, &Utils::InterConnector::hideContactListPlaceholder);
    QSignalSpy hideRecents(&hub, &Utils::InterConnector::hideRecentsPlaceholder);

    Utils::updateListPlaceholders({});
    EXPECT_TRUE(showContacts.isEmpty() && hideContacts.isEmpty() && hideRecents.isEmpty());

    Utils::updateListPlaceholders({0, 1, 7});
    EXPECT_EQ(showContacts.size(), 1);
    EXPECT_EQ(hideRecents.size(), 1);
    Logic::getContactListModel()->addContact(QStringLiteral("a@example.org"));
    Utils::updateListPlaceholders({0});
    EXPECT_EQ(hideContacts.size(), 1);
    Logic::resetContactListModel();

    EXPECT_EQ(Utils::pointToJson(QPoint(-3, 7)), (QJsonObject{{"x", -3}, {"y", 7}}));
}
