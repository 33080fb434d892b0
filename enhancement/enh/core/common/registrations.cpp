// Registers every class of the library under its name while the library loads, in one place
// and in a fixed order.
#include "enhancement/enh/core/common/registry.h"
#include "enhancement/enh/core/nnet/ort_model_wrapper.h"
#include "enhancement/enh/core/nnet/tflite_model_wrapper.h"
#include "enhancement/enh/core/pipeline/pipeline.h"
#include "enhancement/enh/modules/aec/aec_rnn.h"
#include "enhancement/enh/modules/agc/webrtc_agc2.h"
#include "enhancement/enh/modules/denoise/df.h"
#include "enhancement/enh/modules/denoise/recurrent_suppressors.h"
#include "enhancement/enh/ops/enhancement_ops.h"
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

template <typename Impl>
bool registerNnet(const std::string& name) {
    return Registry<std::string, NnetCreator>::registerClass(
        name, [](const Config& params, const std::vector<uint8_t>& model) -> std::shared_ptr<Nnet> {
            return std::make_shared<Impl>(params, model);
        });
}

const bool kTfLite = registerNnet<TfLiteModelWrapper>("TfLite");
const bool kOrt = registerNnet<OrtModelWrapper>("Ort");
const bool kDf = registerConfigClass<EnhancementAlgorithm, Df>("df_c");
const bool kRnNoise = registerConfigClass<EnhancementAlgorithm, RnNoise>("rnnoise");
const bool kTruNet = registerConfigClass<EnhancementAlgorithm, TruNET>("trunet_dereverb");
const bool kAgc2 = ConfigRegistry<AGC>::registerClass("webrtc_agc2", [](const Config& config) -> std::shared_ptr<AGC> {
    return std::make_shared<WebrtcAgc2>(config, WebrtcAgc2::sampleRateOf(config));
});
const bool kInputOp = registerOp<InputOp>("input_op");
const bool kDenoiseOp = registerOp<DenoiseOp>("denoise_op");
const bool kDenoiseOpB = registerOp<DenoiseOpB>("denoise_batched_op");
const bool kAgcOp = registerOp<AgcOp>("agc_op");
const bool kAecOp = registerOp<AecOp>("aec_op");
const bool kPipeline = registerConfigClass<Pipeline, ConfigurablePipeline>("configurable_pipeline");
const bool kRnnAec = registerConfigClass<AEC, AecRNN>("rnn_aec");

}  // namespace
}  // namespace ulo::enh
