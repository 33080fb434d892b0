// The overlay scroll bar and the views that carry it, driven by real mouse and wheel events.
#include "gui/controls/transparent_scrollbar.h"
#include "gui/search/custom_abstract_list_model.h"
#include "gui/styles/theme_colors.h"
#include "gui/styles/themes_container.h"
#include "gui/utils/utils.h"

#include <gtest/gtest.h>

#include <QtGui/QStandardItemModel>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QScrollBar>

#include <memory>

#define WAIT_UNTIL(cond) ASSERT_TRUE(QTest::qWaitFor([&] { return bool(cond); })) << #cond

namespace
{
    double opacity(QWidget* w)
    {
        auto effect = qobject_cast<QGraphicsOpacityEffect*>(w->graphicsEffect());
        return effect ? effect->opacity() : -1.0;
    }

    void sendMouse(QWidget* w, QEvent::Type type, const QPoint& local, Qt::MouseButtons buttons)
    {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, local, w->mapToGlobal(local), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(w, &event);
    }

    void sendWheel(QWidget* viewport, const QPoint& angle, const QPoint& pixels = {}, Qt::MouseEventSource source = Qt::MouseEventNotSynthesized)
    {
        const QPointF pos(viewport->width() / 2, viewport->height() / 2);
        QWheelEvent event(pos, viewport->mapToGlobal(pos), pixels, angle, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false, source);
        QApplication::sendEvent(viewport, &event);
    }

    // A list model whose odd rows do not react to clicks.
    class HalfClickableModel : public Logic::CustomAbstractListModel
    {
    public:
        int rowCount(const QModelIndex& = {}) const override { return 4; }
        QVariant data(const QModelIndex& index, int role) const override
        {
            return role == Qt::DisplayRole ? QVariant(QStringLiteral("row %1").arg(index.row())) : QVariant();
        }
        bool isClickable(const QModelIndex& index) const override { return index.row() % 2 == 0; }
    };

    class TransparentScrollBarTest : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite()
        {
            auto& themes = Styling::getThemesContainer();
            themes.loadThemesMeta(QString(), false);
            themes.setCurrentTheme(QStringLiteral("default"), true);
        }

        void SetUp() override
        {
            window_.resize(400, 400);
            window_.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
        }

        Ui::ScrollAreaWithTrScrollBar* area(int contentHeight, Ui::ScrollBarPolicy policy = Ui::ScrollBarAutoHide)
        {
            auto a = Ui::CreateScrollAreaAndSetTrScrollBarV(&window_, policy);
            a->setGeometry(0, 0, 300, 200);
            if (contentHeight > 0)
            {
                auto content = new QWidget();
                content->setFixedSize(280, contentHeight);
                a->setWidget(content);
            }
            a->show();
            QCoreApplication::processEvents();
            return a;
        }

        std::unique_ptr<QStandardItemModel> rows(int count)
        {
            auto model = std::make_unique<QStandardItemModel>();
            for (int i = 0; i < count; ++i)
                model->appendRow(new QStandardItem(QStringLiteral("contact%1").arg(i)));
            return model;
        }

        QWidget window_;
    };
}

TEST_F(TransparentScrollBarTest, ShowsOnMouseMoveAndFadesAfterIdleOrLeave)
{
    auto a = area(1000);
    auto bar = a->getScrollBarV();
    auto handle = bar->getScrollButton();
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(bar->parentWidget(), a);
    EXPECT_EQ(opacity(handle), 0.0) << "invisible until the first activity";

    QTest::mouseMove(a->viewport(), QPoint(50, 50));
    WAIT_UNTIL(opacity(handle) == 1.0 && opacity(bar) == 1.0);
    EXPECT_TRUE(handle->isVisible());
    EXPECT_EQ(handle->width(), Utils::scaleValue(4));
    // The track is a 4 px strip 4 px inside the right edge.
    EXPECT_EQ(bar->geometry(), QRect(300 - Utils::scaleValue(8), Utils::scaleValue(4), Utils::scaleValue(4), 200 - Utils::scaleValue(8)));
    EXPECT_EQ(handle->height(), int(200.0 / 1000 * 200) < Utils::scaleValue(50) ? Utils::scaleValue(50) : int(200.0 / 1000 * 200));

    // Kept still, it fades out after the idle time.
    WAIT_UNTIL(opacity(handle) == 0.0 && opacity(bar) == 0.0);

    // Leaving the view fades it out at once under the default policy...
    QTest::mouseMove(a->viewport(), QPoint(60, 60));
    WAIT_UNTIL(opacity(handle) == 1.0);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(a, &leave);
    WAIT_UNTIL(opacity(handle) == 0.0);

    // ...and leaves it under the always-visible policy, which has no idle timer either.
    auto always = area(1000, Ui::ScrollBarAlwaysVisible);
    auto alwaysHandle = always->getScrollBarV()->getScrollButton();
    QTest::mouseMove(always->viewport(), QPoint(50, 50));
    WAIT_UNTIL(opacity(alwaysHandle) == 1.0);
    QApplication::sendEvent(always, &leave);
    QSignalSpy fades(alwaysHandle, &Ui::TransparentScrollButton::fadeOutStarted);
    EXPECT_FALSE(fades.wait(2600));
    EXPECT_EQ(opacity(alwaysHandle), 1.0);
}

