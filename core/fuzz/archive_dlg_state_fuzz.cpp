// Reads arbitrary bytes as a stored dialog state; what was read is written again and must read
// back as a valid state.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ctime>

#include <QtGlobal>

#include "core/archive/dlg_state.h"
#include "core/collection.h"
#include "core/collection_helper.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const auto quiet = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    (void)quiet;

    core::tools::binary_stream stream;
    stream.write_bytes(data, static_cast<int64_t>(size));

    core::archive::dlg_state state;
    if (!state.unserialize(stream))
        return 0;

    core::tools::binary_stream again;
    state.serialize(again);
    core::archive::dlg_state back;
    if (!back.unserialize(again))
        std::abort();

    core::coll_helper coll(new core::collection(), true);
    back.serialize(coll, 0, std::time(nullptr), true);
    return 0;
}
