// Feeds arbitrary bytes to the control channel's frame reader and handles each body the way
// the program reads a request, short of running it.
#include <QBuffer>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstddef>
#include <cstdint>

#include "gost_proxy/control_channel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    qint32 pending = 0;
    QByteArray buffer;
    readControlFrames(device, pending, buffer, [](const QByteArray& body) {
        (void)maskSecrets(body);
        const QJsonObject request = QJsonDocument::fromJson(body).object();
        (void)request.value(QStringLiteral("command")).toString();
        (void)request.value(QStringLiteral("settings")).toObject().toVariantMap();
    });
    if (pending > 0 && buffer.size() >= pending) __builtin_trap();
    return 0;
}
