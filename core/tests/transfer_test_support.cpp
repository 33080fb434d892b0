#include "core/tests/transfer_test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSslCertificate>
#include <QSslKey>

#include <atomic>
#include <cstdio>

namespace transfer_testing
{
    QByteArray pattern(qint64 size, uint32_t seed)
    {
        QByteArray out(size, Qt::Uninitialized);
        uint32_t x = seed * 2654435761u + 1;
        for (qint64 i = 0; i < size; ++i)
        {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            out[i] = static_cast<char>(x);
        }
        return out;
    }

    QString make_folder(const QString& name)
    {
        static std::atomic<int> counter = 0;
        const QString path = QString::fromStdString(wim_testing::environment().folder) + QStringLiteral("/%1-%2").arg(name).arg(++counter);
        QDir().mkpath(path);
        return path;
    }

    void write_file(const QString& path, const QByteArray& data)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(data);
    }

    QByteArray read_file(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    std::unique_ptr<test_support::test_http_server> start_tls_server(test_support::http_handler handler)
    {
        const auto& env = wim_testing::environment();
        auto server = std::make_unique<test_support::test_http_server>(
            test_support::test_http_server::options{ true, env.server_cert.cert_file, env.server_cert.key_file, false }, std::move(handler));
        server->start();
        return server;
    }

    void service_fixture::SetUp()
    {
        wim_testing::core_fixture::SetUp();
        const auto& env = wim_testing::environment();
        messenger_service::service_settings settings;
        settings.certificate = QSslCertificate(QByteArray::fromStdString(env.server_cert.cert_pem));
        settings.private_key = QSslKey(QByteArray::fromStdString(env.server_cert.key_pem), QSsl::Rsa);
        if (settings.private_key.isNull())
            settings.private_key = QSslKey(QByteArray::fromStdString(env.server_cert.key_pem), QSsl::Ec);
        adjust(settings);
        service_ = std::make_unique<messenger_service::service>(messenger_service::fixture::demo(), settings);
        ASSERT_NE(service_->start(), 0) << service_->error().toStdString();
        point_hosts_at_service();
        params_ = wim_testing::session_params(service_->open_session(alice));
        params_.aimid = alice;
    }

    void service_fixture::point_hosts_at_service()
    {
        wim_testing::set_service_host("127.0.0.1:" + std::to_string(service_->port()));
    }

    void service_fixture::TearDown()
    {
        // The log of a failed test tells what the transfer did.
        if (HasFailure())
        {
            const QStringList lines = logs_.lines();
            for (qsizetype i = std::max<qsizetype>(0, lines.size() - 60); i < lines.size(); ++i)
                std::fprintf(stderr, "log: %s\n", qPrintable(lines.at(i).left(300)));
        }
        service_.reset();
        wim_testing::core_fixture::TearDown();
    }
}
