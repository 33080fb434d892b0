#include "gui/controls/clickable_widget.h"
#include "gui/controls/tooltip/tooltip.h"
#include "gui/data/fstring.h"
#include "gui/styles/themes_container.h"

#include <gtest/gtest.h>

#include <QtGui/QCursor>
#include <QtGui/QImage>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>

// Waits until the condition holds (5 s at most) and fails the test otherwise.
#define WAIT_UNTIL(cond) ASSERT_TRUE(QTest::qWaitFor([&] { return bool(cond); })) << #cond

namespace
{
    // Records every signal of a clickable widget in order, with its argument.
    class SignalLog : public QObject
    {
    public:
        explicit SignalLog(Ui::ClickableWidget* w)
        {
            connect(w, &Ui::ClickableWidget::clicked, this, [this] { log << "clicked"; });
            connect(w, &Ui::ClickableWidget::clickedWithButton, this,
                    [this](Ui::ClickType t) { log << (t == Ui::ClickType::ByMouse ? "byMouse" : "byKeyboard"); });
            connect(w, &Ui::ClickableWidget::pressed, this, [this] { log << "pressed"; });
            connect(w, &Ui::ClickableWidget::released, this, [this] { log << "released"; });
            connect(w, &Ui::ClickableWidget::pressChanged, this, [this](bool p) { log << (p ? "press+" : "press-"); });
            connect(w, &Ui::ClickableWidget::hoverChanged, this, [this](bool h) { log << (h ? "hover+" : "hover-"); });
        }
        QStringList log;
    };

    // Lets a test fire the tooltip delay at once instead of waiting for it.
    class ProbeClickable : public Ui::ClickableWidget
    {
    public:
        using Ui::ClickableWidget::ClickableWidget;
        void fireTooltipTimer() { onTooltipTimer(); }
    };

    // Catches keys that the clickable widget leaves to its parent.
    class KeySink : public QWidget
    {
    public:
        int keys = 0;

    protected:
        void keyPressEvent(QKeyEvent*) override { ++keys; }
    };

    class ClickableWidgetTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            window_.resize(300, 200);
            auto layout = new QVBoxLayout(&window_);
            widget_ = new ProbeClickable(&window_);
            widget_->setObjectName(QStringLiteral("clickable"));
            widget_->setFixedSize(60, 60);
            layout->addWidget(widget_);
            edit_ = new QLineEdit(&window_);
            layout->addWidget(edit_);
            window_.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
            QTest::mouseMove(&window_, QPoint(299, 199));
        }

        void TearDown() override { Tooltip::hide(); }

        ProbeClickable* clickable() { return window_.findChild<ProbeClickable*>(QStringLiteral("clickable")); }

        QColor pixel(const QPoint& p) { return clickable()->grab().toImage().pixelColor(p); }

        KeySink window_;
        ProbeClickable* widget_ = nullptr;
        QLineEdit* edit_ = nullptr;
    };
}

TEST_F(ClickableWidgetTest, MouseSequencesGiveTheirSignals)
{
    struct Case
    {
        const char* name;
        bool enabled;
        Qt::MouseButton button;
        QPoint releaseAt;
        QStringList expected;
    };
    const QPoint inside(30, 30);
    const QPoint outside(200, 30);
    const Case cases[] = {
        {"left click", true, Qt::LeftButton, inside,
         {"hover+", "pressed", "press+", "clicked", "byMouse", "released", "press-"}},
        // Qt hands no mouse buttons to a disabled widget: it only follows the pointer.
        {"disabled left click", false, Qt::LeftButton, inside, {"hover+"}},
        {"right click", true, Qt::RightButton, inside, {"hover+", "released", "press-"}},
        {"dragged out", true, Qt::LeftButton, outside,
         {"hover+", "pressed", "press+", "hover-", "released", "press-"}},
    };
    for (const auto& c : cases)
    {
        auto w = clickable();
        w->setEnabled(c.enabled);
        QTest::mouseMove(&window_, QPoint(299, 199));
        WAIT_UNTIL(!w->isHovered());
        SignalLog log(w);
        QTest::mouseMove(w, inside);
        WAIT_UNTIL(w->isHovered()) << c.name;
        QTest::mousePress(w, c.button, {}, inside);
        QTest::mouseMove(w, c.releaseAt);
        QTest::mouseRelease(w, c.button, {}, c.releaseAt);
        EXPECT_EQ(log.log, c.expected) << c.name;
        EXPECT_FALSE(w->isPressed()) << c.name;
    }
}

