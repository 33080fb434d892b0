// The dialog button's roles and the dimming veil behind dialogs.
#include "gui/controls/dialog_button.h"
#include "gui/controls/semitransparent_window_animated.h"
#include "gui/styles/theme_colors.h"
#include "gui/styles/themes_container.h"
#include "gui/utils/inter_connector.h"

#include <gtest/gtest.h>

#include <QtGui/QImage>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QVBoxLayout>

#define WAIT_UNTIL(cond) ASSERT_TRUE(QTest::qWaitFor([&] { return bool(cond); })) << #cond

namespace
{
    using Styling::StyleVariable;

    QColor themed(StyleVariable var) { return Styling::getColor(var); }

    // Counts the keys that reach the parent.
    class KeySink : public QWidget
    {
    public:
        int keys = 0;

    protected:
        void keyPressEvent(QKeyEvent*) override { ++keys; }
    };

    class DialogControlsTest : public ::testing::Test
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
            window_.resize(400, 300);
            auto layout = new QVBoxLayout(&window_);
            auto button = new Ui::DialogButton(&window_, QStringLiteral("Delete"), Ui::Primary);
            button->setObjectName(QStringLiteral("acceptButton"));
            layout->addWidget(button);
            layout->addStretch();
            Utils::InterConnector::instance().setMainWindow(&window_);
            window_.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
        }

        void TearDown() override { Utils::InterConnector::instance().setMainWindow(nullptr); }

        Ui::DialogButton* button() { return window_.findChild<Ui::DialogButton*>(QStringLiteral("acceptButton")); }

        KeySink window_;
    };
}

TEST_F(DialogControlsTest, RolesGiveTheirLook)
{
    auto b = button();
    EXPECT_EQ(b->height(), 32);
    const QPoint middle(b->width() / 2, 16);
    EXPECT_EQ(b->grab().toImage().pixelColor(4, 16), themed(StyleVariable::PRIMARY));
    EXPECT_NE(b->grab().toImage().pixelColor(1, 1), themed(StyleVariable::PRIMARY)) << "a 32-px button is a pill";

    b->setRole(Ui::Attention);
    EXPECT_EQ(b->grab().toImage().pixelColor(4, 16), themed(StyleVariable::SECONDARY_ATTENTION));

    QTest::mouseMove(b, middle);
    b->setRole(Ui::Primary);
    WAIT_UNTIL(b->grab().toImage().pixelColor(4, 16) == themed(StyleVariable::PRIMARY_HOVER));
}

TEST_F(DialogControlsTest, DisabledRoleNeverClicksAndExplainsItself)
{
    auto b = button();
    QSignalSpy clicked(b, &QPushButton::clicked);
    QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 1);

    b->setDisabledToastText(QStringLiteral("lost"));
    b->setEnabled(false); // clears the toast text
    EXPECT_FALSE(b->isEnabled());
    EXPECT_TRUE(b->QWidget::isEnabled()) << "Qt's own state is untouched";
    EXPECT_EQ(b->cursor().shape(), Qt::ArrowCursor);
    QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_EQ(window_.findChild<QWidget*>(QStringLiteral("toast")), nullptr);

    b->setDisabledToastText(QStringLiteral("Fill in the name first"));
    QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 1);
    WAIT_UNTIL(window_.findChild<QWidget*>(QStringLiteral("toast")));

    b->setEnabled(true);
    EXPECT_EQ(b->role(), Ui::Primary);
    EXPECT_EQ(b->cursor().shape(), Qt::PointingHandCursor);
}

TEST_F(DialogControlsTest, KeysStopAtTheButton)
{
    auto b = button();
    b->setFocusPolicy(Qt::StrongFocus);
    b->setFocus();
    WAIT_UNTIL(b->hasFocus());
    QSignalSpy clicked(b, &QPushButton::clicked);
    QTest::keyClick(b, Qt::Key_A);
    QTest::keyClick(b, Qt::Key_Space);
    EXPECT_EQ(window_.keys, 0);
    EXPECT_EQ(clicked.count(), 1);
}

TEST_F(DialogControlsTest, VeilDimsAndOneClickClosesOneLayer)
{
    QSignalSpy closes(&Utils::InterConnector::instance(), &Utils::InterConnector::closeAnySemitransparentWindow);
    auto lower = new Ui::SemitransparentWindowAnimated(button(), 100);
    auto upper = new Ui::SemitransparentWindowAnimated(nullptr, 100); // falls back to the main window
    ASSERT_EQ(upper->parentWidget(), &window_);
    EXPECT_EQ(lower->geometry(), window_.rect());
    lower->setObjectName(QStringLiteral("lowerVeil"));
    upper->setCloseInfo({-1, 1});

    lower->showAnimated();
    upper->showAnimated();
    EXPECT_EQ(Ui::semiwindowsCount(&window_), 2);
    WAIT_UNTIL(upper->step() == 100);
    const QColor veil = upper->grab().toImage().pixelColor(10, 10);
    EXPECT_GT(veil.alpha(), 0);

    QTest::mouseClick(upper, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseClick(upper, Qt::LeftButton, {}, QPoint(10, 10));
    ASSERT_EQ(closes.count(), 1) << "the second click is swallowed";
    EXPECT_EQ(closes.at(0).at(0).value<Utils::CloseWindowInfo>(), (Utils::CloseWindowInfo{-1, 1}));

    // Fading out hides the veil and frees the window for the next click.
    upper->hideAnimated();
    WAIT_UNTIL(!upper->isVisible());
    EXPECT_LE(Ui::semiwindowsCount(&window_), 1);
    EXPECT_FALSE(Ui::isTouchSwallowed(&window_));
    QTest::mouseClick(lower, Qt::LeftButton, {}, QPoint(10, 10));
    ASSERT_EQ(closes.count(), 2);
    EXPECT_EQ(closes.at(1).at(0).value<Utils::CloseWindowInfo>(), (Utils::CloseWindowInfo{-1, 0}));

    lower->forceHide();
    EXPECT_EQ(Ui::semiwindowsCount(&window_), 0);
    Ui::decrementSemiwindowsCount(&window_);
    EXPECT_EQ(Ui::semiwindowsCount(&window_), 0);
    delete lower;
    delete upper;
}
