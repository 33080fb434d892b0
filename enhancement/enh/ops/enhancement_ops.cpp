#include "enhancement/enh/ops/enhancement_ops.h"

#include "enhancement/enh/core/common/factories.h"
#include "enhancement/enh/core/utils/text_utils.h"

namespace ulo::enh {

namespace {

Config moduleConfig(const ConfigurableOp& op) {
    return Config::createConfigForModule(op.params.config, "params", "params_root");
}

}  // namespace

DenoiseOpParams::DenoiseOpParams(const Config& config)
    : Deserializable(config), disable_by_snr_thres(config.getFieldDouble("disable_by_snr_thres", 0.0)) {}

DenoiseOp::DenoiseOp(const std::string& name, const Config& config)
    : ConfigurableOp(name, config),
      algorithm(EnhancementFactory::createAlgorithm(moduleConfig(*this))),
      settings(config.getSubConfig("params")) {
    input(0).type = kPCM;
    optionalInput(1).type = kFloat64;
    output(0).type = kPCM;
}

void DenoiseOp::run(Context& ctx) {
    const auto& samples = input(0).get<std::vector<int16_t>>(ctx);
    Pipe& snrPipe = optionalInput(1);
    if (snrPipe.type == kFloat64) {
        if (const double* snr = ctx.find<double>(snrPipe.name)) {
            // Switches off while the ratio stays above the threshold, and back on below it.
            disabled = *snr > settings.disable_by_snr_thres;
            algorithm->setDisabled(disabled);
        }
    }
    output(0).set(ctx, algorithm->process(samples.data(), samples.size()));
}

DenoiseOpB::DenoiseOpB(const std::string& name, const Config& config)
    : ConfigurableOp(name, config), algorithm(EnhancementFactory::createAlgorithm(moduleConfig(*this))) {
    input(0).type = kVecVecFloat;
    output(0).type = kVecVecFloat;
}

void DenoiseOpB::run(Context& ctx) {
    const auto& signals = input(0).get<std::vector<std::vector<float>>>(ctx);
    output(0).set(ctx, algorithm->process(signals));
}

AgcOp::AgcOp(const std::string& name, const Config& config)
    : ConfigurableOp(name, config), agc(AGCFactory::createAlgorithm(moduleConfig(*this))) {
    input(0).type = kPCM;
    optionalInput(1).type = kBoolVector;
    output(0).type = kPCM;
}

void AgcOp::run(Context& ctx) {
    const auto& samples = input(0).get<std::vector<int16_t>>(ctx);
    std::vector<bool> flags;
    if (inputPipes.size() >= 2) flags = input(1).get<std::vector<bool>>(ctx);
    output(0).set(ctx, agc->process(samples.data(), samples.size(), flags));
}

AecOp::AecOp(const std::string& name, const Config& config)
    : ConfigurableOp(name, config), aec(AECFactory::createAlgorithm(moduleConfig(*this))) {
    input(0).type = kFloatVector;
    input(1).type = kFloatVector;
    input(2).type = kInt32;
    output(0).type = kFloatVector;
}

void AecOp::run(Context& ctx) {
    const auto& mic = input(0).get<std::vector<float>>(ctx);
    const auto& loopback = input(1).get<std::vector<float>>(ctx);
    const int32_t count = input(2).get<int32_t>(ctx);
    // The canceller reads `count` samples of both arrays: shorter arrays are refused.
    if (count < 0 || mic.size() < static_cast<size_t>(count) || loopback.size() < static_cast<size_t>(count))
        throw std::runtime_error(joinWords("aec_op: sample count", count, "exceeds the microphone (", mic.size(),
                                           ") or loudspeaker (", loopback.size(), ") samples"));
    output(0).set(ctx, aec->process(mic.data(), loopback.data(), static_cast<size_t>(count)));
}

}  // namespace ulo::enh
