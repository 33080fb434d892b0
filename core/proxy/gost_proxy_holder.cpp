#include "core/proxy/gost_proxy_holder.h"

#include "common/app_config/app_config.h"
#include "common/files/product_folders.h"
#include "common/ulogostproxy/ulo_gost_proxy_controller.h"

#include <QtCore/QDebug>
#include <QtCore/QFileInfo>

namespace core
{
    namespace
    {
        constexpr int start_attempts = 3;
    }

    QVariantMap make_upstream_proxy(const proxy_settings& settings)
    {
        return {
            {QStringLiteral("type"), proxy_type_name(settings.proxy_type, true)},
            {QStringLiteral("host"), settings.server},
            {QStringLiteral("port"), settings.port},
            {QStringLiteral("username"), settings.username},
            {QStringLiteral("password"), settings.password},
            {QStringLiteral("auth_type"), proxy_auth_type_name(settings.auth_type)},
        };
    }

    QString gost_proxy_holder::default_program_path()
    {
        // The GOST proxy program lies beside the client under the name "pallix".
        return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(QLatin1Char('/'), 0, -2) + QStringLiteral("/pallix");
    }

    gost_proxy_holder::gost_proxy_holder(const QString& program_path, std::function<void()> on_connection_lost)
        : controller_(std::make_unique<UloGostProxyController>(program_path, std::move(on_connection_lost)))
    {
    }

    gost_proxy_holder::~gost_proxy_holder()
    {
        {
            std::lock_guard lock(done_mutex_);
            closing_ = true;
        }
        if (restart_thread_.joinable())
            restart_thread_.join();
        if (controller_->isRunning())
            stop();
    }

    bool gost_proxy_holder::closing() const
    {
        std::lock_guard lock(done_mutex_);
        return closing_;
    }

    void gost_proxy_holder::restart_async(bool stop_first, const QStringList& hosts, const QByteArray& replacement_config,
                                          const proxy_settings& proxy, const QList<QSslCertificate>& ca_certificates,
                                          std::function<void(const restart_result&)> done)
    {
        // The previous restart has handed over its result: its thread is ending or has ended.
        if (restart_thread_.joinable())
            restart_thread_.join();
        restart_thread_ = std::thread([this, stop_first, hosts, replacement_config, proxy, ca_certificates, done = std::move(done)]() {
            restart_result result;
            if (stop_first && controller_->isRunning())
            {
                stop();
                result.stopped = true;
                result.exit_status = get_exit_status();
            }
            result.started = start(hosts, replacement_config, proxy, ca_certificates);
            std::lock_guard lock(done_mutex_);
            if (!closing_ && done)
                done(result);
        });
    }

    bool gost_proxy_holder::start(const QStringList& hosts, const QByteArray& replacement_config, const proxy_settings& proxy,
                                  const QList<QSslCertificate>& ca_certificates)
    {
        if (controller_->isRunning()) {
            qWarning() << "already running";
            return false;
        }
        QStringList quoted;
        for (const auto& host : hosts)
            quoted.push_back(QLatin1Char('"') + host + QLatin1Char('"'));
        qInfo().noquote() << QStringLiteral("start ulogostproxy with gost hosts: [%1]").arg(quoted.join(QStringLiteral(", ")));

        for (int attempt = 1; attempt <= start_attempts && !controller_->isRunning(); ++attempt) {
            // A holder that is being destroyed makes no further attempt.
            if (attempt > 1 && closing())
                break;
            qInfo().noquote() << QStringLiteral("start ulogostproxy attempt %1 / %2").arg(attempt).arg(start_attempts);
            const QString folder = Utils::getProductDataPath() + QStringLiteral("/ulogostproxy");
            UloGostProxySettings settings;
            settings.cert_pem_path = folder + QStringLiteral("/cert.pem");
            settings.key_pem_path = folder + QStringLiteral("/key.pem");
            settings.port = last_port_;
            settings.replacement_config = replacement_config;
            settings.cache_dir = folder + QStringLiteral("/cache");
            settings.log_dir = Utils::getLogsPath();
            settings.verbose = GetAppConfig().isGostProxyLogVerbose();
            settings.user_proxy_settings = make_upstream_proxy(proxy);
            QStringList pems;
            for (const auto& certificate : ca_certificates)
                pems.push_back(QString::fromLatin1(certificate.toPem()));
            settings.ca_certificates = pems.join(QLatin1Char('\n'));
            settings.gost_hosts_regex = hosts;
            settings.debug_hosts_regex = GetAppConfig().gostProxyDebugHostsRegex().split(QLatin1Char('|'));
            controller_->start(settings);
        }

        if (!controller_->isRunning()) {
            qCritical() << "ulogostproxy start failed";
            return false;
        }
        qInfo().noquote() << QStringLiteral("gost support is %1").arg(controller_->isGostSupported() ? QStringLiteral("enabled") : QStringLiteral("disabled"));
        hosts_ = hosts;
        replacement_config_ = replacement_config;
        last_port_ = controller_->port();
        return true;
    }

    void gost_proxy_holder::stop()
    {
        if (!controller_->isRunning()) {
            qWarning() << "already stopped";
            return;
        }
        qInfo() << "stop ulogostproxy";
        controller_->stop();
        hosts_.clear();
        replacement_config_.clear();
    }

    gost_proxy_status gost_proxy_holder::get_status() const
    {
        gost_proxy_status status;
        status.running = controller_->isRunning();
        status.port = controller_->port();
        status.root_certificate = controller_->certificate();
        status.gost_supported = controller_->isGostSupported();
        status.hosts = hosts_;
        return status;
    }

    int32_t gost_proxy_holder::get_exit_status() const
    {
        return int32_t(controller_->exitStatus());
    }
}
