// Reads arbitrary bytes as a tlv pack, nested packs included, and as a settings file.
#include <cstddef>
#include <cstdint>

#include "core/tools/settings.h"
#include "core/tools/tlv.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    core::tools::binary_stream stream;
    stream.write_bytes(data, static_cast<int64_t>(size));

    core::tools::tlvpack pack;
    pack.unserialize(stream);
    for (auto record = pack.get_first(); record; record = pack.get_next())
    {
        (void)record->get_value<int32_t>();
        (void)record->get_value<QString>();
        auto nested = core::tools::tlvpack::from_tlv(*record);
        (void)nested.get_item(0);
    }
    core::tools::binary_stream again;
    pack.serialize(again);

    stream.reset_out();
    core::tools::settings settings;
    settings.unserialize(stream);

    stream.reset_out();
    uint32_t length = 0;
    while (stream.step_tlv(1, length) && length == 0)
    {
    }
    return 0;
}
