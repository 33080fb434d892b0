// Configuration texts come from the callers of the library: parsing, reading and printing any
// text must end in a tree or an error, never a crash.
#include "enhancement/enh/config/config.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        ulo::enh::Config config(ulo::enh::ConfigInput(std::string(reinterpret_cast<const char*>(data), size), false, ""));
        for (const auto& key : config.getKeys()) {
            (void)config.getFieldType(key);
            (void)config.getFieldInt(key, 0);
            (void)config.getFieldStr(key, "");
            (void)config.getArrayFloat(key, {});
            (void)config.getSubConfig(key).getKeys();
        }
        for (int format = 0; format <= 4; ++format) (void)config.dump(static_cast<ulo::enh::kEmit>(format));
        const std::string json = config.dump(ulo::enh::kEmit::kJson);
        ulo::enh::Config again(ulo::enh::ConfigInput(json, false, ""));
        (void)again.dump(ulo::enh::kEmit::kJsonCompact);
    } catch (const std::exception&) {
    }
    return 0;
}
