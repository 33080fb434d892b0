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
#include <mutex>
#include <thread>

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

        // What a restart off the caller's thread did.
        struct restart_result
        {
            bool stopped = false;     // a running proxy was stopped first
            int32_t exit_status = 0;  // its exit status then
            bool started = false;
        };
        // Stops the proxy (when `stop_first`) and starts it on a thread of its own, so that the
        // caller never waits for the program; `done` gets the result on that thread. One restart
        // at a time: the caller waits for `done` before it asks again or reads the state. A
        // holder that is being destroyed waits for the restart and drops its `done`.
        void restart_async(bool stop_first, const QStringList& hosts, const QByteArray& replacement_config,
                           const proxy_settings& proxy, const QList<QSslCertificate>& ca_certificates,
                           std::function<void(const restart_result&)> done);
        gost_proxy_status get_status() const;
        int32_t get_exit_status() const;
        QByteArray get_replacement_config() const { return replacement_config_; }

    private:
        std::unique_ptr<UloGostProxyController> controller_;
        std::thread restart_thread_;
        bool closing() const;

        mutable std::mutex done_mutex_;
        bool closing_ = false; // under done_mutex_
        QStringList hosts_;
        QByteArray replacement_config_;
        int32_t last_port_ = 0;
    };
}
