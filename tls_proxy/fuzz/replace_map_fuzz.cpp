// Feeds arbitrary text to the replacement map parser, as it arrives in the proxy's settings.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tls_proxy/tunnix/replace_map.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto [map, err] = tunnix::ParseTunnixReplaceMap(text);
    if (err && !map.empty()) __builtin_trap();
    for (const auto& entry : map) {
        (void)tunnix::GetReplacementsForDomain(map, "api.example.test");
        (void)entry->FindRuleForPath("/index.html?x=1");
    }
    return 0;
}
