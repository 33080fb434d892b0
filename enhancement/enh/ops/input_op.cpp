#include "enhancement/enh/ops/input_op.h"

namespace ulo::enh {

InputOpParams::InputOpParams(const Config& config)
    : Deserializable(config),
      user_input_name(config.getFieldStr("user_input_name")),
      input_type(config.getFieldStr("input_type")) {}

InputOp::InputOp(const std::string& name, const Config& config)
    : ConfigurableOp(name, config), settings(config.getSubConfig("params")) {
    if (settings.input_type != "pcm") throw std::runtime_error("Unknown input type");
    input(0).type = kContextPtr;
    output(0).type = kPCM;
}

void InputOp::run(Context& ctx) {
    Context* caller = input(0).get<Context*>(ctx);
    const auto* pcm = caller ? caller->find<std::vector<int16_t>>(settings.user_input_name) : nullptr;
    if (!pcm) throw std::runtime_error("Failed to get a pcm in InputOp");
    output(0).set(ctx, std::vector<int16_t>(*pcm));
}

}  // namespace ulo::enh
