// The standard dialog inside its window: the dimmed background, the panel, the buttons and keys,
// and the hub's close requests.
#include "gui/controls/toast.h"
#include "gui/controls/general_dialog.h"
#include "gui/controls/semitransparent_window_animated.h"
#include "gui/styles/fonts.h"
#include "gui/styles/themes_container.h"
#include "gui/utils/inter_connector.h"
#include "gui/utils/utils.h"

#include <gtest/gtest.h>

#include <QtCore/QTimer>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QBoxLayout>
#include <QtGui/QTextCursor>
#include <QtWidgets/QLabel>
#include <QtWidgets/QTextBrowser>

#include <functional>
#include <memory>

#define WAIT_UNTIL(cond) ASSERT_TRUE(QTest::qWaitFor([&] { return bool(cond); })) << #cond

namespace
{
    using Dialog = Ui::GeneralDialog;

    // Runs the action once on the next dialog shown by execute.
    void onNextDialog(std::function<void(Dialog*)> action)
    {
        auto timer = new QTimer();
        timer->setInterval(5);
        QObject::connect(timer, &QTimer::timeout, [timer, action]()
        {
            auto dialog = Dialog::activeInstance();
            if (!dialog || !dialog->isVisible())
                return;
            timer->stop();
            timer->deleteLater();
            action(dialog);
        });
        timer->start();
    }

    void click(Dialog* d, const char* name)
    {
        auto button = d->findChild<QPushButton*>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr) << name;
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // Clicks the window left of the panel, on whatever widget is there (the dimmed background).
    void clickBesidePanel(Dialog* d)
    {
        QWidget* window = d->window();
        const QRect panel(d->getMainHost()->mapTo(window, QPoint(0, 0)), d->getMainHost()->size());
        const QPoint at(panel.left() / 2, panel.center().y());
        QWidget* target = window->childAt(at);
        ASSERT_NE(target, nullptr);
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(window, at));
    }

    class GeneralDialogTest : public ::testing::Test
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
            window_.resize(900, 700);
            Utils::InterConnector::instance().setMainWindow(&window_);
            window_.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
        }

        void TearDown() override { Utils::InterConnector::instance().setMainWindow(nullptr); }

        std::unique_ptr<Dialog> pairDialog(const Dialog::Options& options = {})
        {
            std::unique_ptr<Dialog> d(new Dialog(nullptr, &window_, options));
            d->addLabel(QStringLiteral("Delete chat"));
            d->addText(QStringLiteral("Are you sure?"), Utils::scaleValue(12));
            d->addButtonsPair(QStringLiteral("Cancel"), QStringLiteral("Delete"));
            return d;
        }

        QWidget window_;
    };
}

TEST_F(GeneralDialogTest, ShowsCentredOverTheDimmedWindowAndAnswersByMouse)
{
    auto d = pairDialog();
    EXPECT_FALSE(d->getBackground()->isVisible()) << "hidden until executed";
    bool checked = false;
    onNextDialog([this, &checked](Dialog* shown)
    {
        auto background = shown->getBackground();
        EXPECT_EQ(shown->window(), &window_);
        EXPECT_EQ(shown->parentWidget(), background);
        EXPECT_TRUE(background->isVisible());
        EXPECT_EQ(background->geometry(), window_.rect()) << "the veil covers the whole window";
        EXPECT_TRUE(Dialog::isActive());
        EXPECT_EQ(Dialog::activeInstance(&window_), shown);
        EXPECT_EQ(Dialog::activeInstance(background), nullptr) << "another window has no dialog";
        EXPECT_EQ(Ui::semiwindowsCount(&window_), 1);

        auto panel = shown->getMainHost();
        EXPECT_EQ(panel->width(), Utils::scaleValue(360));
        const QRect inWindow(panel->mapTo(&window_, QPoint(0, 0)), panel->size());
        EXPECT_LE(std::abs(inWindow.center().x() - window_.rect().center().x()), 1) << "centred horizontally";
        EXPECT_LE(std::abs(inWindow.center().y() - window_.rect().center().y()), 1) << "centred vertically";
        checked = true;
        click(shown, "acceptButton");
    });
    EXPECT_TRUE(d->showInCenter());
    EXPECT_TRUE(checked);
    EXPECT_FALSE(Dialog::isActive());
    EXPECT_EQ(Dialog::activeInstance(), nullptr);
    WAIT_UNTIL(!d->getBackground()->isVisible());

    onNextDialog([](Dialog* shown) { click(shown, "left_button"); });
    EXPECT_FALSE(d->showInCenter()) << "the left button rejects";
}

