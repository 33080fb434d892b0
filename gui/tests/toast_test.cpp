// Toasts over a window: placement, lifetime, hover, the manager's stacking and text fitting.
#include "gui/controls/toast.h"
#include "gui/controls/toast_manager.h"
#include "gui/styles/themes_container.h"
#include "gui/utils/inter_connector.h"
#include "gui/utils/utils.h"

#include <gtest/gtest.h>

#include <QtCore/QPointer>
#include <QtGui/QEnterEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#define WAIT_UNTIL(cond) ASSERT_TRUE(QTest::qWaitFor([&] { return bool(cond); })) << #cond

namespace
{
    int scaled(int v) { return Utils::scaleValue(v); }

    // A stackable toast that names what it shows, as the file toasts do.
    class KeyedToast : public Ui::Toast
    {
    public:
        KeyedToast(const QString& key, QWidget* parent) : Ui::Toast(key, parent, 1), key_(key) { setStackable(true); }
        QString toastKey() const override { return key_; }
        bool isSameToast(const Ui::ToastBase* other) const override { return other && other->toastKey() == key_; }

    private:
        QString key_;
    };

    class ToastTest : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite()
        {
            auto& themes = Styling::getThemesContainer();
            themes.loadThemesMeta(QString(), false);
            themes.loadThemesMeta(QString(), true);
            themes.setCurrentTheme(QStringLiteral("default"), true);
        }

        void SetUp() override
        {
            window_ = std::make_unique<QWidget>();
            window_->resize(600, 400);
            Utils::InterConnector::instance().setMainWindow(window_.get());
            window_->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
        }

        void TearDown() override
        {
            Utils::InterConnector::instance().setMainWindow(nullptr);
            window_.reset();
        }

        Ui::ToastManager* manager() { return Utils::InterConnector::instance().getToastManager(); }

        QList<Ui::Toast*> visibleToasts() const
        {
            QList<Ui::Toast*> result;
            for (auto t : window_->findChildren<Ui::Toast*>())
                if (t->isVisible())
                    result << t;
            return result;
        }

        Ui::Toast* theToast() const
        {
            const auto shown = visibleToasts();
            return shown.size() == 1 ? shown.front() : nullptr;
        }

        // Shows a toast through the manager at the anchor and waits until it has reached its place.
        void showAndSettle(Ui::ToastBase* toast, QPoint anchor)
        {
            QSignalSpy appeared(toast, &Ui::ToastBase::appeared);
            manager()->showToast(toast, anchor);
            WAIT_UNTIL(appeared.count() > 0);
        }

        std::unique_ptr<QWidget> window_;
    };
}

TEST_F(ToastTest, ShowFunctionsPlaceTheToastAndNameIt)
{
    struct Case
    {
        const char* what;
        std::function<void()> show;
        int bottomGap; // distance of the settled toast's bottom edge to the window's bottom, less the toast height when marked
        bool minusHeight;
        QString name;
    };
    const int offset = Utils::defaultToastVerOffset();
    const std::vector<Case> cases = {
        {"over the main window", [&] { Utils::showToastOverMainWindow(QStringLiteral("Copied"), offset, 1); }, offset, true,
         QStringLiteral("AS General toast")},
        {"over the main window, suffixed", [&] { Utils::showToastOverMainWindow(QStringLiteral("Copied"), offset, 1, QStringLiteral("x")); },
         offset, true, QStringLiteral("AS General toast x")},
        {"over the page", [] { Utils::showToastOverPage(QStringLiteral("Incorrect link"), 1, QStringLiteral("badLink")); }, scaled(16), false,
         QStringLiteral("AS General toast_badLink")},
        {"over the page, no suffix", [] { Utils::showToastOverPage(QStringLiteral("Incorrect link"), 1); }, scaled(16), false,
         QStringLiteral("AS General toast")},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        c.show();
        auto toast = theToast();
        ASSERT_NE(toast, nullptr);
        EXPECT_EQ(toast->objectName(), QStringLiteral("toast"));
        EXPECT_EQ(toast->accessibleName(), c.name);
        EXPECT_EQ(toast->height(), scaled(40));
        QSignalSpy appeared(toast, &Ui::ToastBase::appeared);
        WAIT_UNTIL(appeared.count() > 0);
        const int gap = c.bottomGap + (c.minusHeight ? toast->height() : 0);
        EXPECT_EQ(toast->geometry().bottom() + 1, window_->height() - gap);
        EXPECT_EQ(toast->x(), window_->width() / 2 - toast->width() / 2);
        manager()->hideToasts();
    }
}