TEST_F(TransparentScrollBarTest, StaysHiddenWhenNothingOverflows)
{
    struct Case
    {
        const char* what;
        int contentHeight;
    };
    const Case cases[] = {
        {"content that fits", 150},
        {"content exactly the view's height", 200},
        {"no content widget", 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto a = area(c.contentHeight);
        QTest::mouseMove(a->viewport(), QPoint(40, 40));
        a->getScrollBarV()->updatePos();
        QCoreApplication::processEvents();
        EXPECT_FALSE(a->getScrollBarV()->getScrollButton()->isVisible());
        EXPECT_FALSE(a->getScrollBarV()->isVisible());
        EXPECT_EQ(opacity(a->getScrollBarV()->getScrollButton()), 0.0);
    }

    // A very long content still gives a handle of the minimum length.
    auto a = area(200000);
    QTest::mouseMove(a->viewport(), QPoint(40, 40));
    WAIT_UNTIL(a->getScrollBarV()->getScrollButton()->isVisible());
    EXPECT_EQ(a->getScrollBarV()->getScrollButton()->height(), Utils::scaleValue(50));
}

TEST_F(TransparentScrollBarTest, DraggingTheHandleMovesTheView)
{
    auto a = area(1000);
    auto bar = a->getScrollBarV();
    auto handle = bar->getScrollButton();
    auto source = a->verticalScrollBar();
    QTest::mouseMove(a->viewport(), QPoint(50, 50));
    WAIT_UNTIL(handle->isVisible());
    ASSERT_EQ(source->value(), 0);

    // Grabbed by its middle and pulled down: the grab point stays under the cursor.
    const QPoint grab(handle->width() / 2, handle->height() / 2);
    sendMouse(handle, QEvent::MouseButtonPress, grab, Qt::LeftButton);
    const int dy = 30;
    const int startY = handle->y();
    const int expected = int(double(startY + dy) / (a->height() - handle->height()) * source->maximum());
    sendMouse(handle, QEvent::MouseMove, grab + QPoint(0, dy), Qt::LeftButton);
    EXPECT_EQ(source->value(), expected);
    EXPECT_GT(source->value(), 0);
    // The handle followed the value.
    EXPECT_EQ(handle->y(), bar->y() + std::max(0, bar->height() - handle->height()) * source->value() / source->maximum());

    // Far past either end the source clamps.
    sendMouse(handle, QEvent::MouseMove, grab + QPoint(0, 5000), Qt::LeftButton);
    EXPECT_EQ(source->value(), source->maximum());
    sendMouse(handle, QEvent::MouseMove, grab - QPoint(0, 5000), Qt::LeftButton);
    EXPECT_EQ(source->value(), 0);
    sendMouse(handle, QEvent::MouseButtonRelease, grab, Qt::NoButton);

    // A press on the track jumps there.
    sendMouse(bar, QEvent::MouseButtonPress, QPoint(1, bar->height() - 1), Qt::LeftButton);
    EXPECT_GT(source->value(), source->maximum() / 2);
}

TEST_F(TransparentScrollBarTest, HoveringTheHandleChangesItsColour)
{
    for (const bool horizontal : {false, true})
    {
        SCOPED_TRACE(horizontal ? "horizontal" : "vertical");
        Ui::ScrollAreaWithTrScrollBar* a = nullptr;
        if (horizontal)
        {
            a = Ui::CreateScrollAreaAndSetTrScrollBarH(&window_);
            a->setGeometry(0, 0, 300, 200);
            auto content = new QWidget();
            content->setFixedSize(1200, 150);
            a->setWidget(content);
            a->show();
        }
        else
        {
            a = area(1000);
        }
        auto bar = horizontal ? a->getScrollBarH() : a->getScrollBarV();
        auto handle = bar->getScrollButton();
        QTest::mouseMove(a->viewport(), QPoint(50, 50));
        WAIT_UNTIL(handle->isVisible() && opacity(handle) == 1.0);
        const QPoint middle(handle->width() / 2, handle->height() / 2);
        // The painted colour alone, without the fade's opacity; the hover colour is the darker one.
        handle->setGraphicsEffect(nullptr);
        auto painted = [handle, middle]() { return handle->grab().toImage().pixelColor(middle); };
        ASSERT_GT(Styling::getScrollbarHandleHoverColor(false).alpha(), Styling::getScrollbarHandleColor(false).alpha());
        const QColor normal = painted();

        QEnterEvent enter(middle, handle->mapTo(&window_, middle), handle->mapToGlobal(middle));
        QApplication::sendEvent(handle, &enter);
        EXPECT_TRUE(handle->isHovered());
        EXPECT_LT(painted().lightness(), normal.lightness());
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(handle, &leave);
        EXPECT_FALSE(handle->isHovered());
        EXPECT_EQ(painted(), normal);
        delete a;
    }
}

TEST_F(TransparentScrollBarTest, WheelNotchesAnimateToTheirSumAndTouchpadScrollsAtOnce)
{
    auto model = rows(300);
    auto view = Ui::CreateFocusableViewAndSetTrScrollBar(&window_);
    view->setModel(model.get());
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setGeometry(0, 0, 300, 200);
    view->show();
    QCoreApplication::processEvents();
    auto source = view->verticalScrollBar();
    ASSERT_GT(source->maximum(), 1000);
    EXPECT_TRUE(source->property("RequireCustomWheelEvent").toBool());

    QSignalSpy wheeled(view, &Ui::FocusableListView::wheeled);
    const int step = QApplication::wheelScrollLines() * (120 / 8);
    for (int i = 0; i < 3; ++i)
        sendWheel(view->viewport(), QPoint(0, -120));
    EXPECT_EQ(wheeled.size(), 3);
    EXPECT_LT(source->value(), 3 * step) << "animated, not jumped";
    WAIT_UNTIL(source->value() == 3 * step);
    EXPECT_TRUE(view->getScrollBarV()->getScrollButton()->isVisible());

    // Upwards from there returns to the start.
    for (int i = 0; i < 3; ++i)
        sendWheel(view->viewport(), QPoint(0, 120));
    WAIT_UNTIL(source->value() == 0);

    // A touchpad scroll (no whole notch) moves at once and stops a running animation.
    sendWheel(view->viewport(), QPoint(0, -120 * 10));
    const int before = source->value();
    sendWheel(view->viewport(), QPoint(0, -30), QPoint(0, -30), Qt::MouseEventSynthesizedBySystem);
    const int after = source->value();
    EXPECT_NE(after, before);
    QTest::qWait(0);
    QCoreApplication::processEvents();
    EXPECT_EQ(source->value(), after) << "no animation continues";
}

TEST_F(TransparentScrollBarTest, HoverSelectionFollowsTheMouse)
{
    HalfClickableModel model;
    auto view = Ui::CreateFocusableViewAndSetTrScrollBar(&window_);
    view->setModel(&model);
    view->setSelectByMouseHover(true);
    view->setGeometry(0, 0, 300, 300);
    view->show();
    QCoreApplication::processEvents();
    QSignalSpy positions(view, &Ui::FocusableListView::mousePosChanged);

    const QRect second = view->visualRect(model.index(2, 0));
    QTest::mouseMove(view->viewport(), second.center());
    EXPECT_EQ(view->selectionModel()->currentIndex().row(), 2);
    EXPECT_TRUE(view->selectionModel()->isSelected(model.index(2, 0)));
    EXPECT_EQ(view->cursor().shape(), Qt::PointingHandCursor);
    ASSERT_FALSE(positions.isEmpty());
    EXPECT_EQ(positions.last()[1].value<QModelIndex>().row(), 2);

    const QRect odd = view->visualRect(model.index(1, 0));
    QTest::mouseMove(view->viewport(), odd.center());
    EXPECT_EQ(view->selectionModel()->currentIndex().row(), 1);
    EXPECT_EQ(view->cursor().shape(), Qt::ArrowCursor) << "a row its model calls not clickable";

    // Empty space below the rows keeps the row; leaving the view clears it.
    QTest::mouseMove(view->viewport(), QPoint(10, view->viewport()->height() - 5));
    EXPECT_EQ(view->selectionModel()->currentIndex().row(), 1);
    EXPECT_EQ(view->cursor().shape(), Qt::ArrowCursor);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(view, &leave);
    EXPECT_FALSE(view->selectionModel()->currentIndex().isValid());
    EXPECT_FALSE(view->selectionModel()->hasSelection());

    // Pressing a row does not select it; the press is still reported. The click selects.
    view->setSelectByMouseHover(false);
    QSignalSpy pressed(view, &QAbstractItemView::pressed);
    const QPoint third = view->visualRect(model.index(3, 0)).center();
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, third);
    EXPECT_EQ(pressed.size(), 1);
    EXPECT_FALSE(view->selectionModel()->isSelected(model.index(3, 0)));
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, third);
    EXPECT_TRUE(view->selectionModel()->isSelected(model.index(3, 0)));
}

