#include "gui/controls/general_dialog.h"
#include "gui/gui_settings.h"
#include "gui/utils/inter_connector.h"
#include "gui/utils/small_dialogs.h"
#include "gui/utils/utils.h"

#include <gtest/gtest.h>

#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDateTimeEdit>
#include <QtWidgets/QGraphicsDropShadowEffect>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QLabel>
#include <QtWidgets/QTextEdit>

#include <functional>

namespace
{
    // Runs the action on the next modal dialog once it is shown.
    void onNextDialog(std::function<void(Ui::GeneralDialog*)> action)
    {
        auto timer = new QTimer();
        timer->setInterval(10);
        QObject::connect(timer, &QTimer::timeout, [timer, action]()
        {
            auto dialog = Ui::GeneralDialog::activeInstance();
            if (!dialog || !dialog->isVisible())
                return;
            timer->stop();
            timer->deleteLater();
            action(dialog);
        });
        timer->start();
    }

    void click(Ui::GeneralDialog* dialog, const char* name)
    {
        auto button = dialog->findChild<QPushButton*>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr) << name;
        QTest::mouseClick(button, Qt::LeftButton);
    }

    QStringList texts(Ui::GeneralDialog* dialog)
    {
        QStringList result;
        for (auto label : dialog->findChildren<QLabel*>())
            result << label->text();
        return result;
    }

    class SmallDialogsTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            window_.resize(800, 600);
            window_.show();
            Utils::InterConnector::instance().setMainWindow(&window_);
        }

        void TearDown() override { Utils::InterConnector::instance().setMainWindow(nullptr); }

        QWidget window_;
    };
}

TEST_F(SmallDialogsTest, ConfirmationAnswersByItsButtonsAndKeys)
{
    QStringList seen;
    QWidget* parent = nullptr;
    onNextDialog([&seen, &parent](Ui::GeneralDialog* d)
    {
        seen = texts(d);
        parent = d->window();
        click(d, "acceptButton");
    });
    EXPECT_TRUE(Utils::getConfirmation(QStringLiteral("Cancel"), QStringLiteral("Yes"), QStringLiteral("Leave the chat?"), QStringLiteral("Leave")));
    EXPECT_TRUE(seen.contains(QStringLiteral("Leave the chat?")));
    EXPECT_TRUE(seen.contains(QStringLiteral("Leave")));
    EXPECT_EQ(parent, &window_) << "over the main window by default";

    onNextDialog([](Ui::GeneralDialog* d) { click(d, "left_button"); });
    EXPECT_FALSE(Utils::getConfirmation(QStringLiteral("Cancel"), QStringLiteral("Yes"), QStringLiteral("t"), QString()));

    onNextDialog([](Ui::GeneralDialog* d) { QTest::keyClick(d, Qt::Key_Escape); });
    EXPECT_FALSE(Utils::getConfirmationWithActionButton(QStringLiteral("Cancel"), QStringLiteral("Yes"), QStringLiteral("t"), QString()));

    onNextDialog([](Ui::GeneralDialog* d)
    {
        EXPECT_EQ(d->acceptButton()->role(), 2);
        EXPECT_EQ(d->acceptButton()->cursor().shape(), Qt::PointingHandCursor);
        QTest::keyClick(d, Qt::Key_Return);
    });
    EXPECT_TRUE(Utils::getConfirmationWithActionButton(QStringLiteral("Cancel"), QStringLiteral("Yes"), QStringLiteral("t"), QString()));
}

TEST_F(SmallDialogsTest, HubClosesDialogsUnlessTheyIgnoreIt)
{
    onNextDialog([](Ui::GeneralDialog*) { Q_EMIT Utils::InterConnector::instance().closeAnySemitransparentWindow({-1, 1}); });
    EXPECT_FALSE(Utils::getConfirmation(QStringLiteral("Cancel"), QStringLiteral("Yes"), QStringLiteral("t"), QString()));

    // The main window's resize request (0, 0) leaves it open; the user accepts.
    onNextDialog([](Ui::GeneralDialog* d)
    {
        Q_EMIT Utils::InterConnector::instance().closeAnySemitransparentWindow({0, 0});
        EXPECT_TRUE(d->isVisible());
        click(d, "acceptButton");
    });
    EXPECT_TRUE(Utils::getConfirmation(QStringLiteral("Cancel"), QStringLiteral("Yes"), QStringLiteral("t"), QString(), nullptr, nullptr, true));

    // A dialog without buttons is still closed by the hub.
    onNextDialog([](Ui::GeneralDialog* d)
    {
        EXPECT_EQ(d->acceptButton(), nullptr);
        EXPECT_EQ(d->cancelButton(), nullptr);
        Q_EMIT Utils::InterConnector::instance().closeAnySemitransparentWindow({-1, 1});
    });
    EXPECT_FALSE(Utils::getStyledConfirmation(QString(), QString(), QStringLiteral("text"), QStringLiteral("Title")));
}

