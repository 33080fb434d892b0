// The polling last-seen container against the real core and the local messenger service: the
// contacts a widget shows are asked for in one batch and refreshed on the minute tick, and the
// answers carry the service's presence.

#include "gui/cache/last_seen/last_seen_container.h"
#include "gui/cache/last_seen/user_last_seen_container.h"
#include "gui/tests/core_service_fixture.h"

#include <memory>

namespace
{
    const QString alice = QStringLiteral("alice@tessary.test");
    const QString bob = QStringLiteral("bob@tessary.test");

    class LastSeenThroughTheCore : public GuiCoreServiceTest
    {
    protected:
        void TearDown() override
        {
            Logic::resetLastSeenContainer();
            Logic::resetUserLastSeenContainer();
            GuiCoreServiceTest::TearDown();
        }
    };
}

TEST_F(LastSeenThroughTheCore, ContactsInViewArePolledAndRefreshed)
{
    signIn(QStringLiteral("alice"), QStringLiteral("alice-demo"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return dispatcher_->isImCreated() && !service_->sessions(alice).isEmpty(); }, 20000));

    // The contact list brings its own presence; the polling is counted after it arrived.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Logic::getContactListModel()->contains(bob); }, 20000));
    auto* container = static_cast<Logic::UserLastSeenContainer*>(Logic::getLastSeenContainer());
    QSignalSpy changes(container, &Logic::AbstractLastSeenContainer::lastSeenChanged);
    // Bob never signed in; Alice is signed in.
    EXPECT_EQ(container->getLastSeen(bob), Data::LastSeen{});
    container->getLastSeen(alice);
    QMetaObject::invokeMethod(container, "requestLastSeens");
    ASSERT_TRUE(QTest::qWaitFor([&] { return changes.size() == 2; }, 20000));
    EXPECT_TRUE(container->isOnline(alice));
    EXPECT_EQ(container->getLastSeen(bob).state, Data::LastSeen::State::absent);

    // Bob comes online; the minute tick asks again for both. Contacts of the list get their
    // presence with the list's data, so Bob is taken out of it here: only polling tells of him.
    Logic::getContactListModel()->removeContactsFromModel({ bob });
    ASSERT_FALSE(service_->open_session(bob).isEmpty());
    changes.clear();
    QMetaObject::invokeMethod(container, "onUpdateTimer");
    ASSERT_TRUE(QTest::qWaitFor([&] { return changes.size() == 2; }, 20000));
    EXPECT_TRUE(container->isOnline(bob));
    EXPECT_TRUE(container->isOnline(alice));
}
