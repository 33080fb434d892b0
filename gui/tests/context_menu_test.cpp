#include "gui/controls/context_menu.h"
#include "gui/controls/dialog_button.h"
#include "gui/styles/style_sheet_container.h"
#include "gui/styles/theme_colors.h"
#include "gui/styles/themes_container.h"

#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QScreen>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QPushButton>

#define WAIT_UNTIL(cond) ASSERT_TRUE(QTest::qWaitFor([&] { return bool(cond); })) << #cond

namespace
{
    QVariantMap command(const char* name)
    {
        return {{QStringLiteral("command"), QString::fromLatin1(name)}};
    }

    class ContextMenuTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            icon_ = dir_.filePath(QStringLiteral("copy.svg"));
            QFile f(icon_);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24"><rect x="5" y="5" width="14" height="14" rx="2" fill="none" stroke="#000" stroke-width="2"/></svg>)");
            f.close();

            window_.resize(400, 300);
            window_.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
            window_.activateWindow();

            menu_ = new Ui::ContextMenu(&window_);
            menu_->setObjectName(QStringLiteral("contextMenu"));
            menu_->addActionWithIcon(icon_, QStringLiteral("Copy"), command("copy"));
            menu_->addActionWithData(QStringLiteral("Reply"), command("reply"));
            menu_->addActionWithData(QStringLiteral("Delete"), command("delete"));
        }

        QRect screen() const { return QGuiApplication::primaryScreen()->geometry(); }

        QTemporaryDir dir_;
        QString icon_;
        QWidget window_;
        Ui::ContextMenu* menu_ = nullptr;
    };
}

TEST_F(ContextMenuTest, PlacesItselfInsideTheScreen)
{
    const QRect s = screen();
    const QSize hint = menu_->sizeHint();
    struct Case
    {
        const char* name;
        QPoint at;
        bool invertRight;
        QPoint expected;
    };
    const Case cases[] = {
        {"room enough", QPoint(100, 100), false, QPoint(100, 100)},
        {"near the right edge", QPoint(s.right() - 10, 100), false, QPoint(s.right() - hint.width(), 100)},
        {"near the bottom opens upwards", QPoint(100, s.bottom() - 10), false, QPoint(100, s.bottom() - 10 - hint.height())},
        {"invert right", QPoint(300, 100), true, QPoint(300 - hint.width(), 100)},
    };
    for (const auto& c : cases)
    {
        QSignalSpy hidden(menu_, &Ui::ContextMenu::hidden);
        menu_->setInvertRight(c.invertRight);
        menu_->popup(c.at);
        WAIT_UNTIL(menu_->isVisible()) << c.name;
        EXPECT_EQ(menu_->geometry().topLeft(), c.expected) << c.name;
        menu_->hide();
        EXPECT_EQ(hidden.count(), 1) << c.name;
    }
}

TEST_F(ContextMenuTest, ReportsTheChosenCommand)
{
    QSignalSpy triggered(menu_, &QMenu::triggered);
    menu_->popup(QPoint(100, 100));
    WAIT_UNTIL(menu_->isVisible());
    const auto reply = menu_->findAction(QStringLiteral("reply"));
    ASSERT_NE(reply, nullptr);
    const QPoint at = menu_->actionGeometry(reply).center();
    QTest::mouseMove(menu_, at);
    QTest::mouseClick(menu_, Qt::LeftButton, {}, at);
    ASSERT_EQ(triggered.count(), 1);
    EXPECT_EQ(triggered.at(0).at(0).value<QAction*>()->data().toMap().value(QStringLiteral("command")), QStringLiteral("reply"));
    WAIT_UNTIL(!menu_->isVisible());

    // By keyboard: the first row, then Return.
    menu_->popup(QPoint(100, 100));
    WAIT_UNTIL(menu_->isVisible());
    QTest::keyClick(menu_, Qt::Key_Down);
    QTest::keyClick(menu_, Qt::Key_Return);
    ASSERT_EQ(triggered.count(), 2);
    EXPECT_EQ(triggered.at(1).at(0).value<QAction*>()->data().toMap().value(QStringLiteral("command")), QStringLiteral("copy"));
}

TEST_F(ContextMenuTest, ReleaseOutsideClosesOnlyWhenAsked)
{
    menu_->popup(QPoint(100, 100));
    WAIT_UNTIL(menu_->isVisible());
    const QPoint outside(menu_->width() + 40, menu_->height() + 40);
    QTest::mouseRelease(menu_, Qt::LeftButton, {}, outside);
    EXPECT_TRUE(menu_->isVisible());
    menu_->setCloseOnOutsideRelease(true);
    QTest::mouseRelease(menu_, Qt::LeftButton, {}, outside);
    WAIT_UNTIL(!menu_->isVisible());
}

