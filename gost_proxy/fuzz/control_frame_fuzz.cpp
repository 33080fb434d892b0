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
    const QString refusal = readControlFrames(device, pending, buffer, [](const QByteArray& body) {
        // What is logged is either valid JSON or only the size of the body.
        const QString masked = maskSecrets(body);
        if (!masked.startsWith(QLatin1Char('<')) && QJsonDocument::fromJson(masked.toUtf8()).isNull()) __builtin_trap();
        const QJsonObject request = QJsonDocument::fromJson(body).object();
        (void)request.value(QStringLiteral("command")).toString();
        (void)request.value(QStringLiteral("settings")).toObject().toVariantMap();
    });
    if (pending > 0 && buffer.size() >= pending) __builtin_trap();
    // Nothing is kept beyond the largest request, and a refused length keeps no body.
    if (buffer.size() > kMaxControlFrameLength) __builtin_trap();
    if (!refusal.isEmpty() && (pending >= 0 && pending <= kMaxControlFrameLength)) __builtin_trap();
    return 0;
}
