// Feeds arbitrary bytes to the product configuration reader and reads every table back.
#include "common/config/configuration.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const config::configuration c(std::string_view(reinterpret_cast<const char*>(data), size), false);
    std::size_t sink = 0;
    for (std::size_t i = 0; i < config::urls_count; ++i)
        sink += std::size_t(c.url(config::urls(i)).size());
    for (std::size_t i = 0; i < config::features_count; ++i)
        sink += c.is_on(config::features(i)) ? 1 : 0;
    for (std::size_t i = 0; i < config::values_count; ++i)
        sink += std::size_t(c.string(config::values(i)).size()) + c.value(config::values(i)).index();
    for (std::size_t i = 0; i < config::translations_count; ++i)
        sink += std::size_t(c.translation(config::translations(i)).size());
    return sink == std::size_t(-1) ? 1 : 0;
}
