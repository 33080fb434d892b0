// Whole-window screenshots of the main client's screens at this stage, in each colour scheme:
// the login page's two steps and the signed-in window. `make screenshots` runs these; they are
// written to <build>/screenshots/<area>-<what>-<scheme>.png.

#include "testing/gui_scenario/scenario_test.h"
#include "testing/messenger_service/avatars.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QJsonArray>
#include <QtGui/QImage>

namespace
{
    class screenshots : public gui_scenario::scenario_test, public ::testing::WithParamInterface<QString>
    {
    };
}

TEST_P(screenshots, login_page_and_signed_in_window)
{
    const QString scheme = GetParam();
    auto& alice = start_client(QStringLiteral("alice"));
    ASSERT_TRUE(alice.wait_visible(QStringLiteral("uinInput")));
    ASSERT_TRUE(alice.set_scheme(scheme));
    EXPECT_TRUE(save_screenshot(alice, QStringLiteral("login"), QStringLiteral("email"), scheme));

    ASSERT_TRUE(alice.type(QStringLiteral("uinInput"), typed_login(QStringLiteral("alice@tessary.test"))));
    ASSERT_TRUE(alice.click(QStringLiteral("nextButton")));
    ASSERT_TRUE(alice.wait_visible(QStringLiteral("passwordInput")));
    ASSERT_TRUE(alice.type(QStringLiteral("passwordInput"), QStringLiteral("alice-demo")));
    ASSERT_TRUE(alice.wait_for(
        QStringLiteral("nextButton"), [](const gui_scenario::widget_state& w) { return w.enabled(); }, "being enabled"));
    EXPECT_TRUE(save_screenshot(alice, QStringLiteral("login"), QStringLiteral("password"), scheme));

    ASSERT_TRUE(alice.click(QStringLiteral("nextButton")));
    ASSERT_TRUE(alice.wait_visible(QStringLiteral("appPage")));
    EXPECT_TRUE(save_screenshot(alice, QStringLiteral("main"), QStringLiteral("signed-in"), scheme));
}

// The toolkit over live data: a formatted message at two widths, contacts with and without their
// own pictures, the standard confirmation dialog and a context menu.
TEST_P(screenshots, toolkit_text_avatars_dialog_and_menu)
{
    const QString scheme = GetParam();
    auto& alice = start_client(QStringLiteral("alice"));
    ASSERT_TRUE(alice.sign_in(typed_login(QStringLiteral("alice@tessary.test")), QStringLiteral("alice-demo")));
    ASSERT_TRUE(alice.set_scheme(scheme));

    const auto preview = [](const char* what) {
        return QJsonObject{ { QStringLiteral("cmd"), QStringLiteral("preview") }, { QStringLiteral("what"), QLatin1String(what) } };
    };
    ASSERT_TRUE(alice.wait_reply(preview("page"), [](const QJsonObject& r) { return r.value(QLatin1String("contacts")).toArray().size() >= 6; },
                                 "the contacts arriving"));
    // The contacts are shown by their names, which come from the core with the contact list.
    ASSERT_TRUE(alice.wait_reply(preview("state"), [](const QJsonObject& r) { return r.value(QLatin1String("named")).toBool(); },
                                 "showing the contacts' names"));
    // Some demo colleagues have pictures and some do not: wait until exactly those with one show it.
    ASSERT_TRUE(alice.wait_reply(preview("state"), [](const QJsonObject& r) {
        QStringList expected;
        for (const auto& id : r.value(QLatin1String("contacts")).toArray())
        {
            if (messenger_service::avatar_store::has_picture(id.toString()))
                expected.append(id.toString());
        }
        QStringList shown;
        for (const auto& id : r.value(QLatin1String("pictures")).toArray())
            shown.append(id.toString());
        return !expected.isEmpty() && expected.size() < r.value(QLatin1String("contacts")).toArray().size() && shown == expected;
    }, "the contacts' pictures arriving"));
    EXPECT_TRUE(save_screenshot(alice, QStringLiteral("toolkit"), QStringLiteral("text-and-avatars"), scheme));

    ASSERT_TRUE(alice.call(preview("menu")).value(QLatin1String("ok")).toBool());
    ASSERT_TRUE(alice.wait_visible(QStringLiteral("previewMenu")));
    EXPECT_TRUE(save_screenshot(alice, QStringLiteral("toolkit"), QStringLiteral("context-menu"), scheme));
    ASSERT_TRUE(alice.key(QStringLiteral("previewMenu"), QStringLiteral("Escape")));
    ASSERT_TRUE(alice.wait_for(QStringLiteral("previewMenu"), [](const gui_scenario::widget_state& w) { return !w.visible(); }, "closing"));

    const auto corner = [&alice]() -> QRgb {
        const auto image = alice.grab(QSize(1280, 800), QStringLiteral("MainWindow"));
        return image ? image->pixel(8, 792) : 0;
    };
    const QRgb undimmed = corner();
    ASSERT_TRUE(alice.call(preview("dialog")).value(QLatin1String("ok")).toBool());
    ASSERT_TRUE(alice.wait_visible(QStringLiteral("generalDialog")));
    // The veil behind the dialog fades in: wait until the window's corner is dimmed and settled.
    QRgb last = undimmed;
    const QDeadlineTimer deadline(5000);
    while (!deadline.hasExpired())
    {
        const QRgb now = corner();
        if (now != undimmed && now == last)
            break;
        last = now;
    }
    EXPECT_NE(last, undimmed) << "the window behind the dialog is not dimmed";
    EXPECT_TRUE(save_screenshot(alice, QStringLiteral("toolkit"), QStringLiteral("confirmation-dialog"), scheme, QStringLiteral("MainWindow")));
}

INSTANTIATE_TEST_SUITE_P(schemes, screenshots, ::testing::Values(QStringLiteral("light"), QStringLiteral("dark")),
                         [](const ::testing::TestParamInfo<QString>& info) { return info.param.toStdString(); });
