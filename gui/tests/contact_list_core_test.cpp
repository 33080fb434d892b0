// The contact list model against the real core and the local messenger service: after sign-in
// the core's list fills it, and removing a contact through the core takes it out again.

#include "core/tests/wim_request_support.h"
#include "gui/contact_list/contact_list_model.h"
#include "gui/core_dispatcher.h"
#include "gui/gui_coll_helper.h"
#include "testing/messenger_service/service.h"

#include <gtest/gtest.h>

#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <memory>

namespace
{
    const QString alice = QStringLiteral("alice@tessary.test");
    const QString bob = QStringLiteral("bob@tessary.test");
    const QString team = QStringLiteral("tessary-team@chat.sendrik");

    class ContactListThroughTheCore : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            const auto& env = wim_testing::environment();
            messenger_service::service_settings settings;
            settings.certificate = QSslCertificate(QByteArray::fromStdString(env.server_cert.cert_pem));
            settings.private_key = QSslKey(QByteArray::fromStdString(env.server_cert.key_pem), QSsl::Ec);
            settings.fetch_timeout_s = 5;
            service_ = std::make_unique<messenger_service::service>(messenger_service::fixture::demo(), settings);
            const quint16 port = service_->start();
            ASSERT_NE(port, 0) << service_->error().toStdString();
            wim_testing::set_service_host("localhost:" + std::to_string(port));
            Ui::createDispatcher();
            dispatcher_ = Ui::GetDispatcher();
            ASSERT_NE(dispatcher_, nullptr);
            QSignalSpy logins(dispatcher_, &Ui::core_dispatcher::coreLogins);
            ASSERT_TRUE(QTest::qWaitFor([&] { return !logins.isEmpty(); }, 10000));
        }

        void TearDown() override
        {
            Logic::resetContactListModel();
            Ui::destroyDispatcher();
            service_.reset();
            wim_testing::clear_service_hosts();
        }

        Ui::core_dispatcher* dispatcher_ = nullptr;
        std::unique_ptr<messenger_service::service> service_;
    };
}

TEST_F(ContactListThroughTheCore, SignInFillsTheListAndRemovalEmptiesIt)
{
    auto model = Logic::getContactListModel();
    QSignalSpy removed(model, &Logic::ContactListModel::contactRemoved);

    Ui::gui_coll_helper login(dispatcher_->createCollection(), true);
    login.set_value_as_qstring("login", QStringLiteral("alice"));
    login.set_value_as_qstring("password", QStringLiteral("alice-demo"));
    login.set_value_as_bool("save_auth_data", true);
    dispatcher_->postMessageToCore("login_by_password", login.get());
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
