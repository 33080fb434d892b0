// Requests of the single-instance channel come from other processes of the user.
#include "gui/utils/local_peer.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const Utils::PeerCommand command = Utils::parsePeerCommand(text);
    if (command.kind == Utils::PeerCommand::Kind::Url || command.kind == Utils::PeerCommand::Kind::File)
    {
        if (command.payload.isEmpty() || !text.endsWith(command.payload))
            __builtin_trap();
    }
    return 0;
}
