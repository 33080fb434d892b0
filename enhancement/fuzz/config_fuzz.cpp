// Configuration texts come from the callers of the library: parsing, reading and printing any
// text must end in a tree or an error, never a crash. Gain controllers and pipelines that need
// no files are also built from every group that names them, so their setting checks see the
// same texts.
#include "enhancement/enh/config/config.h"
#include "enhancement/enh/core/common/factories.h"
#include "enhancement/enh/core/pipeline/pipeline.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

// Pipelines are built only when every operator is one that reads no file.
bool onlyFileFreeOps(const ulo::enh::Config& pipeline) {
    const ulo::enh::Config ops = pipeline.getSubConfig("ops");
    for (const auto& name : ops.getKeys()) {
        const std::string type = ops.getSubConfig(name).getFieldStr("type", "");
        if (type != "input_op" && type != "agc_op") return false;
    }
    return true;
}

void buildWhatItNames(const ulo::enh::Config& config, int depth) {
    const std::string name = config.getFieldStr("algorithm_name", "");
    try {
        if (name == "webrtc_agc2") (void)ulo::enh::AGCFactory::createAlgorithm(config);
        if (name == "configurable_pipeline" && onlyFileFreeOps(config)) {
            auto pipeline = ulo::enh::PipelineFactory::createAlgorithm(config);
            const int16_t block[3] = {1, -1, 2};
            (void)pipeline->process(block, 3);
        }
    } catch (const std::exception&) {
    }
    if (depth == 0) return;
    for (const auto& key : config.getKeys())
        if (config.getFieldType(key) == ulo::enh::Config::kObject) buildWhatItNames(config.getSubConfig(key), depth - 1);
}

}  // namespace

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
        buildWhatItNames(config, 4);
    } catch (const std::exception&) {
    }
    return 0;
}
