#pragma once

// The GUI scenario harness: a GoogleTest fixture that starts the local messenger service (the
// lively demo, as `make run` serves it), real main clients driven through their test-control
// channel (gui_client.h), and other accounts as client cores in their own processes
// (tessary-core-host), so that a test can make "Bob writes to Alice" happen and look at
// Alice's window. Screenshots go to <build>/screenshots/<area>-<what>-<scheme>.png.
//
//   class chat_list : public gui_scenario::scenario_test {};
//   TEST_F(chat_list, shows_a_new_message)
//   {
//       auto& alice = start_client(QStringLiteral("alice"));
//       ASSERT_TRUE(alice.sign_in(typed_login(QStringLiteral("alice@tessary.test")), QStringLiteral("alice-demo")));
//       auto& bob = start_peer(QStringLiteral("bob"), QStringLiteral("bob@tessary.test"), QStringLiteral("bob-demo"));
//       bob.send_text(QStringLiteral("alice@tessary.test"), QStringLiteral("Hello"));
//       ASSERT_TRUE(alice.wait_for_dialog(...));
//       ASSERT_TRUE(save_screenshot(alice, QStringLiteral("chats"), QStringLiteral("new-message"), QStringLiteral("light")));
//   }

#include "testing/gui_scenario/gui_client.h"
#include "testing/messenger_service/fixture.h"
#include "testing/messenger_service/service.h"
#include "testing/scenario/core_client.h"

#include <gtest/gtest.h>

#include <QtCore/QString>

#include <map>
#include <memory>

namespace gui_scenario
{
    class scenario_test : public ::testing::Test
    {
    protected:
        // The service's starting data: the lively demo unless a test gives its own.
        virtual messenger_service::fixture service_data() const;

        void SetUp() override;
        void TearDown() override;

        messenger_service::service& service() { return *service_; }
        quint16 port() const { return port_; }
        // The login as a user types it to reach the local service's host configuration.
        QString typed_login(const QString& login) const;

        // A main client with its own run folder (settings, archive, logs, keyring), started and
        // connected; it is stopped at the end of the test.
        gui_client& start_client(const QString& name, client_options options = {});
        // Another account, signed in through its own client core in a process of its own.
        scenario::core_client& start_peer(const QString& name, const QString& login, const QString& password);

        // Grabs the client's window at 1280x800 and writes it as <area>-<what>-<scheme>.png in
        // the screenshot folder (<build>/screenshots, or TESSARY_SCREENSHOTS_DIR).
        ::testing::AssertionResult save_screenshot(gui_client& client, const QString& area, const QString& what,
                                                   const QString& scheme, const QString& window = {});
        static QString screenshot_folder();

        const QString& root() const { return root_; }

    private:
        QString root_;
        QByteArray ca_pem_;
        quint16 port_ = 0;
        std::unique_ptr<messenger_service::service> service_;
        std::map<QString, std::unique_ptr<gui_client>> clients_;
        std::map<QString, std::unique_ptr<scenario::core_client>> peers_;
    };
}
