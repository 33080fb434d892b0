// The polling last-seen container against the real core and the local messenger service: the
// contacts a widget shows are asked for in one batch and refreshed on the minute tick, and the
// answers carry the service's presence.

#include "core/tests/wim_request_support.h"
#include "gui/cache/last_seen/last_seen_container.h"
#include "gui/cache/last_seen/user_last_seen_container.h"
#include "gui/core_dispatcher.h"
#include "gui/contact_list/contact_list_model.h"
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

    class LastSeenThroughTheCore : public ::testing::Test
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
            // The core starts without an account and asks the GUI to sign out first; the sign-in
            // goes after that.
            Logic::getContactListModel();
            QSignalSpy logins(dispatcher_, &Ui::core_dispatcher::coreLogins);
            ASSERT_TRUE(QTest::qWaitFor([&] { return !logins.isEmpty(); }, 10000));
        }

        void TearDown() override
        {
            Logic::resetLastSeenContainer();
            Logic::resetUserLastSeenContainer();
            Ui::destroyDispatcher();
            service_.reset();
            wim_testing::clear_service_hosts();
        }

        Ui::core_dispatcher* dispatcher_ = nullptr;
        std::unique_ptr<messenger_service::service> service_;
    };
}

TEST_F(LastSeenThroughTheCore, ContactsInViewArePolledAndRefreshed)
{
    Ui::gui_coll_helper login(dispatcher_->createCollection(), true);
    login.set_value_as_qstring("login", QStringLiteral("alice"));
    login.set_value_as_qstring("password", QStringLiteral("alice-demo"));
    login.set_value_as_bool("save_auth_data", true);
    dispatcher_->postMessageToCore("login_by_password", login.get());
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