TEST_F(ClickableWidgetTest, DoubleClickGivesTwoClicks)
{
    auto w = clickable();
    SignalLog log(w);
    const QPoint at(10, 10);
    QTest::mousePress(w, Qt::LeftButton, {}, at);
    QTest::mouseRelease(w, Qt::LeftButton, {}, at);
    QTest::mouseDClick(w, Qt::LeftButton, {}, at); // the second press arrives as a double click
    QTest::mouseRelease(w, Qt::LeftButton, {}, at);
    EXPECT_EQ(log.log.count("clicked"), 2) << log.log.join(' ').toStdString();
}

TEST_F(ClickableWidgetTest, ReturnAndEnterClickOnlyTheFocusedWidget)
{
    auto w = clickable();
    SignalLog log(w);

    // Without the focus, Return goes on to the parent.
    edit_->setFocus();
    WAIT_UNTIL(edit_->hasFocus());
    QTest::keyClick(edit_, Qt::Key_Return);
    EXPECT_TRUE(log.log.isEmpty());

    w->setFocusPolicy(Qt::StrongFocus);
    w->setFocus();
    WAIT_UNTIL(w->hasFocus());
    QTest::keyClick(w, Qt::Key_Return);
    QTest::keyClick(w, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(log.log, QStringList({"clicked", "byKeyboard", "clicked", "byKeyboard"}));

    const int before = window_.keys;
    QTest::keyClick(w, Qt::Key_Space);
    EXPECT_EQ(window_.keys, before + 1);

    // Disabled: no click, but the key is still taken.
    log.log.clear();
    w->setEnabled(false);
    w->setFocus();
    if (w->hasFocus())
    {
        QTest::keyClick(w, Qt::Key_Return);
        EXPECT_TRUE(log.log.isEmpty());
        EXPECT_EQ(window_.keys, before + 1);
    }
}

TEST_F(ClickableWidgetTest, TabGoesToTheNextFocusWidget)
{
    auto w = clickable();
    auto target = new QLineEdit(&window_);
    target->setObjectName(QStringLiteral("target"));
    window_.layout()->addWidget(target);
    w->setFocusPolicy(Qt::StrongFocus);
    w->setNextFocusWidget(target);
    w->setFocus();
    WAIT_UNTIL(w->hasFocus());
    QTest::keyClick(w, Qt::Key_Tab);
    WAIT_UNTIL(target->hasFocus());
}

TEST_F(ClickableWidgetTest, PaintsBackgroundHoverAndFocusCircle)
{
    auto w = clickable();
    const QColor bg(10, 20, 30), hover(200, 100, 50), focus(40, 180, 90);
    w->setBackgroundColor(bg);
    w->setHoverColor(hover);
    w->setFocusColor(focus);

    EXPECT_EQ(pixel({30, 30}), bg);

    w->setFocusPolicy(Qt::StrongFocus);
    w->setFocus();
    WAIT_UNTIL(w->hasFocus());
    WAIT_UNTIL(pixel({30, 30}) == focus); // the circle, once its animation has run
    EXPECT_EQ(pixel({1, 1}), bg);         // the corner lies outside the circle

    QTest::mouseMove(w, QPoint(30, 30));
    WAIT_UNTIL(w->isHovered());
    EXPECT_EQ(pixel({30, 30}), hover);
    EXPECT_EQ(pixel({1, 1}), hover);
}

TEST_F(ClickableWidgetTest, TooltipAppearsOnlyWhenArmedAndTextSet)
{
    auto w = clickable();
    const auto tooltipVisible = [] { return Tooltip::sharedWidget() && Tooltip::sharedWidget()->isVisible(); };

    // No text: nothing appears.
    QTest::mouseMove(w, QPoint(30, 30));
    WAIT_UNTIL(w->isHovered());
    w->fireTooltipTimer();
    EXPECT_FALSE(tooltipVisible());

    w->setTooltipText(QStringLiteral("Attach a file"));
    QTest::mouseMove(&window_, QPoint(299, 199));
    WAIT_UNTIL(!w->isHovered());
    QTest::mouseMove(w, QPoint(30, 30));
    WAIT_UNTIL(tooltipVisible());
    EXPECT_EQ(Tooltip::sharedWidget()->property("text").toString(), QStringLiteral("Attach a file"));

    // Moving off the widget takes it away.
    QTest::mouseMove(&window_, QPoint(299, 199));
    WAIT_UNTIL(!tooltipVisible());
    QTest::mouseMove(w, QPoint(30, 30));
    WAIT_UNTIL(tooltipVisible());

    // A press hides it and disarms the tooltip until the pointer leaves and comes back.
    QTest::mousePress(w, Qt::LeftButton, {}, QPoint(30, 30));
    EXPECT_FALSE(tooltipVisible());
    QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(30, 30));
    w->fireTooltipTimer();
    EXPECT_FALSE(tooltipVisible());
}

