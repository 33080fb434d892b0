// Reads arbitrary bytes as the sticker store's index and showcase replies, then writes the sets
// as the GUI receives them.
#include <cstddef>
#include <cstdint>

#include <QTemporaryDir>

#include "core/collection.h"
#include "core/collection_helper.h"
#include "core/stickers/stickers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir root;
    static core::stickers::cache cache(root.path());
    core::tools::binary_stream reply;
    if (size > 0)
        reply.write_bytes(data, static_cast<int64_t>(size));
    if (cache.parse(reply))
    {
        core::coll_helper coll(new core::collection(), true);
        core::stickers::serialize_sets(coll, cache.get_meta_sets(), "small");
    }
    (void)cache.parse_store(reply);
    return 0;
}