TEST_F(TransparentScrollBarTest, ContentWidthLimitCentresTheContent)
{
    struct Case
    {
        int limit;
        QMargins margins;
    };
    const Case cases[] = {
        {0, {}},
        {-1, {}},
        {300, {}},
        {400, {}},
        {201, {50, 0, 49, 0}},
        {200, {50, 0, 50, 0}},
    };
    auto a = area(1000);
    a->setFrameShape(QFrame::NoFrame);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.limit);
        a->setMaxContentWidth(c.limit);
        const QRect port = a->viewport()->geometry();
        EXPECT_EQ(QMargins(port.left(), 0, a->width() - port.right() - 1, 0), c.margins);
    }

    // Without bars, setting the content installs no mouse-move filter.
    Ui::ScrollAreaWithTrScrollBar plain(&window_);
    auto content = new QWidget();
    plain.setWidget(content);
    EXPECT_TRUE(plain.findChildren<Ui::MouseMoveEventFilterForTrScrollBar*>().isEmpty());
    EXPECT_EQ(a->getScrollBarV()->findChildren<Ui::MouseMoveEventFilterForTrScrollBar*>().size(), 1);
}

TEST_F(TransparentScrollBarTest, ContactsOnScreenFollowScrollingAndHiding)
{
    auto model = rows(300);
    model->item(1)->setText(QStringLiteral("~service~"));
    auto view = Ui::CreateFocusableViewAndSetTrScrollBar(&window_);
    view->setModel(model.get());
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setGeometry(0, 0, 300, 200);
    view->show();
    WAIT_UNTIL(view->getVisibleIds().contains(QStringLiteral("contact0")));
    EXPECT_FALSE(view->getVisibleIds().contains(QStringLiteral("~service~"))) << "service rows have no status";
    EXPECT_FALSE(view->getVisibleIds().contains(QStringLiteral("contact299")));
    const QModelIndex lastShown = view->indexAt(view->viewport()->rect().bottomLeft());
    ASSERT_TRUE(lastShown.isValid());
    EXPECT_TRUE(view->getVisibleIds().contains(lastShown.data().toString()));
    EXPECT_FALSE(view->getVisibleIds().contains(model->item(lastShown.row() + 2)->text()));

    // Wheeled to the end: each wheel event takes the rows then on screen.
    const int notches = view->verticalScrollBar()->maximum() / (QApplication::wheelScrollLines() * 15) + 1;
    for (int i = 0; i < notches; ++i)
        sendWheel(view->viewport(), QPoint(0, -120));
    WAIT_UNTIL(view->verticalScrollBar()->value() == view->verticalScrollBar()->maximum());
    sendWheel(view->viewport(), QPoint(0, -120));
    WAIT_UNTIL(view->getVisibleIds().contains(QStringLiteral("contact299")));
    EXPECT_FALSE(view->getVisibleIds().contains(QStringLiteral("contact0")));

    view->hide();
    EXPECT_TRUE(view->getVisibleIds().isEmpty());
}