TEST(ClickableTextWidgetTest, HoverSwapsTheTextColourOnlyForThemeColours)
{
    auto& themes = Styling::getThemesContainer();
    themes.loadThemesMeta(QString(), false);
    themes.setCurrentTheme(QStringLiteral("default"), true);

    QWidget window;
    window.resize(300, 120);
    auto layout = new QVBoxLayout(&window);
    const QColor hover(250, 0, 0);
    struct Case
    {
        const char* name;
        Styling::ThemeColorKey key;
        bool swaps;
    };
    const Case cases[] = {
        {"theme colour", Styling::ThemeColorKey(Styling::StyleVariable::TEXT_SOLID), true},
        {"invalid colour", Styling::ThemeColorKey(), false},
    };
    std::vector<Ui::ClickableTextWidget*> widgets;
    for (const auto& c : cases)
    {
        auto w = new Ui::ClickableTextWidget(&window, QFont(), c.key);
        w->setObjectName(QString::fromLatin1(c.name));
        w->setFixedHeight(30);
        w->setText(Data::FString(QStringLiteral("████")));
        w->setTextOffset(20);
        w->setHoverTextColor(hover);
        layout->addWidget(w);
        widgets.push_back(w);
    }
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    for (size_t i = 0; i < std::size(cases); ++i)
    {
        auto w = window.findChild<Ui::ClickableTextWidget*>(QString::fromLatin1(cases[i].name));
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->sizeHint().width(), 20 + QFontMetrics(QFont()).horizontalAdvance(QStringLiteral("████"))) << cases[i].name;
        const auto showsHover = [w, &hover] {
            const QImage image = w->grab().toImage();
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, 15) == hover)
                    return true;
            return false;
        };
        EXPECT_FALSE(showsHover()) << cases[i].name;
        QTest::mouseMove(w, QPoint(30, 15));
        WAIT_UNTIL(w->isHovered()) << cases[i].name;
        EXPECT_EQ(showsHover(), cases[i].swaps) << cases[i].name;
        QTest::mouseMove(&window, QPoint(299, 119));
        WAIT_UNTIL(!w->isHovered()) << cases[i].name;
        EXPECT_FALSE(showsHover()) << cases[i].name;
    }
}
