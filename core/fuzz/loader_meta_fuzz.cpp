// Reads arbitrary bytes as a shared file's metainfo (and writes the cached form back) and as a
// link's preview metadata.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/wim/loader/file_sharing_meta.h"
#include "core/wim/loader/preview_proxy.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto meta = core::wim::file_sharing_meta::parse_json(text);
    const auto again = core::wim::file_sharing_meta::parse_json(meta->to_json_text());
    (void)again;
    (void)core::wim::preview_proxy::link_meta::parse_json(text);
    return 0;
}
