#pragma once
// Pieces of the control channel that do not need the application: the frame reader, the
// masking of secrets in logged requests, and the reply to "start".

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <functional>

// The largest request body taken: a start request with its settings, replacement map and CA
// certificates fits well within it. A longer frame is refused before any of its body is read.
constexpr qint32 kMaxControlFrameLength = 16 * 1024 * 1024;

// Reads frames of a 4-byte little-endian signed length and that many bytes of body from the
// device, calling `handle` for each complete body in the order received. A length of 0 is
// no frame. The reader's state (the length read and the body bytes so far) lives in the two
// fields passed in; only bytes that have arrived are kept. Gives an empty text while the
// stream is well formed; a negative length or one above kMaxControlFrameLength gives the
// reason to close the stream, and the reader then takes nothing more from it.
QString readControlFrames(QIODevice& device, qint32& pendingLength, QByteArray& frameBuffer,
                          const std::function<void(const QByteArray& body)>& handle);

// The request as it may be logged: the JSON is parsed and written back compactly with the
// value of every secret member (passwords, tokens, keys, the replacement map) replaced by
// "*", at any depth and whatever the layout of the text. Text that is no JSON is not shown,
// only its size.
QString maskSecrets(const QByteArray& request);

// {"command":…,"is_gost_supported":…,"ok":…,"port":…} in compact form.
QByteArray startReply(const QString& command, bool gostSupported, bool ok, int port);
