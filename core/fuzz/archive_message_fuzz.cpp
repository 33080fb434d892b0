// Reads arbitrary bytes as a stored message and as index entries; what was read is written
// again and must read back as a well-formed message.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <QtGlobal>

#include "core/archive/history_message.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const auto quiet = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    (void)quiet;

    core::tools::binary_stream stream;
    stream.write_bytes(data, static_cast<int64_t>(size));

    core::archive::history_message message;
    QString extra;
    if (message.unserialize(stream, &extra) == 0 && message.unsupported_json.empty())
    {
        core::tools::binary_stream first;
        message.serialize(first, extra);
        core::archive::history_message again;
        if (again.unserialize(first) != 0)
            std::abort();
    }
    (void)core::archive::history_message::peek_msgid(stream);
    (void)core::archive::history_message::peek_text_length(stream);

    core::tools::binary_stream headers;
    headers.write_bytes(data, static_cast<int64_t>(size));
    core::archive::message_header header;
    while (header.unserialize(headers))
    {
        core::tools::binary_stream out;
        header.serialize(out);
    }
    return 0;
}
