#pragma once

#include <QtCore/QStringList>
#include <QtNetwork/QSslCertificate>

#include <cstdint>

namespace core
{
    // The state of the local GOST proxy as the transport reads it.
    struct gost_proxy_status
    {
        bool running = false;
        int32_t port = 0;
        QSslCertificate root_certificate; // null when not running
        bool gost_supported = false;
        QStringList hosts;
    };
}
