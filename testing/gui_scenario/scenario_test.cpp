#include "testing/gui_scenario/scenario_test.h"

#include "testing/tls/test_ca.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QSaveFile>
#include <QtNetwork/QSslCertificate>
#include <QtNetwork/QSslKey>

#include <iostream>

namespace gui_scenario
{
    namespace
    {
        bool write_file(const QString& path, const QByteArray& data)
        {
            QSaveFile file(path);
            return file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.commit();
        }
    }

    messenger_service::fixture scenario_test::service_data() const
    {
        return messenger_service::fixture::lively_demo();
    }

    void scenario_test::SetUp()
    {
        root_ = QString::fromStdString(test_support::make_temp_folder("gui-scenario"));
        test_support::test_ca ca("Tessary GUI Scenario CA");
        const auto server = ca.issue_server({ "localhost" }, { "127.0.0.1" });
        ca_pem_ = QByteArray::fromStdString(ca.cert_pem());

        messenger_service::service_settings settings;
        settings.certificate = QSslCertificate(QByteArray::fromStdString(server.cert_pem));
        settings.private_key = QSslKey(QByteArray::fromStdString(server.key_pem), QSsl::Ec);
        service_ = std::make_unique<messenger_service::service>(service_data(), settings);
        port_ = service_->start();
        ASSERT_NE(port_, 0) << service_->error().toStdString();
    }

    void scenario_test::TearDown()
    {
        const bool failed = HasFailure();
        for (auto& [name, client] : clients_)
        {
            if (failed)
                std::cerr << "---- the end of " << name.toStdString() << "'s client log:\n"
                          << client->log_text().right(6000).toStdString() << "\n----\n";
            if (client->running())
            {
                EXPECT_TRUE(client->stop());
            }
        }
        clients_.clear();
        for (auto& [name, peer] : peers_)
        {
            if (peer->running())
            {
                EXPECT_TRUE(peer->stop()) << name.toStdString();
            }
        }
        peers_.clear();
        service_.reset();
        if (!failed || qEnvironmentVariable("TESSARY_KEEP_TEST_HOME") != QLatin1String("1"))
            QDir(root_).removeRecursively();
        else
            std::cerr << "the scenario's folders are kept in " << root_.toStdString() << "\n";
    }

    QString scenario_test::typed_login(const QString& login) const
    {
        return login + QStringLiteral("#127.0.0.1:%1").arg(port_);
    }

    gui_client& scenario_test::start_client(const QString& name, client_options options)
    {
        const QString run = root_ + QLatin1Char('/') + name;
        QDir().mkpath(run + QStringLiteral("/service"));
        EXPECT_TRUE(write_file(run + QStringLiteral("/service/ca.pem"), ca_pem_));
        EXPECT_TRUE(write_file(run + QStringLiteral("/service/pellum-config.json"),
                               QJsonDocument(service_->host_config()).toJson(QJsonDocument::Indented)));
        auto& slot = clients_[name];
        slot = std::make_unique<gui_client>(name, run, std::move(options));
        EXPECT_TRUE(slot->start());
        return *slot;
    }

    scenario::core_client& scenario_test::start_peer(const QString& name, const QString& login, const QString& password)
    {
        const QString home = root_ + QStringLiteral("/peer-") + name;
        QDir().mkpath(home);
        // The peer trusts the system's roots and the service's CA, as a deployment's bundle would.
        QByteArray trust;
        QFile system(QStringLiteral("/etc/ssl/certs/ca-certificates.crt"));
        if (system.open(QIODevice::ReadOnly))
            trust = system.readAll();
        EXPECT_TRUE(write_file(home + QStringLiteral("/trust.pem"), trust + ca_pem_));
        auto& slot = peers_[name];
        slot = std::make_unique<scenario::core_client>(name, home, home + QStringLiteral("/trust.pem"), home + QStringLiteral("/core.log"));
        slot->start();
        QString why;
        EXPECT_TRUE(slot->sign_in(typed_login(login), password, &why)) << name.toStdString() << ": " << why.toStdString();
        return *slot;
    }

    QString scenario_test::screenshot_folder()
    {
        const QString chosen = qEnvironmentVariable("TESSARY_SCREENSHOTS_DIR");
        return chosen.isEmpty() ? QStringLiteral(TESSARY_BINARY_DIR "/screenshots") : chosen;
    }

    ::testing::AssertionResult scenario_test::save_screenshot(gui_client& client, const QString& area, const QString& what,
                                                              const QString& scheme, const QString& window)
    {
        const QSize size(1280, 800);
        QString why;
        const auto image = client.grab(size, window, &why);
        if (!image)
            return ::testing::AssertionFailure() << "no screenshot: " << why.toStdString();
        // Whole windows at a pixel ratio of 1: the image is exactly the window's size.
        if (image->size() != size)
            return ::testing::AssertionFailure() << "the window is " << image->width() << "x" << image->height() << ", not 1280x800";
        const QString folder = screenshot_folder();
        QDir().mkpath(folder);
        const QString path = QStringLiteral("%1/%2-%3-%4.png").arg(folder, area, what, scheme);
        if (!image->save(path, "PNG"))
            return ::testing::AssertionFailure() << "cannot write " << path.toStdString();
        return ::testing::AssertionSuccess() << path.toStdString();
    }
}
