// The real client end to end: Alice signs in through the login page against the local
// messenger service, Bob writes to her from his own client core, and Alice's client shows who
// is signed in and receives the message (its GUI's dialog state and its log say so).

#include "testing/gui_scenario/scenario_test.h"

namespace
{
    const QString alice_id = QStringLiteral("alice@tessary.test");
    const QString bob_id = QStringLiteral("bob@tessary.test");

    class sign_in_scenario : public gui_scenario::scenario_test
    {
    };
}

TEST_F(sign_in_scenario, alice_signs_in_through_the_login_page_and_receives_bobs_message)
{
    auto& alice = start_client(QStringLiteral("alice"));
    ASSERT_TRUE(alice.running());
    ASSERT_TRUE(alice.sign_in(typed_login(alice_id), QStringLiteral("alice-demo")));
    ASSERT_TRUE(alice.wait_for(
        QStringLiteral("appPage"), [](const gui_scenario::widget_state& w) { return w.text() == QStringLiteral("Signed in as alice@tessary.test"); },
        "saying who is signed in"));
    EXPECT_FALSE(alice.widget(QStringLiteral("uinInput")).visible()) << "the login page is gone";
    const QJsonArray windows = alice.windows();
    ASSERT_EQ(windows.size(), 1);
    EXPECT_EQ(windows[0].toObject().value("name").toString(), QStringLiteral("MainWindow"));
    // The seeded dialog reaches the client first; Bob's new message comes after it.
    ASSERT_TRUE(alice.wait_for_dialog(
        bob_id, [](const QJsonObject& d) { return d.value("text").toString() == QStringLiteral("Could you look at the release notes today?"); },
        "showing the seeded last message"));

    auto& bob = start_peer(QStringLiteral("bob"), bob_id, QStringLiteral("bob-demo"));
    const QString text = QStringLiteral("Alice, the build is green again");
    bob.send_text(alice_id, text);

    ASSERT_TRUE(alice.wait_for_dialog(
        bob_id, [&](const QJsonObject& d) { return d.value("text").toString() == text && d.value("unread").toInteger() >= 1; },
        "showing Bob's unread message"));
    const auto stored = service().messages(alice_id, bob_id);
    ASSERT_FALSE(stored.empty());
    EXPECT_EQ(stored.back().text, text);
    EXPECT_EQ(alice.dialog(bob_id)->value("lastMsgId").toInteger(), stored.back().id) << "the id the service gave";
    // The client's core told its GUI, and its log says so without the message's text.
    EXPECT_TRUE(alice.wait_for_log({ QStringLiteral("message=dlg_states"), QStringLiteral("bob@tessary.test: unreads 1") }));
    EXPECT_FALSE(alice.log_text().contains(text)) << "message texts stay out of the log";
    EXPECT_FALSE(alice.log_text().contains(QStringLiteral("alice-demo"))) << "the password stays out of the log";
}

TEST_F(sign_in_scenario, a_wrong_password_keeps_the_password_step_with_an_error)
{
    auto& alice = start_client(QStringLiteral("alice"));
    ASSERT_TRUE(alice.wait_visible(QStringLiteral("uinInput")));
    ASSERT_TRUE(alice.type(QStringLiteral("uinInput"), typed_login(alice_id)));
    ASSERT_TRUE(alice.key(QStringLiteral("uinInput"), QStringLiteral("Return")));
    ASSERT_TRUE(alice.wait_visible(QStringLiteral("passwordInput")));
    EXPECT_FALSE(alice.widget(QStringLiteral("nextButton")).enabled()) << "no password typed yet";

    ASSERT_TRUE(alice.type(QStringLiteral("passwordInput"), QStringLiteral("not-the-password")));
    ASSERT_TRUE(alice.click(QStringLiteral("nextButton")));
    ASSERT_TRUE(alice.wait_for(
        QStringLiteral("errorLabel"),
        [](const gui_scenario::widget_state& w) { return w.visible() && w.text() == QStringLiteral("Invalid login or password"); },
        "showing the error"));
    EXPECT_TRUE(alice.widget(QStringLiteral("passwordInput")).visible());
    EXPECT_EQ(alice.widget(QStringLiteral("passwordInput")).text_length(), 0) << "the wrong password is cleared";
    EXPECT_FALSE(alice.widget(QStringLiteral("appPage")).visible());
    EXPECT_TRUE(service().sessions(alice_id).isEmpty()) << "no session was started";

    // Input is refused where a user could not give it: a hidden field, a disabled button.
    EXPECT_FALSE(alice.click(QStringLiteral("uinInput")));
    EXPECT_FALSE(alice.click(QStringLiteral("nextButton")));
    EXPECT_FALSE(alice.click(QStringLiteral("noSuchWidget")));
    EXPECT_FALSE(alice.widget(QStringLiteral("noSuchWidget")).found());
    EXPECT_FALSE(alice.widget(QStringLiteral("passwordInput")).json.contains(QStringLiteral("text"))) << "a password field's text never leaves";
}
