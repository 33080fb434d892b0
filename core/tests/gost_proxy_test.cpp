// The GOST proxy's controller and the core's holder against a stand-in program that speaks the
// local protocol: start settings, answers, retries, stops, kills and a lost connection.

#include "common/app_config/app_config.h"
#include "common/files/product_folders.h"
#include "common/ulogostproxy/ulo_gost_proxy_controller.h"
#include "core/proxy/gost_proxy_holder.h"
#include "core/tests/test_support.h"
#include "testing/tls/test_ca.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include <atomic>
#include <csignal>

namespace
{
    const QString program = QStringLiteral(TESSARY_BIN_DIR "/tessary-fake-gost-proxy");

    class gost_proxy_test : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            static const bool initialised = [] {
                GetAppConfig().init(QString::fromStdString(test_support::make_temp_folder("gost-options")));
                return true;
            }();
            (void)initialised;
            record_ = QString::fromStdString(test_support::make_temp_folder("gost")) + "/record.txt";
            qputenv("TESSARY_FAKE_GOST_RECORD", record_.toLocal8Bit());
            qunsetenv("TESSARY_FAKE_GOST_MODE");
            qunsetenv("TESSARY_FAKE_GOST_IGNORE_STOP");
            QDir().mkpath(Utils::getProductDataPath() + "/ulogostproxy");
        }

        QStringList recorded() const
        {
            QFile f(record_);
            f.open(QIODevice::ReadOnly);
            return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        }

        QJsonObject last_request() const
        {
            const auto lines = recorded();
            for (auto it = lines.rbegin(); it != lines.rend(); ++it)
                if (it->startsWith(QLatin1Char('{')))
                    return QJsonDocument::fromJson(it->toUtf8()).object();
            return {};
        }

        qint64 program_pid() const
        {
            for (const auto& line : recorded())
                if (line.startsWith(QLatin1String("pid ")))
                    return line.section(QLatin1Char(' '), 1, 1).toLongLong();
            return -1;
        }

        core::testing::log_capture logs_;
        QString record_;
    };
}

TEST_F(gost_proxy_test, start_sends_the_settings_and_a_restart_keeps_the_port)
{
    core::gost_proxy_holder holder(program, {});
    core::proxy_settings automatic; // type -1: sent upstream as "none"
    ASSERT_TRUE(holder.start({QStringLiteral(".*")}, "replacements: {}", automatic, {})) << logs_.lines().join("\n").toStdString();
    auto status = holder.get_status();
    EXPECT_TRUE(status.running);
    EXPECT_EQ(status.port, 43210);
    EXPECT_FALSE(status.root_certificate.isNull());
    EXPECT_TRUE(status.gost_supported);
    EXPECT_EQ(status.hosts, QStringList({".*"}));
    EXPECT_TRUE(logs_.contains("start ulogostproxy with gost hosts: [\".*\"]"));
    EXPECT_TRUE(logs_.contains("gost support is enabled"));

    const QStringList lines = recorded();
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines[0].contains(QRegularExpression(QStringLiteral("--ipc-name=ulogostproxy[0-9]{1,4} --log-dir="))));
    const QJsonObject request = last_request();
    EXPECT_EQ(request.value("command").toString(), QStringLiteral("start"));
    const QJsonObject settings = request.value("settings").toObject();
    EXPECT_EQ(settings.size(), 12);
    EXPECT_EQ(settings.value("port").toInt(), 0);
    EXPECT_EQ(settings.value("replacement_config").toString(), QStringLiteral("replacements: {}"));
    EXPECT_EQ(settings.value("cert_pem_path").toString(), Utils::getProductDataPath() + "/ulogostproxy/cert.pem");
    EXPECT_EQ(settings.value("gost_hosts_regex").toArray(), QJsonArray({".*"}));
    EXPECT_EQ(settings.value("gost_hosts_raw").toArray(), QJsonArray());
    EXPECT_EQ(settings.value("debug_hosts_regex").toArray(), QJsonArray({""})); // an empty option: one empty pattern
    const QJsonObject upstream = settings.value("user_proxy_settings").toObject();
    EXPECT_EQ(upstream.value("type").toString(), QStringLiteral("none"));
    EXPECT_EQ(upstream.value("port").toInt(), -1);
    EXPECT_EQ(upstream.value("auth_type").toString(), QStringLiteral("basic"));

    EXPECT_FALSE(holder.start({}, {}, automatic, {})); // already running: the program is not asked
    EXPECT_TRUE(logs_.contains("already running"));

    holder.stop();
    EXPECT_FALSE(holder.get_status().running);
    EXPECT_EQ(holder.get_exit_status(), int32_t(UloGostProxyController::ExitStatus::Normal));
    EXPECT_TRUE(holder.get_status().hosts.isEmpty());

    core::proxy_settings user;
    user.proxy_type = 5;
    user.server = QStringLiteral("socks.example");
    user.port = 1080;
    user.auth_type = 3;
    ASSERT_TRUE(holder.start({QStringLiteral("gov\\.example")}, {}, user, {}));
    const QJsonObject again = last_request().value("settings").toObject();
    EXPECT_EQ(again.value("port").toInt(), 43210); // the previous port
    EXPECT_EQ(again.value("user_proxy_settings").toObject().value("type").toString(), QStringLiteral("socks5"));
    EXPECT_EQ(again.value("user_proxy_settings").toObject().value("auth_type").toString(), QStringLiteral("ntlm"));
}

