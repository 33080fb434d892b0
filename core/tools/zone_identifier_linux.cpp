// The mark is the freedesktop.org extended attribute of a download's origin, which file
// managers and browsers read. The origin never carries the session id: its value is masked.
#include "core/tools/zone_identifier.h"

#include <QFileInfo>

#include <sys/xattr.h>

#include "core/utils.h"

namespace core::tools
{
    namespace
    {
        constexpr const char* origin_attribute = "user.xdg.origin.url";
        constexpr const char* referrer_attribute = "user.xdg.referrer.url";
    }

    int32_t write_zone_identifier(const zone_identifier& info)
    {
        if (!QFileInfo(info.file).isFile())
            return 4;
        const QByteArray path = info.file.toUtf8();
        const std::string origin = info.referrer.isEmpty() ? std::string("about:internet") : hide_aimsid(info.referrer.toStdString());
        const QString host = info.host.contains(QLatin1String("https://")) ? info.host : QStringLiteral("https://") + info.host;
        const QByteArray host_bytes = host.toUtf8();
        if (::setxattr(path.constData(), origin_attribute, origin.data(), origin.size(), 0) != 0)
            return 3;
        if (::setxattr(path.constData(), referrer_attribute, host_bytes.constData(), size_t(host_bytes.size()), 0) != 0)
            return 3;
        return 0;
    }

    QString read_zone_origin(const QString& file)
    {
        const QByteArray path = file.toUtf8();
        char buffer[4096];
        const ssize_t size = ::getxattr(path.constData(), origin_attribute, buffer, sizeof buffer);
        return size > 0 ? QString::fromUtf8(buffer, size) : QString();
    }
}
