// Feeds arbitrary connection bytes to the request framer in pieces, the way they arrive from a
// socket, with a small body cap so that every refusal path is reached.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "testing/messenger_service/request_framer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    // The first byte chooses the piece size.
    const qsizetype piece = 1 + data[0] % 97;
    const QByteArrayView bytes(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    messenger_service::request_framer framer([](const QByteArray& method, const QByteArray& target, const QHash<QByteArray, QByteArray>& headers) {
        return method == "POST" && target.startsWith("/files/") ? qint64(headers.value("x-cap").size()) : qint64(64);
    });
    for (qsizetype at = 0; at < bytes.size(); at += piece) {
        if (framer.feed(bytes.sliced(at, std::min(piece, bytes.size() - at))) != messenger_service::request_framer::verdict::go_on)
            break;
    }
    return 0;
}
