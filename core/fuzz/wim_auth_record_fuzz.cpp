// Reads arbitrary bytes as the stored authorisation record or long-poll continuation: the first
// byte picks the record and whether the messenger is enabled.
#include <cstddef>
#include <cstdint>

#include "core/tools/binary_stream.h"
#include "core/wim/auth_parameters.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    core::tools::binary_stream stream;
    stream.write_bytes(data + 1, static_cast<int64_t>(size - 1));
    if (data[0] & 1)
    {
        core::wim::fetch_parameters record;
        record.unserialize(stream, QStringLiteral("001.2.3:me"));
        core::tools::binary_stream out;
        record.serialize(out);
    }
    else
    {
        core::wim::auth_parameters record;
        record.unserialize(stream, data[0] & 2);
        core::tools::binary_stream out;
        record.serialize(out);
    }
    return 0;
}
