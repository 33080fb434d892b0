#pragma once

// The core's side of the local GOST proxy: owns its controller, starts the proxy with the host
// patterns, the replacement configuration, the user's upstream proxy and the trusted roots,
// retries a failed start, stops it and reports its state.

#include "core/proxy/gost_proxy_status.h"
#include "core/proxy/proxy_settings.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

#include <functional>
#include <memory>

class UloGostProxyController;

namespace core
{
    // The upstream-proxy object the GOST proxy program understands.
    QVariantMap make_upstream_proxy(const proxy_settings& settings);

    class gost_proxy_holder
    {
    public:
        // `program_path` is the GOST proxy program (default_program_path() in the client).
        gost_proxy_holder(const QString& program_path, std::function<void()> on_connection_lost);
        ~gost_proxy_holder();

        static QString default_program_path();

        bool start(const QStringList& hosts, const QByteArray& replacement_config, const proxy_settings& proxy,
                   const QList<QSslCertificate>& ca_certificates);
        void stop();
        gost_proxy_status get_status() const;
        int32_t get_exit_status() const;
        QByteArray get_replacement_config() const { return replacement_config_; }

    private:
        std::unique_ptr<UloGostProxyController> controller_;
        QStringList hosts_;
        QByteArray replacement_config_;
        int32_t last_port_ = 0;
    };
}