TEST_F(ContextMenuTest, FindsAndModifiesActionsByCommand)
{
    EXPECT_EQ(menu_->findAction(QStringLiteral("forward")), nullptr);
    EXPECT_FALSE(menu_->modifyAction(QStringLiteral("forward"), icon_, QStringLiteral("x"), {}, false));
    EXPECT_EQ(menu_->actions().size(), 3);

    ASSERT_TRUE(menu_->modifyAction(QStringLiteral("delete"), icon_, QStringLiteral("Delete for all"), command("delete_all"), false));
    EXPECT_FALSE(menu_->hasAction(QStringLiteral("delete")));
    auto changed = menu_->findAction(QStringLiteral("delete_all"));
    ASSERT_NE(changed, nullptr);
    EXPECT_EQ(changed->text(), QStringLiteral("Delete for all"));
    EXPECT_FALSE(changed->isEnabled());
    EXPECT_FALSE(changed->icon().isNull());

    menu_->removeAction(QStringLiteral("reply"));
    EXPECT_FALSE(menu_->hasAction(QStringLiteral("reply")));
    EXPECT_EQ(menu_->actions().size(), 2);
}

TEST_F(ContextMenuTest, FlatMenuOpensUnderItsButtonAndQuitsOnCtrlQ)
{
    auto button = new QPushButton(QStringLiteral("Status"), &window_);
    button->setGeometry(50, 50, 120, 30);
    button->show();
    auto menu = new Ui::FlatMenu(button);
    menu->addAction(QStringLiteral("Do not disturb"));
    menu->setExpandDirection(Qt::AlignBottom);
    QSignalSpy quit(menu, &Ui::FlatMenu::quitApp);

    menu->popup(button->mapToGlobal(QPoint(0, 0)));
    WAIT_UNTIL(menu->isVisible());
    EXPECT_EQ(menu->geometry().topLeft(), button->mapToGlobal(button->rect().bottomLeft()) + QPoint(0, 11));

    QTest::keyClick(menu, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(quit.count(), 1);
    WAIT_UNTIL(!menu->isVisible());
}

// The menu and the dialog buttons take the theme's colours in light and dark; with
// TESSARY_GRAB_DIR set the pictures are written there to be looked at.
TEST_F(ContextMenuTest, FollowsTheTheme)
{
    auto& themes = Styling::getThemesContainer();
    themes.loadThemesMeta(QString(), false);
    themes.loadThemesMeta(QString(), true);
    for (const bool dark : {false, true})
    {
        themes.setCurrentTheme(dark ? themes.getDarkThemeId() : QStringLiteral("default"));
        Ui::ContextMenu menu(&window_);
        menu.addActionWithIcon(icon_, QStringLiteral("Copy"), command("copy"));
        menu.addActionWithData(QStringLiteral("Reply"), command("reply"));
        auto more = menu.addSubMenu(icon_, QStringLiteral("More"));
        more->addActionWithData(QStringLiteral("Pin"), command("pin"));
        menu.addActionWithData(QStringLiteral("Delete"), command("delete"));
        menu.popup(QPoint(100, 100));
        WAIT_UNTIL(menu.isVisible());
        const QImage image = menu.grab().toImage();
        EXPECT_EQ(image.pixelColor(image.width() - 3, image.height() / 2), Styling::getColor(Styling::StyleVariable::BASE_GLOBALWHITE))
            << (dark ? "dark" : "light");

        QWidget panel;
        panel.resize(360, 80);
        Styling::setStyleSheet(&panel, std::make_unique<Styling::ArrayStyleSheetGenerator>(
            QStringLiteral("QWidget { background-color: %1; }"), std::vector<Styling::ThemeColorKey>{Styling::ThemeColorKey(Styling::StyleVariable::BASE_GLOBALWHITE)}));
        auto row = new QHBoxLayout(&panel);
        row->addWidget(new Ui::DialogButton(&panel, QStringLiteral("Cancel"), Ui::Secondary));
        row->addWidget(new Ui::DialogButton(&panel, QStringLiteral("Delete"), Ui::Attention));
        row->addWidget(new Ui::DialogButton(&panel, QStringLiteral("OK"), Ui::Primary));
        panel.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));

        const QString dir = qEnvironmentVariable("TESSARY_GRAB_DIR");
        if (!dir.isEmpty())
        {
            const QString suffix = dark ? QStringLiteral("dark") : QStringLiteral("light");
            image.save(dir + QStringLiteral("/menu-context-") + suffix + QStringLiteral(".png"));
            panel.grab().save(dir + QStringLiteral("/dialog-buttons-") + suffix + QStringLiteral(".png"));
        }
        menu.hide();
    }
    themes.setCurrentTheme(QStringLiteral("default"));
}