TEST_F(SmallDialogsTest, InfoErrorAndOkDialogs)
{
    QStringList seen;
    onNextDialog([&seen](Ui::GeneralDialog* d)
    {
        seen = texts(d);
        click(d, "acceptButton");
    });
    EXPECT_TRUE(Utils::showInfoDialog(QStringLiteral("Close"), QStringLiteral("Done."), QStringLiteral("Info")));
    EXPECT_TRUE(seen.contains(QStringLiteral("Done.")));

    onNextDialog([&seen](Ui::GeneralDialog* d)
    {
        seen = texts(d);
        auto heading = d->findChild<QTextEdit*>(QStringLiteral("errorLabel"));
        auto error = d->findChild<QTextEdit*>(QStringLiteral("errorText"));
        ASSERT_NE(heading, nullptr);
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(heading->accessibleName(), QStringLiteral("AS GeneralPopup errorLabel"));
        EXPECT_EQ(heading->toPlainText(), QStringLiteral("Unfortunately, an error occurred:"));
        EXPECT_EQ(error->accessibleName(), QStringLiteral("AS GeneralPopup errorText"));
        EXPECT_EQ(error->toPlainText(), QStringLiteral("timeout"));
        click(d, "left_button");
    });
    EXPECT_FALSE(Utils::getErrorConfirmation(QStringLiteral("Cancel"), QStringLiteral("Retry"), QStringLiteral("Sending failed"), QStringLiteral("timeout")));
    EXPECT_TRUE(seen.contains(QStringLiteral("Sending failed")));

    // A long word is wrapped anywhere, never a dialog wider than its frame allows.
    onNextDialog([](Ui::GeneralDialog* d)
    {
        EXPECT_LE(d->width(), Utils::scaleValue(600));
        click(d, "acceptButton");
    });
    Utils::showOkMessage(QString(20000, u'x'));

    EXPECT_EQ(Utils::banConfirmationText(true, true), QStringLiteral("Are you sure you want to ban user to write in this channel?"));
    EXPECT_EQ(Utils::banConfirmationText(false, false), QStringLiteral("Are you sure you want to allow user to write in this chat?"));
}

TEST_F(SmallDialogsTest, EditTextTakesTypedTextAndEnter)
{
    onNextDialog([](Ui::GeneralDialog* d)
    {
        auto edit = d->findChild<QTextEdit*>(QStringLiteral("input_edit_control"));
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->textCursor().selectedText(), QStringLiteral("old name"));
        QTest::keyClicks(edit, QStringLiteral("New name"));
        QTest::keyClick(edit, Qt::Key_Return);
    });
    QString result;
    EXPECT_TRUE(Utils::getEditText(nullptr, QStringLiteral("old name"), QStringLiteral("Save"), QStringLiteral("Rename"), result));
    EXPECT_EQ(result, QStringLiteral("New name"));

    onNextDialog([](Ui::GeneralDialog* d)
    {
        auto edit = d->findChild<QTextEdit*>(QStringLiteral("input_edit_control"));
        QTest::keyClick(edit, Qt::Key_Return); // a line break: Enter does not accept here
        EXPECT_TRUE(d->isVisible());
        click(d, "left_button");
    });
    result.clear();
    EXPECT_FALSE(Utils::getEditText(nullptr, QStringLiteral("x"), QStringLiteral("Save"), QStringLiteral("Rename"), result, false));
}

TEST_F(SmallDialogsTest, CheckableRowLightsUpUnderTheMouse)
{
    Utils::CheckableInfoWidget widget(&window_);
    widget.setText(QStringLiteral("Clear all data from this device"));
    widget.setInfoText(QStringLiteral("You will be signed out."));
    widget.resize(400, 10);
    widget.move(37, 91);
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
    EXPECT_EQ(widget.checkBox()->accessibleName(), QStringLiteral("AS General checkBox"));

    const QPoint row = widget.checkBox()->geometry().center();
    QTest::mouseMove(&widget, QPoint(row.x(), 2));
    EXPECT_FALSE(widget.isHovered()) << "above the row";
    QTest::mouseMove(&widget, row);
    EXPECT_TRUE(QTest::qWaitFor([&widget]() { return widget.isHovered(); }));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&widget, &leave);
    EXPECT_FALSE(widget.isHovered());

    QTest::mouseClick(widget.checkBox(), Qt::LeftButton, {}, QPoint(6, widget.checkBox()->height() / 2));
    EXPECT_TRUE(widget.isChecked());
}

TEST_F(SmallDialogsTest, DeleteMessagesChoiceNeedsItsCheckBoxShown)
{
    Utils::DeleteMessagesWidget hidden(&window_, false, false);
    hidden.setText(QStringLiteral("Delete for all"));
    hidden.setInfoText(QStringLiteral("Messages will be deleted only for you"));
    hidden.setChecked(true);
    EXPECT_FALSE(hidden.isChecked());
    hidden.resize(300, 10);
    EXPECT_GT(hidden.height(), Utils::scaleValue(52));

    Utils::DeleteMessagesWidget shown(&window_, true, true);
    shown.setText(QStringLiteral("Delete for all"));
    shown.resize(300, 10);
    shown.show();
    // On the box itself, left of its text.
    QTest::mouseClick(shown.checkBox(), Qt::LeftButton, {}, QPoint(6, shown.checkBox()->height() / 2));
    EXPECT_TRUE(shown.isChecked());
    EXPECT_EQ(shown.height(), Utils::scaleValue(20) + shown.checkBox()->sizeHint().height());
}

