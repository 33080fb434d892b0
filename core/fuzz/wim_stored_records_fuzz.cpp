// Reads arbitrary bytes as one of the account's stored records: the first byte picks the
// authorisation record (and whether the messenger is enabled), the long-poll continuation, or a
// contact cache document.
#include <cstddef>
#include <cstdint>

#include <rapidjson/document.h>

#include "core/tools/binary_stream.h"
#include "core/wim/auth_parameters.h"
#include "core/wim/contacts_cache.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    core::tools::binary_stream stream;
    stream.write_bytes(data + 1, static_cast<int64_t>(size - 1));
    core::tools::binary_stream out;
    switch (data[0] % 4)
    {
        case 1:
        {
            core::wim::fetch_parameters record;
            record.unserialize(stream, QStringLiteral("001.2.3:me"));
            record.serialize(out);
            break;
        }
        case 3:
        {
            rapidjson::Document doc;
            doc.Parse(reinterpret_cast<const char*>(data + 1), size - 1);
            if (doc.HasParseError())
                break;
            core::wim::contacts_multicache caches;
            caches.read_json(doc);
            caches.make_persons();
            core::wim::contacts_cache favourites(QStringLiteral("favorites"));
            favourites.read_json(doc);
            rapidjson::Document written(rapidjson::kObjectType);
            caches.write_json(written, written.GetAllocator());
            break;
        }
        default:
        {
            core::wim::auth_parameters record;
            record.unserialize(stream, data[0] & 2);
            record.serialize(out);
            break;
        }
    }
    return 0;
}
