#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QSslConfiguration>

#include "core/stats/kelvo_sender.h"
#include "core/stats/stats_events.h"
#include "testing/http/test_http_server.h"
#include "testing/tls/test_ca.h"
#include "test_support.h"

namespace
{
    QString temp_folder() { return QString::fromStdString(test_support::make_temp_folder("kelvo")); }

    // Runs the GUI thread's event loop until the condition holds.
    template <typename F>
    bool process_until(F condition)
    {
        return core::testing::wait_until([&] {
            QCoreApplication::processEvents();
            return condition();
        });
    }

    QJsonArray pack_file(const QString& folder)
    {
        QFile file(folder + QStringLiteral("/stats/kelvo"));
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).array() : QJsonArray();
    }
}

TEST(ServicesStatistics, EventNamesByNumber)
{
    EXPECT_EQ(core::stats_event_name(0), "app_crashed");
    EXPECT_EQ(core::stats_event_name(20), "logout");
    EXPECT_EQ(core::stats_event_name(113), "app_launch");
    EXPECT_EQ(core::stats_event_name(119), "logs_upl_fail");
    EXPECT_EQ(core::stats_event_name(120), "");
    EXPECT_EQ(core::stats_event_name(-1), "");
}

TEST(ServicesStatistics, EventsGatherInPacksOfTwentyThatSurviveARestart)
{
    const QString folder = temp_folder();
    {
        KelvoSender sender(nullptr, folder, QStringLiteral("device"), { QStringLiteral("127.0.0.1:1"), "token" });
        sender.addEvent(QStringLiteral("anonymous"), { { QStringLiteral("Platform"), QStringLiteral("mine") } });
        sender.setUser(QStringLiteral("user@corp.example"));
        for (int i = 0; i < 44; ++i)
            sender.addEvent(QStringLiteral("event"), { { QStringLiteral("n"), i } });
        sender.storeEvents();

        QList<int> sizes;
        for (const auto& pack : sender.packs())
            sizes << pack.events.size();
        EXPECT_EQ(sizes, (QList<int>{ 20, 20, 5 }));

        const auto& first = sender.packs().first().events.first();
        EXPECT_TRUE(first.user.isEmpty());
        EXPECT_FALSE(first.params.contains(QStringLiteral("Domain")));
        EXPECT_EQ(first.params.value(QStringLiteral("Platform")).toString(), QStringLiteral("windows"));
        const auto& later = sender.packs().first().events.last();
        EXPECT_EQ(later.user, QStringLiteral("user@corp.example"));
        EXPECT_EQ(later.params.value(QStringLiteral("Domain")).toString(), QStringLiteral("corp.example"));
    }

    // The packs were written at destruction; anonymous events carry no user id.
    const auto packs = pack_file(folder);
    ASSERT_EQ(packs.size(), 3);
    const auto first = packs.at(0).toObject().value(QStringLiteral("events")).toArray().at(0).toObject();
    EXPECT_FALSE(first.contains(QStringLiteral("customUserId")));
    EXPECT_FALSE(first.contains(QStringLiteral("lvid")));

    KelvoSender restarted(nullptr, folder, QStringLiteral("device"), { QStringLiteral("127.0.0.1:1"), "token" });
    ASSERT_EQ(restarted.packs().size(), 4) << "the stored packs and a new empty one";
    EXPECT_EQ(restarted.packs().at(1).events.size(), 20);
}

TEST(ServicesStatistics, APackLeavesOnlyWhenTheServiceAcceptedIt)
{
    test_support::test_ca ca;
    const std::string certs = test_support::make_temp_folder("kelvo-tls");
    auto server_cert = ca.issue_server();
    test_support::write_files(server_cert, certs, "server");
    auto tls = QSslConfiguration::defaultConfiguration();
    tls.setCaCertificates(QSslCertificate::fromData(QByteArray::fromStdString(ca.cert_pem())));
    QSslConfiguration::setDefaultConfiguration(tls);

    int status = 500;
    test_support::test_http_server server({ true, server_cert.cert_file, server_cert.key_file, false },
                                          [&status](const test_support::http_request&) { return test_support::http_response::text(status, "{}"); });
    server.start();

    core::testing::log_capture logs;
    QNetworkAccessManager network;
    const QString folder = temp_folder();
    KelvoSender sender(&network, folder, QStringLiteral("lvid-1"), { QStringLiteral("localhost:%1").arg(server.port()), "api-token" });
    sender.addEvent(QStringLiteral("first"), {});
    sender.storeEvents();
    sender.sendPack();
    ASSERT_TRUE(process_until([&] { return logs.contains(QStringLiteral("kelvo: failed to send pack")); }));
    ASSERT_EQ(sender.packs().size(), 1) << "a refused pack stays first";

    const auto request = server.requests().front();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path(), "/v1/customEventBatch/");
    EXPECT_EQ(request.header("authorization"), "api-token");
    const auto body = QJsonDocument::fromJson(QByteArray::fromStdString(request.body)).array();
    ASSERT_EQ(body.size(), 1);
    EXPECT_EQ(body.at(0).toObject().value(QStringLiteral("lvid")).toString(), QStringLiteral("lvid-1"));

    // Accepted: the pack goes, and the next non-empty one is sent at once.
    status = 200;
    sender.addEvent(QStringLiteral("second"), {});
    sender.storeEvents();
    sender.sendPack();
    ASSERT_TRUE(process_until([&] { return sender.packs().isEmpty(); }));
    EXPECT_EQ(server.request_count(), 2u);
}
