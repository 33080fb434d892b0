// Registers every class of the library under its name while the library loads, in one place
// and in a fixed order.
#include "enhancement/enh/core/common/registry.h"
#include "enhancement/enh/core/pipeline/pipeline.h"
#include "enhancement/enh/ops/input_op.h"

namespace ulo::enh {
namespace {

template <typename Base, typename Impl>
bool registerConfigClass(const std::string& name) {
    return ConfigRegistry<Base>::registerClass(
        name, [](const Config& config) -> std::shared_ptr<Base> { return std::make_shared<Impl>(config); });
}

template <typename Impl>
bool registerOp(const std::string& name) {
    return Registry<std::string, OpRegistryCreator>::registerClass(
        name, [](const std::string& opName, const Config& config) -> ConfigurableOp* { return new Impl(opName, config); });
}

const bool kInputOp = registerOp<InputOp>("input_op");
const bool kPipeline = registerConfigClass<Pipeline, ConfigurablePipeline>("configurable_pipeline");

}  // namespace
}  // namespace ulo::enh