TEST_F(ToastTest, NothingShowsWithoutAMainWindow)
{
    Utils::InterConnector::instance().setMainWindow(nullptr);
    Utils::showToastOverMainWindow(QStringLiteral("a"), 10, 1);
    Utils::showToastOverPage(QStringLiteral("b"), 1);
    EXPECT_TRUE(window_->findChildren<Ui::Toast*>().isEmpty());
}

TEST_F(ToastTest, TextFitsTheWindowAndTheLineLimit)
{
    const QString longText = QStringLiteral("a rather long notice that cannot fit into a narrow window on one line at all");
    window_->resize(220, 300);
    Ui::Toast one(longText, window_.get(), 1);
    EXPECT_EQ(one.width(), 220 - 2 * scaled(8)) << "the text is 40 narrower than the window, the plate 16";
    EXPECT_EQ(one.height(), scaled(40)) << "one line, elided";
    EXPECT_EQ(one.getText(), longText);

    Ui::Toast two(longText, window_.get(), 2);
    EXPECT_LE(two.width(), 220 - 2 * scaled(8));
    EXPECT_GT(two.height(), scaled(40)) << "two lines of 15-pixel text grow the plate";

    Ui::Toast shortOne(QStringLiteral("Done"), window_.get(), 1);
    EXPECT_EQ(shortOne.height(), scaled(40));
    EXPECT_LT(shortOne.width(), 220 - scaled(40));

    QSignalSpy changed(&shortOne, &Ui::Toast::textChanged);
    shortOne.setText(longText, 2);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(shortOne.size(), two.size());
    EXPECT_EQ(shortOne.property("text").toString(), longText);
}

TEST_F(ToastTest, FadesOutAndGoesAfterItsDuration)
{
    auto toast = new Ui::Toast(QStringLiteral("Saved"), window_.get(), 1);
    toast->setDuration(600);
    QPointer<Ui::ToastBase> alive(toast);
    manager()->showToast(toast, QPoint(300, 300));
    WAIT_UNTIL(alive && alive->opacity() == 1.0);
    WAIT_UNTIL(!alive || alive->opacity() < 1.0);
    ASSERT_TRUE(alive) << "the fade-out starts before the toast goes";
    WAIT_UNTIL(!alive);
    EXPECT_EQ(manager()->currentToast(), nullptr);
}

TEST_F(ToastTest, HoverHoldsTheToastAndLeavingRestartsItsPeriod)
{
    auto toast = new Ui::Toast(QStringLiteral("Hold me"), window_.get(), 1);
    toast->setDuration(400);
    QPointer<Ui::ToastBase> alive(toast);
    manager()->showToast(toast, QPoint(300, 300));

    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(toast, &enter);
    bool longAfter = false;
    QTimer::singleShot(1200, [&] { longAfter = true; });
    WAIT_UNTIL(longAfter);
    ASSERT_TRUE(alive) << "a hovered toast stays";
    EXPECT_EQ(alive->opacity(), 1.0);

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(toast, &leave);
    WAIT_UNTIL(!alive);
}

TEST_F(ToastTest, ProlongingKeepsAShownToastAndRevivesAFadingOne)
{
    auto toast = new Ui::Toast(QStringLiteral("Again"), window_.get(), 1);
    toast->setDuration(500);
    QPointer<Ui::ToastBase> alive(toast);
    manager()->showToast(toast, QPoint(300, 300));
    WAIT_UNTIL(alive && alive->opacity() == 1.0);
    WAIT_UNTIL(!alive || alive->opacity() < 1.0);
    ASSERT_TRUE(alive);
    EXPECT_TRUE(alive->prolongIfShown());
    WAIT_UNTIL(!alive || alive->opacity() == 1.0);
    ASSERT_TRUE(alive) << "the fade-out turned back";
    WAIT_UNTIL(!alive);

    auto unshown = new Ui::Toast(QStringLiteral("Never shown"), window_.get(), 1);
    EXPECT_FALSE(unshown->prolongIfShown());
    delete unshown;
}

TEST_F(ToastTest, SlideDisabledAppearsAtOnceCentredOnTheAnchor)
{
    auto toast = new Ui::Toast(QStringLiteral("Here"), window_.get(), 1);
    toast->setSlideEnabled(false);
    QSignalSpy appeared(toast, &Ui::ToastBase::appeared);
    manager()->showToast(toast, QPoint(300, 200));
    EXPECT_EQ(appeared.count(), 1);
    EXPECT_EQ(toast->pos(), QPoint(300 - toast->width() / 2, 200 - toast->height() / 2));
    EXPECT_TRUE(toast->isVisible());
}