TEST_F(GeneralDialogTest, KeysAcceptRejectOrAreSwallowed)
{
    struct Case
    {
        const char* what;
        int key;
        std::function<void(Dialog*)> prepare;
        Dialog::Options options;
        bool stillOpen;
        bool accepted;
    };
    Dialog::Options ignoreEnter;
    ignoreEnter.ignoreEnter = true;
    const Case cases[] = {
        {"Return accepts", Qt::Key_Return, {}, {}, false, true},
        {"Enter accepts", Qt::Key_Enter, {}, {}, false, true},
        {"Escape rejects", Qt::Key_Escape, {}, {}, false, false},
        {"Return with the main button disabled", Qt::Key_Return, [](Dialog* d) { d->setButtonActive(false); }, {}, true, false},
        {"Return with ignoreEnter", Qt::Key_Return, {}, ignoreEnter, true, false},
        {"Enter with ignoreEnter", Qt::Key_Enter, {}, ignoreEnter, true, false},
        {"an ignored Escape", Qt::Key_Escape, [](Dialog* d) { d->setIgnoredKeys({Qt::Key_Escape}); }, {}, true, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto d = pairDialog(c.options);
        if (c.prepare)
            c.prepare(d.get());
        QSignalSpy popups(&Utils::InterConnector::instance(), &Utils::InterConnector::closeAnyPopupWindow);
        bool open = false;
        onNextDialog([&open, &c](Dialog* shown)
        {
            QTest::keyClick(shown, Qt::Key(c.key));
            QCoreApplication::processEvents();
            open = shown->isVisible();
            if (open)
                click(shown, "left_button");
        });
        EXPECT_EQ(d->showInCenter(), c.accepted);
        EXPECT_EQ(open, c.stillOpen);
        if (c.key == Qt::Key_Escape && !c.stillOpen)
        {
            ASSERT_EQ(popups.size(), 1);
            EXPECT_EQ(popups[0][0].value<Utils::CloseWindowInfo>(), (Utils::CloseWindowInfo{-1, 0}));
        }
    }

    // With only a cancel button, that button is the main one: Return accepts.
    std::unique_ptr<Dialog> d(new Dialog(nullptr, &window_));
    d->addCancelButton(QStringLiteral("Close"));
    onNextDialog([](Dialog* shown) { QTest::keyClick(shown, Qt::Key_Return); });
    EXPECT_TRUE(d->showInCenter());
}

TEST_F(GeneralDialogTest, CloseRequestsRejectUnlessIgnored)
{
    auto& hub = Utils::InterConnector::instance();

    // The main window's resize (0, 0) is ignored by default; (-1, 0) rejects.
    {
        auto d = pairDialog();
        bool openAfterResize = false;
        onNextDialog([&hub, &openAfterResize](Dialog* shown)
        {
            Q_EMIT hub.closeAnyPopupWindow({0, 0});
            openAfterResize = shown->isVisible();
            Q_EMIT hub.closeAnyPopupWindow({-1, 0});
        });
        EXPECT_FALSE(d->showInCenter());
        EXPECT_TRUE(openAfterResize);
    }

    // A real click on the dimmed background sends (-1, 1), which rejects.
    {
        auto d = pairDialog();
        QSignalSpy closes(&hub, &Utils::InterConnector::closeAnySemitransparentWindow);
        onNextDialog([](Dialog* shown) { clickBesidePanel(shown); });
        EXPECT_FALSE(d->showInCenter());
        ASSERT_EQ(closes.size(), 1);
        EXPECT_EQ(closes[0][0].value<Utils::CloseWindowInfo>(), (Utils::CloseWindowInfo{-1, 1}));
    }

    // A press inside the dialog but outside its panel rejects too; inside the panel it does not.
    {
        auto d = pairDialog();
        bool openAfterPanelClick = false;
        onNextDialog([&openAfterPanelClick](Dialog* shown)
        {
            QTest::mouseClick(shown->getMainHost(), Qt::LeftButton, {}, QPoint(5, 5));
            openAfterPanelClick = shown->isVisible();
            const QPoint panelTop = shown->getMainHost()->mapTo(shown, QPoint(10, 0));
            QTest::mouseClick(shown, Qt::LeftButton, {}, QPoint(panelTop.x(), panelTop.y() / 2));
        });
        EXPECT_FALSE(d->showInCenter());
        EXPECT_TRUE(openAfterPanelClick);
    }

    // Listing (-1, 1) or not being rejectable keeps the dialog open.
    Dialog::Options listed;
    listed.ignoredInfos.append({-1, 1});
    Dialog::Options notRejectable;
    notRejectable.rejectable = false;
    for (const auto& options : {listed, notRejectable})
    {
        auto d = pairDialog(options);
        bool open = false;
        onNextDialog([this, &open](Dialog* shown)
        {
            clickBesidePanel(shown);
            QCoreApplication::processEvents();
            open = shown->isVisible();
            Ui::setTouchSwallowed(&window_, false);
            click(shown, "acceptButton");
        });
        EXPECT_TRUE(d->showInCenter());
        EXPECT_TRUE(open);
    }

    // Without animation the background stays transparent but still catches the click.
    Dialog::Options still;
    still.withAnimation = false;
    auto d = pairDialog(still);
    int step = -1;
    onNextDialog([&step](Dialog* shown)
    {
        step = shown->getBackground()->step();
        clickBesidePanel(shown);
    });
    EXPECT_FALSE(d->showInCenter());
    EXPECT_EQ(step, 0);

    // The hub's accept request accepts.
    auto accepted = pairDialog();
    onNextDialog([&hub](Dialog*) { Q_EMIT hub.acceptGeneralDialog(); });
    EXPECT_TRUE(accepted->showInCenter());
}

TEST_F(GeneralDialogTest, TitleAndPanelSizes)
{
    Dialog::Options options;
    options.fixedWidth = 0;
    Dialog d(nullptr, &window_, options);
    EXPECT_EQ(d.getMainHost()->width(), Utils::scaleValue(360));
    EXPECT_EQ(d.headerHeight(), 0);

    auto label = d.addLabel(QStringLiteral("Hi"), Qt::AlignHCenter | Qt::AlignTop, -1, 1);
    const QFont font = label->font();
    const int w = Utils::scaleValue(360) - 2 * Utils::scaleValue(16);
    ASSERT_LT(label->maximumWidth(), w);
    const QMargins margins = label->parentWidget()->layout()->contentsMargins();
    EXPECT_EQ(margins.left(), Utils::scaleValue(16) + (w - label->maximumWidth()) / 2) << "a short centred title is centred by its margin";
    EXPECT_EQ(margins.top(), Utils::scaleValue(8));
    EXPECT_GT(d.headerHeight(), 0);

    // A second title only replaces the text.
    auto second = d.addLabel(QStringLiteral("Another"), Fonts::appFontScaled(30), Qt::AlignLeft | Qt::AlignVCenter);
    EXPECT_EQ(second, label);
    EXPECT_EQ(label->text(), QStringLiteral("Another"));
    EXPECT_EQ(label->font(), font);
    EXPECT_EQ(label->parentWidget()->layout()->contentsMargins(), margins);

    // The attention box and the error block stay inside the fixed panel, however long their text.
    Dialog boxed(nullptr, &window_);
    boxed.addAttentionText(QStringLiteral("Messages cannot be restored once the chat is deleted from every device."));
    boxed.addError(QStringLiteral("The server did not answer in time."));
    boxed.addButtonsPair(QStringLiteral("Cancel"), QStringLiteral("Delete"));
    boxed.getMainHost()->adjustSize();
    boxed.getMainHost()->layout()->activate();
    EXPECT_EQ(boxed.getMainHost()->width(), Utils::scaleValue(360));
    EXPECT_LE(boxed.getMainHost()->layout()->minimumSize().width(), Utils::scaleValue(360));
    for (auto edit : boxed.findChildren<QTextBrowser*>())
    {
        QTextCursor cursor(edit->document());
        cursor.setPosition(1);
        EXPECT_EQ(cursor.charFormat().foreground().color(), Styling::getColor(Styling::StyleVariable::SECONDARY_ATTENTION)) << edit->accessibleName().toStdString();
    }
    EXPECT_EQ(boxed.findChildren<QTextBrowser*>().size(), 2);

    Dialog::Options wide;
    wide.fixedWidth = 500;
    Dialog d500(nullptr, &window_, wide);
    EXPECT_EQ(d500.getMainHost()->width(), Utils::scaleValue(500));

    // Margins before the title or text exist change nothing and do not crash.
    Dialog bare(nullptr, &window_);
    bare.setHeaderMargins(1, 2, 3, 4);
    bare.setTextMargins(1, 2, 3, 4);
    EXPECT_EQ(bare.takeAcceptButton(), nullptr);
    bare.setButtonActive(false);
    bare.setAcceptButtonText(QStringLiteral("x"));
}

TEST_F(GeneralDialogTest, ButtonFlagsAndDisabledReasons)
{
    // Flags 4 and 8: both clicks are reported and neither ends the dialog.
    std::unique_ptr<Dialog> d(new Dialog(nullptr, &window_));
    d->addButtonsPair(QStringLiteral("Back"), QStringLiteral("Continue"), 4 | 8);
    QSignalSpy lefts(d.get(), &Dialog::leftButtonClicked);
    QSignalSpy rights(d.get(), &Dialog::rightButtonClicked);
    onNextDialog([&lefts, &rights](Dialog* shown)
    {
        click(shown, "left_button");
        click(shown, "acceptButton");
        ASSERT_TRUE(QTest::qWaitFor([&] { return lefts.size() == 1 && rights.size() == 1; }));
        EXPECT_TRUE(shown->isVisible());
        shown->done(QDialog::Accepted);
    });
    EXPECT_TRUE(d->showInCenter());

    // Disabling clears the reason: it must be set after.
    for (const bool reasonAfter : {true, false})
    {
        SCOPED_TRACE(reasonAfter ? "reason after disabling" : "reason before disabling");
        qDeleteAll(window_.findChildren<Ui::Toast*>(QStringLiteral("toast")));
        auto dialog = pairDialog();
        if (!reasonAfter)
            dialog->setDisableReasonsToastText(QStringLiteral("Choose someone first"));
        dialog->setButtonActive(false);
        if (reasonAfter)
            dialog->setDisableReasonsToastText(QStringLiteral("Choose someone first"));
        QStringList toasts;
        onNextDialog([this, &toasts](Dialog* shown)
        {
            click(shown, "acceptButton");
            QCoreApplication::processEvents();
            EXPECT_TRUE(shown->isVisible()) << "a disabled button does not accept";
            for (auto label : window_.findChildren<Ui::Toast*>(QStringLiteral("toast")))
                toasts << label->getText();
            click(shown, "left_button");
        });
        EXPECT_FALSE(dialog->showInCenter());
        EXPECT_EQ(toasts, reasonAfter ? QStringList{QStringLiteral("Choose someone first")} : QStringList{});
    }
}

TEST_F(GeneralDialogTest, ExecuteSurvivesItsDialogAndGuard)
{
    // The guard destroyed while the dialog runs sets bit 1.
    auto guard = new QObject();
    auto d = pairDialog();
    onNextDialog([guard](Dialog* shown)
    {
        delete guard;
        QTest::keyClick(shown, Qt::Key_Return);
    });
    EXPECT_EQ(d->execute(guard), Dialog::ExecAccepted | Dialog::ExecGuardDestroyed);

    // The dialog destroyed while it runs: no accept bit, nothing of it touched.
    auto owned = pairDialog().release();
    onNextDialog([](Dialog* shown)
    {
        QTest::keyClick(shown, Qt::Key_Return);
        delete shown;
    });
    EXPECT_EQ(owned->execute(nullptr), 0);
    EXPECT_EQ(Dialog::activeInstance(), nullptr);
}
