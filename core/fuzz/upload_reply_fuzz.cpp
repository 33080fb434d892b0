// Reads arbitrary bytes as the reply of an upload-session request and of a range request.
#include <cstddef>
#include <cstdint>

#include "core/tools/binary_stream.h"
#include "core/wim/packets/get_gateway.h"
#include "core/wim/packets/send_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    core::tools::binary_stream reply;
    reply.write_bytes(data, static_cast<int64_t>(size));
    core::wim::get_gateway gateway({}, QStringLiteral("f.bin"), 10, {});
    (void)gateway.parse_reply(reply);

    reply.reset_out();
    const core::wim::upload_range_params range;
    core::wim::send_file packet({}, range, {}, {});
    (void)packet.parse_reply(reply);
    return 0;
}
