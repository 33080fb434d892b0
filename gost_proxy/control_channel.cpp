#include "gost_proxy/control_channel.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>

#include <algorithm>

QString readControlFrames(QIODevice& device, qint32& pendingLength, QByteArray& frameBuffer,
                          const std::function<void(const QByteArray& body)>& handle) {
    for (;;) {
        if (pendingLength == 0) {
            if (device.bytesAvailable() < 4) return {};
            char length[4];
            device.read(length, 4);
            pendingLength = qFromLittleEndian<qint32>(length);
        }
        if (pendingLength < 0) return QStringLiteral("negative frame length %1").arg(pendingLength);
        if (pendingLength > kMaxControlFrameLength)
            return QStringLiteral("frame length %1 above the largest request of %2 bytes")
                .arg(pendingLength)
                .arg(kMaxControlFrameLength);
        if (pendingLength == 0) continue;
        // Only what has arrived is read: a large length must not reserve its size up front.
        const qint64 missing = pendingLength - frameBuffer.size();
        frameBuffer += device.read(std::min(missing, device.bytesAvailable()));
        if (frameBuffer.size() == pendingLength) {
            const QByteArray body = frameBuffer;
            pendingLength = 0;
            frameBuffer.clear();
            handle(body);
        }
        if (device.bytesAvailable() <= 0) return {};
    }
}

namespace {

bool IsSecretName(const QString& name) {
    const QString n = name.toLower();
    return n == QLatin1String("replacement_config") || n == QLatin1String("key") || n.contains(QLatin1String("password")) ||
           n.contains(QLatin1String("passwd")) || n.contains(QLatin1String("token")) ||
           n.contains(QLatin1String("secret")) || n.contains(QLatin1String("private_key"));
}

QJsonValue Masked(const QJsonValue& value);

QJsonObject Masked(const QJsonObject& object) {
    QJsonObject out;
    for (auto it = object.begin(); it != object.end(); ++it)
        out.insert(it.key(), IsSecretName(it.key()) ? QJsonValue(QStringLiteral("*")) : Masked(it.value()));
    return out;
}

QJsonValue Masked(const QJsonValue& value) {
    if (value.isObject()) return Masked(value.toObject());
    if (value.isArray()) {
        QJsonArray out;
        for (const QJsonValue& item : value.toArray()) out.append(Masked(item));
        return out;
    }
    return value;
}

}  // namespace

QString maskSecrets(const QByteArray& request) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(request, &error);
    if (error.error != QJsonParseError::NoError)
        return QStringLiteral("<%1 bytes that are no JSON>").arg(request.size());
    const QJsonDocument masked = document.isObject() ? QJsonDocument(Masked(document.object()))
                                                     : QJsonDocument(Masked(QJsonValue(document.array())).toArray());
    return QString::fromUtf8(masked.toJson(QJsonDocument::Compact));
}

QByteArray startReply(const QString& command, bool gostSupported, bool ok, int port) {
    QJsonObject reply;
    reply.insert(QStringLiteral("command"), command);
    reply.insert(QStringLiteral("is_gost_supported"), gostSupported);
    reply.insert(QStringLiteral("ok"), ok);
    reply.insert(QStringLiteral("port"), port);
    return QJsonDocument(reply).toJson(QJsonDocument::Compact);
}
