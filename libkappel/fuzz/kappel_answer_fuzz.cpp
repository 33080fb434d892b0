// Feeds arbitrary bytes to the remote configuration client as an answer of the service, then
// reads values back.
#include "libkappel/src/kappel_impl/kappel_impl.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto& client = kappellib::kappel_impl::instance();
    static const bool initialised = [&client] {
        client.init(kappellib::kappel_config("https://config.invalid/", "key", 2), std::wstring());
        return true;
    }();
    (void)initialised;
    if (client.parse_response(std::string(reinterpret_cast<const char*>(data), size))) {
        client.get_json("a", {});
        client.get_int("a", 0);
        client.get_double("a", 0);
        client.get_string("a", std::string());
        client.get_segments();
        client.make_url();
    }
    return 0;
}