TEST_F(ToastTest, SlideDirectionZeroRestsBelowTheAnchor)
{
    auto toast = new Ui::Toast(QStringLiteral("Down"), window_.get(), 1);
    toast->setSlideDirection(0);
    showAndSettle(toast, QPoint(300, 100));
    EXPECT_EQ(toast->y(), 100 + scaled(8));
}

TEST_F(ToastTest, ParentResizeKeepsTheBottomDistanceAndRecentres)
{
    Utils::showToastOverMainWindow(QStringLiteral("Resize me"), 10, 1);
    auto toast = theToast();
    ASSERT_NE(toast, nullptr);
    QSignalSpy appeared(toast, &Ui::ToastBase::appeared);
    WAIT_UNTIL(appeared.count() > 0);
    const int gap = window_->height() - toast->geometry().bottom();

    window_->resize(800, 500);
    WAIT_UNTIL(window_->width() == 800);
    EXPECT_EQ(window_->height() - toast->geometry().bottom(), gap);
    EXPECT_EQ(toast->x(), (800 - toast->width()) / 2);
}

TEST_F(ToastTest, ManagerKeepsOneOrdinaryToast)
{
    auto first = new Ui::Toast(QStringLiteral("first"), window_.get(), 1);
    auto second = new Ui::Toast(QStringLiteral("second"), window_.get(), 1);
    QPointer<Ui::ToastBase> firstAlive(first);
    manager()->showToast(first, QPoint(300, 300));
    manager()->showToast(second, QPoint(300, 300));
    EXPECT_FALSE(first->isVisible());
    EXPECT_EQ(visibleToasts(), QList<Ui::Toast*>{second});
    EXPECT_EQ(manager()->currentToast(), second);
    EXPECT_EQ(manager()->previousToast(), nullptr);
    WAIT_UNTIL(!firstAlive);

    // An ordinary toast before a stackable one does not stack.
    auto stackable = new KeyedToast(QStringLiteral("/tmp/a"), window_.get());
    manager()->showToast(stackable, QPoint(300, 300));
    EXPECT_EQ(visibleToasts(), QList<Ui::Toast*>{stackable});
    EXPECT_EQ(manager()->previousToast(), nullptr);
}

TEST_F(ToastTest, StackableToastsStandOneAboveTheOther)
{
    const QPoint anchor(300, 350);
    auto notice = new Ui::Toast(QStringLiteral("File a is being downloaded"), window_.get(), 1);
    notice->setStackable(true);
    showAndSettle(notice, anchor);

    auto finished = new KeyedToast(QStringLiteral("/tmp/a"), window_.get());
    QPointer<Ui::ToastBase> noticeAlive(notice);
    showAndSettle(finished, anchor);
    EXPECT_EQ(manager()->currentToast(), finished);
    EXPECT_EQ(manager()->previousToast(), notice);
    EXPECT_TRUE(notice->isVisible());
    WAIT_UNTIL(notice->geometry().bottom() + 1 == finished->y() - scaled(8));
    EXPECT_EQ(finished->geometry().bottom() + 1, anchor.y());

    // The same file again is dropped.
    QPointer<Ui::ToastBase> duplicate(new KeyedToast(QStringLiteral("/tmp/a"), window_.get()));
    manager()->showToast(duplicate, anchor);
    EXPECT_TRUE(duplicate.isNull());
    EXPECT_EQ(manager()->currentToast(), finished);

    // A growing current toast pushes the previous one up.
    const int before = notice->y();
    const int oldHeight = finished->height();
    finished->setText(QStringLiteral("word ").repeated(60), 3);
    ASSERT_GT(finished->height(), oldHeight);
    EXPECT_EQ(notice->y(), before - (finished->height() - oldHeight));

    // A third stackable toast removes the oldest.
    auto third = new KeyedToast(QStringLiteral("/tmp/b"), window_.get());
    showAndSettle(third, anchor);
    EXPECT_TRUE(!noticeAlive || !noticeAlive->isVisible());
    WAIT_UNTIL(!noticeAlive);
    EXPECT_EQ(manager()->previousToast(), finished);
    EXPECT_EQ(manager()->currentToast(), third);
    EXPECT_EQ(visibleToasts().size(), 2);
}

