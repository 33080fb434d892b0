// Avatars in the real client: after Alice signs in, her client's avatar storage gets Bob's
// picture from the local messenger service through the core, while a colleague without a
// picture keeps the drawn initials after one "no avatar" answer.

#include "testing/gui_scenario/scenario_test.h"
#include "testing/messenger_service/avatars.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QJsonDocument>

namespace
{
    const QString alice_id = QStringLiteral("alice@tessary.test");
    const QString bob_id = QStringLiteral("bob@tessary.test");
    const QString farah_id = QStringLiteral("farah@tessary.test");

    class avatars_scenario : public gui_scenario::scenario_test
    {
    protected:
        int requests_for(const QString& contact)
        {
            int n = 0;
            for (const auto& r : service().avatar_requests())
                n += r.target == contact ? 1 : 0;
            return n;
        }

        // Checks `condition` until it holds or the time is up; each round trip to the client paces
        // the next check.
        static bool wait_until(gui_scenario::gui_client& client, const std::function<bool()>& condition)
        {
            for (QDeadlineTimer deadline(20000); !deadline.hasExpired();)
            {
                if (condition())
                    return true;
                client.call({ { QStringLiteral("cmd"), QStringLiteral("hello") } });
            }
            return condition();
        }
    };
}

TEST_F(avatars_scenario, a_contact_with_a_picture_gets_it_and_one_without_keeps_the_initials)
{
    ASSERT_TRUE(messenger_service::avatar_store::has_picture(bob_id));
    ASSERT_FALSE(messenger_service::avatar_store::has_picture(farah_id));
    auto& alice = start_client(QStringLiteral("alice"));
    ASSERT_TRUE(alice.sign_in(typed_login(alice_id), QStringLiteral("alice-demo")));
    // The page can show before the session has started; avatars are asked for with a session.
    ASSERT_TRUE(alice.wait_for_log({ QStringLiteral("message=login/complete") }));

    const QJsonObject first = alice.avatar(farah_id, 64);
    EXPECT_TRUE(first.value("default").toBool()) << "the initials while the core is asked";
    EXPECT_EQ(first.value("width").toInt(), 64);
    ASSERT_TRUE(wait_until(alice, [&] { return requests_for(farah_id) == 1; }));

    // The core serves one request at a time: once Bob's picture is in, Farah's answer came.
    ASSERT_TRUE(wait_until(alice, [&] { return !alice.avatar(bob_id, 64).value("default").toBool(); }))
        << QJsonDocument(alice.avatar(bob_id, 64)).toJson().toStdString();
    const QJsonObject bob = alice.avatar(bob_id, 64);
    EXPECT_EQ(bob.value("width").toInt(), 64);
    EXPECT_EQ(bob.value("height").toInt(), 64);
    EXPECT_EQ(requests_for(bob_id), 1);

    EXPECT_TRUE(alice.avatar(farah_id, 64).value("default").toBool()) << "no picture: the initials stay";
    EXPECT_EQ(requests_for(farah_id), 1) << "the \"no avatar\" answer is not asked again";
}
