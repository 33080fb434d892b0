#include "gost_proxy/control_channel.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QtEndian>

#include <algorithm>

void readControlFrames(QIODevice& device, qint32& pendingLength, QByteArray& frameBuffer,
                       const std::function<void(const QByteArray& body)>& handle) {
    for (;;) {
        if (pendingLength == 0) {
            if (device.bytesAvailable() < 4) return;
            char length[4];
            device.read(length, 4);
            pendingLength = qFromLittleEndian<qint32>(length);
        }
        // A negative length is never completed: nothing more of this stream is read.
        if (pendingLength < 0) return;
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
        if (device.bytesAvailable() <= 0) return;
    }
}

QString maskSecrets(const QByteArray& request) {
    static const QRegularExpression secret(
        QStringLiteral("\"(?<field>password|replacement_config)\":\".*[^\\\\]\""),
        QRegularExpression::InvertedGreedinessOption);
    QString text = QString::fromUtf8(request);
    text.replace(secret, QStringLiteral("\"\\1\":\"*\""));
    return text;
}

QByteArray startReply(const QString& command, bool gostSupported, bool ok, int port) {
    QJsonObject reply;
    reply.insert(QStringLiteral("command"), command);
    reply.insert(QStringLiteral("is_gost_supported"), gostSupported);
    reply.insert(QStringLiteral("ok"), ok);
    reply.insert(QStringLiteral("port"), port);
    return QJsonDocument(reply).toJson(QJsonDocument::Compact);
}