TEST_F(ToastTest, MultiScreenToastsLeaveTheCurrentOneUntilAnOrdinaryToastComes)
{
    auto current = new Ui::Toast(QStringLiteral("in the window"), window_.get(), 1);
    manager()->showToast(current, QPoint(300, 300));

    auto everywhere = new Ui::Toast(QStringLiteral("everywhere"), nullptr, 1);
    everywhere->setMultiScreen(true);
    everywhere->setSlideEnabled(false);
    QPointer<Ui::ToastBase> everywhereAlive(everywhere);
    manager()->showToast(everywhere, QPoint(100, 100));
    EXPECT_TRUE(current->isVisible());
    EXPECT_TRUE(everywhere->isVisible());
    EXPECT_TRUE(everywhere->isWindow());
    EXPECT_EQ(manager()->currentToast(), current);
    EXPECT_EQ(manager()->multiScreenToastCount(), 1);

    auto ordinary = new Ui::Toast(QStringLiteral("ordinary"), window_.get(), 1);
    manager()->showToast(ordinary, QPoint(300, 300));
    EXPECT_EQ(manager()->multiScreenToastCount(), 0);
    WAIT_UNTIL(!everywhereAlive);
    EXPECT_EQ(visibleToasts(), QList<Ui::Toast*>{ordinary});
}

TEST_F(ToastTest, MultiScreenListEmptiesAfterItsLastToastGoes)
{
    auto everywhere = new Ui::Toast(QStringLiteral("everywhere"), nullptr, 1);
    everywhere->setMultiScreen(true);
    everywhere->setDuration(300);
    manager()->showToast(everywhere, QPoint(100, 100));
    EXPECT_EQ(manager()->multiScreenToastCount(), 1);
    WAIT_UNTIL(manager()->multiScreenToastCount() == 0);
}

TEST_F(ToastTest, ClosingTheWindowTakesItsToastsAndManager)
{
    Utils::showToastOverPage(QStringLiteral("bye"), 1);
    QPointer<Ui::Toast> toast(theToast());
    QPointer<Ui::ToastManager> keeper(manager());
    ASSERT_TRUE(toast && keeper);
    Utils::InterConnector::instance().setMainWindow(nullptr);
    window_.reset();
    EXPECT_TRUE(toast.isNull());
    EXPECT_TRUE(keeper.isNull());
}

TEST_F(ToastTest, CopiedToastStaysForItsDuration)
{
    for (const auto& [duration, ms] : std::vector<std::pair<std::optional<int>, int>>{{std::nullopt, 1000}, {300, 300}})
    {
        SCOPED_TRACE(ms);
        Utils::showCopiedToast(duration);
        QPointer<Ui::Toast> toast(theToast());
        ASSERT_TRUE(toast);
        EXPECT_EQ(toast->getText(), QStringLiteral("Copied to clipboard"));
        EXPECT_EQ(toast->accessibleName(), QStringLiteral("AS Copied to clipboard toast"));
        const auto display = toast->findChild<QTimer*>(QStringLiteral("displayTimer"));
        const auto fade = toast->findChild<QTimer*>(QStringLiteral("fadeTimer"));
        ASSERT_TRUE(display && fade);
        EXPECT_TRUE(display->isActive());
        EXPECT_EQ(display->interval(), ms);
        EXPECT_EQ(fade->interval(), ms - 300);
        WAIT_UNTIL(toast.isNull());
    }
}

TEST_F(ToastTest, MultiScreenToastSitsInTheMiddleOfEachScreenWithoutFocus)
{
    Utils::showToastOverPage(QStringLiteral("in the window"), 1);
    auto inWindow = theToast();
    ASSERT_NE(inWindow, nullptr);
    Utils::showMultiScreenToast(QStringLiteral("everywhere"), 1);
    const auto screens = QGuiApplication::screens();
    ASSERT_EQ(manager()->multiScreenToastCount(), screens.size());
    QList<Ui::Toast*> topLevel;
    for (auto w : QApplication::topLevelWidgets())
        if (auto t = qobject_cast<Ui::Toast*>(w); t && t->isVisible())
            topLevel << t;
    ASSERT_EQ(topLevel.size(), screens.size());
    for (int i = 0; i < screens.size(); ++i)
    {
        const QPoint middle = screens[i]->geometry().center();
        EXPECT_EQ(topLevel[i]->pos(), middle - QPoint(topLevel[i]->width() / 2, topLevel[i]->height() / 2)) << i;
        EXPECT_EQ(topLevel[i]->focusPolicy(), Qt::NoFocus);
        EXPECT_TRUE(topLevel[i]->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    }
    EXPECT_TRUE(inWindow->isVisible());
    EXPECT_EQ(manager()->currentToast(), inWindow);
    manager()->hideToasts();
}
