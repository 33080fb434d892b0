#include "gui/controls/custom_button.h"
#include "gui/controls/tooltip/tooltip.h"

#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>

#define WAIT_UNTIL(cond) ASSERT_TRUE(QTest::qWaitFor([&] { return bool(cond); })) << #cond

namespace
{
    const QColor normalColor(200, 0, 0);
    const QColor hoverColor(0, 200, 0);
    const QColor pressedColor(0, 0, 200);
    const QColor activeColor(200, 200, 0);
    const QColor disabledColor(90, 90, 90);
    const QColor hoverBackground(20, 120, 220);

    using Color = Ui::CustomButton::Color;

    // What the button itself paints, without the window's background behind it.
    QImage shot(QWidget* w)
    {
        QImage image(w->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        w->render(&image, {}, {}, QWidget::DrawChildren);
        return image;
    }

    class CustomButtonTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // A 24-px icon filled edge to edge, so every image pixel shows the tint.
            icon_ = dir_.filePath(QStringLiteral("square.svg"));
            QFile f(icon_);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24"><rect width="24" height="24" fill="#000"/></svg>)");
            f.close();

            window_.resize(300, 120);
            auto layout = new QHBoxLayout(&window_);
            auto button = new Ui::CustomButton(&window_, icon_, QSize(24, 24), Color(normalColor));
            button->setObjectName(QStringLiteral("button"));
            button->setFixedSize(40, 40);
            layout->addWidget(button);
            layout->addStretch();
            window_.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
            QTest::mouseMove(&window_, QPoint(299, 119));
        }

        void TearDown() override { Tooltip::hide(); }

        Ui::CustomButton* button() { return window_.findChild<Ui::CustomButton*>(QStringLiteral("button")); }
        QColor pixel(const QPoint& p) { return shot(button()).pixelColor(p); }

        QTemporaryDir dir_;
        QString icon_;
        QWidget window_;
    };
}

TEST_F(CustomButtonTest, DrawsTheImageOfEachState)
{
    auto b = button();
    b->setHoverColor(Color(hoverColor));
    b->setPressedColor(Color(pressedColor));
    b->setActiveColor(Color(activeColor));
    const QPoint centre(20, 20);
    const QPoint corner(1, 1); // outside the centred 24-px icon

    EXPECT_EQ(pixel(centre), normalColor);
    EXPECT_EQ(pixel(corner).alpha(), 0);

    QTest::mouseMove(b, centre);
    WAIT_UNTIL(b->isHovered());
    EXPECT_EQ(pixel(centre), hoverColor);

    QTest::mousePress(b, Qt::LeftButton, {}, centre);
    EXPECT_EQ(pixel(centre), pressedColor);
    QTest::mouseRelease(b, Qt::LeftButton, {}, centre);
    EXPECT_EQ(pixel(centre), hoverColor);

    // Checked: the active image wins over hover.
    b->setCheckable(true);
    QTest::mouseClick(b, Qt::LeftButton, {}, centre);
    EXPECT_TRUE(b->isActive());
    EXPECT_EQ(pixel(centre), activeColor);

    // Disabled without a disabled image keeps the others; with one it shows it.
    b->setChecked(false);
    QTest::mouseMove(&window_, QPoint(299, 119));
    WAIT_UNTIL(!b->isHovered());
    b->setEnabled(false);
    EXPECT_EQ(pixel(centre), normalColor);
    b->setDisabledColor(Color(disabledColor));
    EXPECT_EQ(pixel(centre), disabledColor);

    // Forced hover shows the hover image whatever the state.
    b->setEnabled(true);
    b->setForceHoverImage(true);
    EXPECT_EQ(pixel(centre), hoverColor);
}

TEST_F(CustomButtonTest, WithoutAnImageTheButtonIsInvisible)
{
    Ui::CustomButton empty(&window_);
    EXPECT_EQ(empty.minimumSize(), QSize(0, 0));
    empty.setHoverColor(Color(hoverColor)); // no default image: nothing to render
    empty.resize(30, 30);
    const auto image = shot(&empty);
    EXPECT_EQ(image.pixelColor(15, 15).alpha(), 0);
}