TEST_F(gost_proxy_test, failed_starts_are_retried_and_reported)
{
    UloGostProxyController missing(QStringLiteral("/nonexistent/pallix"), {});
    EXPECT_FALSE(missing.start({}));
    EXPECT_TRUE(logs_.contains("[ulogostproxycontroller] binary \"/nonexistent/pallix\" not found"));

    qputenv("TESSARY_FAKE_GOST_MODE", "refuse");
    core::gost_proxy_holder holder(program, {});
    EXPECT_FALSE(holder.start({}, {}, {}, {}));
    EXPECT_EQ(logs_.count("[ulogostproxycontroller] bad response: {\"command\":\"start\",\"ok\":false}"), 3);
    EXPECT_TRUE(logs_.contains("start ulogostproxy attempt 3 / 3"));
    EXPECT_TRUE(logs_.contains("ulogostproxy start failed"));
    EXPECT_FALSE(holder.get_status().running);
    const qint64 pid = program_pid();
    ASSERT_GT(pid, 0);
    EXPECT_NE(::kill(pid_t(pid), 0), 0); // the refused program did not stay

    qputenv("TESSARY_FAKE_GOST_MODE", "two-certs");
    UloGostProxyController two(program, {});
    EXPECT_FALSE(two.start({Utils::getProductDataPath() + "/ulogostproxy/cert.pem"}));
    EXPECT_TRUE(logs_.contains("[ulogostproxycontroller] certificate is invalid"));
}

TEST_F(gost_proxy_test, lost_connection_and_killed_program)
{
    std::atomic<int> lost{0};
    UloGostProxyController controller(program, [&lost] { ++lost; });
    UloGostProxySettings settings;
    settings.cert_pem_path = Utils::getProductDataPath() + "/ulogostproxy/cert.pem";
    ASSERT_TRUE(controller.start(settings));
    ::kill(pid_t(program_pid()), SIGKILL);
    ASSERT_TRUE(core::testing::wait_until([&] { return lost.load() == 1; }));
    EXPECT_EQ(controller.exitStatus(), UloGostProxyController::ExitStatus::Crashed);
    EXPECT_TRUE(controller.isRunning()); // until the owner stops it
    controller.stop();
    EXPECT_TRUE(logs_.contains("[ulogostproxycontroller] ipc socket not connected"));
    EXPECT_TRUE(logs_.contains("[ulogostproxycontroller] failed to stop"));
    EXPECT_EQ(controller.exitStatus(), UloGostProxyController::ExitStatus::Crashed);
    EXPECT_FALSE(controller.isRunning());
    EXPECT_EQ(lost.load(), 1);

    // A program that does not end on "stop" is killed.
    qputenv("TESSARY_FAKE_GOST_IGNORE_STOP", "1");
    ASSERT_TRUE(controller.start(settings));
    controller.stop();
    EXPECT_EQ(controller.exitStatus(), UloGostProxyController::ExitStatus::Killed);
    EXPECT_EQ(lost.load(), 1); // a requested stop is no lost connection
}

TEST(gost_proxy_config, json_text_round_trip)
{
    test_support::test_ca ca;
    UloGostProxyConfig config;
    config.isRunning = true;
    config.port = 8443;
    config.certificate = QSslCertificate(QByteArray::fromStdString(ca.cert_pem()), QSsl::Pem);
    config.isGostSupported = true;
    config.gostHostsRegex = {QStringLiteral(".*\\.gov"), QStringLiteral("mail")};
    const auto back = UloGostProxyConfig::fromJson(config.toJson());
    EXPECT_TRUE(back.isRunning);
    EXPECT_EQ(back.port, 8443);
    EXPECT_EQ(back.certificate, config.certificate);
    EXPECT_TRUE(back.isGostSupported);
    EXPECT_EQ(back.gostHostsRegex, config.gostHostsRegex);

    const auto empty = UloGostProxyConfig::fromJson(QString());
    EXPECT_FALSE(empty.isRunning);
    EXPECT_EQ(empty.port, 0);
    EXPECT_TRUE(empty.certificate.isNull());
    EXPECT_TRUE(empty.gostHostsRegex.isEmpty());
    EXPECT_EQ(gostHandshakeFailedMarker(), QByteArray("590 SSL handshake failed"));
}

// The controller's worker thread runs a Qt event loop, which needs the application object.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
