// The contact list model against the real core and the local messenger service: after sign-in
// the core's list fills it, and removing a contact through the core takes it out again.

#include "gui/tests/core_service_fixture.h"

#include <memory>

namespace
{
    const QString alice = QStringLiteral("alice@tessary.test");
    const QString bob = QStringLiteral("bob@tessary.test");
    const QString team = QStringLiteral("tessary-team@chat.sendrik");

    class ContactListThroughTheCore : public GuiCoreServiceTest
    {
    };
}

TEST_F(ContactListThroughTheCore, SignInFillsTheListAndRemovalEmptiesIt)
{
    auto model = Logic::getContactListModel();
    QSignalSpy removed(model, &Logic::ContactListModel::contactRemoved);

    signIn(QStringLiteral("alice"), QStringLiteral("alice-demo"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->contains(bob) && model->contains(team); }, 20000));

    EXPECT_TRUE(model->isChat(team));
    EXPECT_FALSE(model->isChat(bob));
    EXPECT_FALSE(model->isChannel(team));
    EXPECT_FALSE(model->isMuted(team));
    EXPECT_TRUE(model->isInContactList(bob));
    EXPECT_EQ(model->getContactItem(bob)->get()->getFriendly(), QStringLiteral("Bob Brenner"));
    EXPECT_GE(model->rowCount(), 2);

    Ui::gui_coll_helper remove(dispatcher_->createCollection(), true);
    remove.set_value_as_qstring("contact", bob);
    dispatcher_->postMessageToCore("contacts/remove", remove.get());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->contains(bob); }, 20000));
    ASSERT_FALSE(removed.isEmpty());
    EXPECT_EQ(removed.first().at(0).toString(), bob);
    EXPECT_TRUE(model->contains(team));
}
