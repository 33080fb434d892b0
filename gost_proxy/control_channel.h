#pragma once
// Pieces of the control channel that do not need the application: the frame reader, the
// masking of secrets in logged requests, and the reply to "start".

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <functional>

// Reads frames of a 4-byte little-endian signed length and that many bytes of body from the
// device, calling `handle` for each complete body in the order received. A length of 0 is
// no frame; a negative length blocks the reader for good. The reader's state (the length
// read and the body bytes so far) lives in the two fields passed in.
void readControlFrames(QIODevice& device, qint32& pendingLength, QByteArray& frameBuffer,
                       const std::function<void(const QByteArray& body)>& handle);

// The request text with the string values of "password" and "replacement_config" replaced by "*".
QString maskSecrets(const QByteArray& request);

// {"command":…,"is_gost_supported":…,"ok":…,"port":…} in compact form.
QByteArray startReply(const QString& command, bool gostSupported, bool ok, int port);
