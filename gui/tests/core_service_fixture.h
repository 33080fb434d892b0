#pragma once
// GUI tests against the real core and the local messenger service, in one process: the service
// with the small demo, the core reaching it through its ordinary host configuration, and the GUI
// dispatcher linked to the core, with the contact list kept from the start as the main window
// keeps it.

#include "core/tests/wim_request_support.h"
#include "gui/contact_list/contact_list_model.h"
#include "gui/core_dispatcher.h"
#include "gui/gui_coll_helper.h"
#include "testing/messenger_service/service.h"

#include <gtest/gtest.h>

#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <memory>

class GuiCoreServiceTest : public ::testing::Test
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
        Logic::getContactListModel();
        // The core starts without an account and asks the GUI to sign out first; the sign-in
        // goes after that.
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

    // Signs in with the demo account's login and password.
    void signIn(const QString& login, const QString& password)
    {
        Ui::gui_coll_helper coll(dispatcher_->createCollection(), true);
        coll.set_value_as_qstring("login", login);
        coll.set_value_as_qstring("password", password);
        coll.set_value_as_bool("save_auth_data", true);
        dispatcher_->postMessageToCore("login_by_password", coll.get());
    }

    Ui::core_dispatcher* dispatcher_ = nullptr;
    std::unique_ptr<messenger_service::service> service_;
};
