#pragma once

// Shared set-up of the content-transfer tests: a linked core, the local messenger service over
// HTTPS with a certificate the transport trusts, the service's hosts pointed at it, and the
// request parameters of a session of its account "alice".

#include <memory>
#include <string>

#include <QByteArray>
#include <QString>

#include "core/tests/wim_request_support.h"
#include "testing/http/test_http_server.h"
#include "testing/messenger_service/service.h"

namespace transfer_testing
{
    inline const QString alice = QStringLiteral("alice@tessary.test");

    // Bytes that do not repeat within a range, so that a shifted or repeated range shows.
    QByteArray pattern(qint64 size, uint32_t seed = 1);

    // A fresh folder below the test's temporary folder.
    QString make_folder(const QString& name);
    void write_file(const QString& path, const QByteArray& data);
    QByteArray read_file(const QString& path);

    // A started HTTPS server of canned answers with a certificate the transport trusts
    // (HTTP/1.1, "https://localhost:<port>").
    std::unique_ptr<test_support::test_http_server> start_tls_server(test_support::http_handler handler);

    class service_fixture : public wim_testing::core_fixture
    {
    protected:
        void SetUp() override;
        void TearDown() override;

        // The files service answers from the local messenger service.
        void point_hosts_at_service();
        // Lets a test change the service's settings before it starts.
        virtual void adjust(messenger_service::service_settings&) {}

        std::unique_ptr<messenger_service::service> service_;
        core::wim::wim_packet_params params_;
    };
}