TEST(PhoneValidator, DigitsWithOptionalLeadingPlus)
{
    struct Case
    {
        const char* input;
        bool allowPlus;
        QValidator::State state;
    };
    const Case cases[] = {
        {"+7 123", false, QValidator::Acceptable},
        {"+7 (912) 345-67-89", true, QValidator::Acceptable},
        {"7+12", true, QValidator::Invalid},
        {"7+12", false, QValidator::Acceptable},
        {"12a", true, QValidator::Invalid},
        {"", true, QValidator::Acceptable},
        {"١٢٣", true, QValidator::Invalid},
    };
    for (const auto& c : cases)
    {
        Utils::PhoneValidator validator(nullptr, c.allowPlus, false);
        QString input = QString::fromUtf8(c.input);
        int pos = 0;
        EXPECT_EQ(validator.validate(input, pos), c.state) << c.input;
    }
}

TEST_F(SmallDialogsTest, LinkInputAndScheduleTime)
{
    onNextDialog([](Ui::GeneralDialog* d)
    {
        auto edit = d->findChild<QLineEdit*>(QStringLiteral("urlEdit"));
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->accessibleName(), QStringLiteral("AS General urlEdit"));
        edit->clear();
        QTest::keyClicks(edit, QStringLiteral("  https://example.com/a  "));
        QTest::keyClick(edit, Qt::Key_Return);
    });
    QString link = QStringLiteral("old");
    EXPECT_TRUE(Utils::getLinkInput(nullptr, QStringLiteral("shown text"), link));
    EXPECT_EQ(link, QStringLiteral("https://example.com/a"));

    onNextDialog([](Ui::GeneralDialog* d) { click(d, "left_button"); });
    EXPECT_FALSE(Utils::getLinkInput(nullptr, QString(), link));
    EXPECT_EQ(link, QStringLiteral("https://example.com/a"));

    // Cancelling leaves the time as it was.
    qint64 time = 42;
    onNextDialog([](Ui::GeneralDialog* d) { click(d, "left_button"); });
    EXPECT_FALSE(Utils::pickScheduleTime(&window_, time, 0));
    EXPECT_EQ(time, 42);

    // A default in the past gives the standard proposal; more than a year ahead cannot be chosen.
    QDateTime latest;
    onNextDialog([&latest](Ui::GeneralDialog* d)
    {
        auto picker = d->findChild<QDateTimeEdit*>(QStringLiteral("ScheduledDateTimePicker"));
        ASSERT_NE(picker, nullptr);
        picker->setDateTime(QDateTime::currentDateTime().addDays(400));
        latest = picker->dateTime();
        click(d, "acceptButton");
    });
    EXPECT_TRUE(Utils::pickScheduleTime(&window_, time, 0));
    EXPECT_LE(time, QDateTime::currentDateTime().addSecs(31536000).toSecsSinceEpoch());
    EXPECT_EQ(time, latest.toSecsSinceEpoch());

    const qint64 future = QDateTime::currentDateTime().addDays(3).toSecsSinceEpoch();
    onNextDialog([](Ui::GeneralDialog* d) { click(d, "acceptButton"); });
    EXPECT_TRUE(Utils::pickScheduleTime(&window_, time, future));
    EXPECT_EQ(time, future);
}

TEST_F(SmallDialogsTest, ShadowFramesAndDropShadows)
{
    Ui::get_gui_settings()->setShadowWidth(8);
    QWidget framed;
    framed.setContentsMargins(1, 2, 3, 4);
    Utils::setShadowFrame(&framed, false);
    EXPECT_EQ(framed.contentsMargins(), QMargins(1, 2, 3, 4));
    EXPECT_EQ(framed.findChild<Utils::ShadowWidgetEventFilter*>(), nullptr);

    Utils::setShadowFrame(&framed, true, 1.7);
    EXPECT_EQ(framed.contentsMargins(), QMargins(9, 10, 11, 12));
    EXPECT_TRUE(framed.testAttribute(Qt::WA_TranslucentBackground));
    auto filter = framed.findChild<Utils::ShadowWidgetEventFilter*>();
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(filter->shadowWidth(), 8);
    framed.resize(100, 80);
    const QImage painted = framed.grab().toImage();
    EXPECT_EQ(qAlpha(painted.pixel(1, 40)), 0) << "with an offset the band starts half its width inside";
    EXPECT_GT(qAlpha(painted.pixel(10, 40)), 0) << "the shadow band is painted";
    EXPECT_EQ(qAlpha(painted.pixel(50, 40)), 0) << "the inside stays clear";

    QWidget popup;
    Utils::addDropShadow(&popup);
    auto effect = qobject_cast<QGraphicsDropShadowEffect*>(popup.graphicsEffect());
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->offset(), QPointF(0, Utils::scaleValue(2)));
    Ui::get_gui_settings()->setShadowWidth(0);
}