TEST_F(CustomButtonTest, CapsuleBackgroundFollowsHover)
{
    auto b = button();
    b->clearIcons();
    b->setBackgroundShape(2);
    b->setFixedSize(80, 30);
    b->setHoverBackgroundColor(Color(hoverBackground));
    QTest::mouseMove(b, QPoint(40, 15));
    WAIT_UNTIL(b->isHovered());
    WAIT_UNTIL(pixel({40, 15}) == hoverBackground);
    EXPECT_EQ(pixel({0, 0}).alpha(), 0);  // the corners stay empty: the ends are half circles
    EXPECT_EQ(pixel({79, 29}).alpha(), 0);
    EXPECT_EQ(pixel({3, 15}), hoverBackground); // the round end reaches the edge at mid-height
}

TEST_F(CustomButtonTest, ClicksAndReleases)
{
    auto b = button();
    QSignalSpy clicked(b, &QAbstractButton::clicked);
    QSignalSpy withButtons(b, &Ui::CustomButton::clickedWithButtons);
    QSignalSpy press(b, &Ui::CustomButton::changedPress);

    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(clicked.count(), 1);
    ASSERT_EQ(withButtons.count(), 1);
    EXPECT_EQ(withButtons.at(0).at(0).value<Qt::MouseButtons>(), Qt::MouseButtons(Qt::LeftButton));

    // Released outside: still reported with its button, but no click.
    QTest::mousePress(b, Qt::LeftButton, {}, QPoint(20, 20));
    QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(200, 20));
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_EQ(withButtons.count(), 2);

    QTest::mouseClick(b, Qt::RightButton, {}, QPoint(20, 20));
    EXPECT_EQ(withButtons.at(2).at(0).value<Qt::MouseButtons>(), Qt::MouseButtons(Qt::RightButton));
    EXPECT_EQ(press.count(), 6);
    EXPECT_FALSE(b->isPressed());
}

TEST_F(CustomButtonTest, ReturnClicksWithoutToggling)
{
    auto b = button();
    b->setCheckable(true);
    b->setFocusPolicy(Qt::StrongFocus);
    QSignalSpy clicked(b, &QAbstractButton::clicked);
    b->setFocus();
    WAIT_UNTIL(b->hasFocus());
    QTest::keyClick(b, Qt::Key_Return);
    QTest::keyClick(b, Qt::Key_Enter, Qt::KeypadModifier);
    QTest::keyClick(b, Qt::Key_Space);
    EXPECT_EQ(clicked.count(), 2);
    EXPECT_FALSE(b->isChecked());
}

TEST_F(CustomButtonTest, TextColourFollowsHoverAndPress)
{
    auto b = button();
    b->clearIcons();
    b->setFixedSize(120, 30);
    b->setText(QStringLiteral("██████"));
    b->setTextColor(Color(normalColor));
    b->setHoverTextColor(Color(hoverColor));
    b->setPressedTextColor(Color(pressedColor));
    const auto textShows = [&](const QColor& c) {
        const auto image = shot(b);
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, 15) == c)
                return true;
        return false;
    };
    EXPECT_TRUE(textShows(normalColor));
    QTest::mouseMove(b, QPoint(60, 15));
    WAIT_UNTIL(b->isHovered());
    EXPECT_TRUE(textShows(hoverColor));
    QTest::mousePress(b, Qt::LeftButton, {}, QPoint(60, 15));
    EXPECT_TRUE(textShows(pressedColor));
    QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(60, 15));
    EXPECT_TRUE(textShows(normalColor)); // the release restores the normal colour, pointer inside or not
}

TEST_F(CustomButtonTest, TooltipAfterHover)
{
    auto b = button();
    b->setCustomToolTip(QStringLiteral("Close"));
    QTest::mouseMove(b, QPoint(20, 20));
    WAIT_UNTIL(Tooltip::sharedWidget() && Tooltip::sharedWidget()->isVisible());
    EXPECT_EQ(Tooltip::sharedWidget()->property("text").toString(), QStringLiteral("Close"));
    QTest::mousePress(b, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_FALSE(Tooltip::sharedWidget()->isVisible());
    QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(20, 20));
}
