// Whole-window screenshots of the main client's screens at this stage, in each colour scheme:
// the login page's two steps and the signed-in window. `make screenshots` runs these; they are
// written to <build>/screenshots/<area>-<what>-<scheme>.png.

#include "testing/gui_scenario/scenario_test.h"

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

INSTANTIATE_TEST_SUITE_P(schemes, screenshots, ::testing::Values(QStringLiteral("light"), QStringLiteral("dark")),
                         [](const ::testing::TestParamInfo<QString>& info) { return info.param.toStdString(); });
