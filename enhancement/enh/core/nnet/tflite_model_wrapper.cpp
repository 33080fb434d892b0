#include "enhancement/enh/core/nnet/tflite_model_wrapper.h"

#include <mutex>
#include <stdexcept>

namespace ulo::enh {

const TfLite::Api& TfLite::Api::instance() {
    static Api api;  // no runtime is linked: every entry stays empty
    for (Fn entry : api.entries)
        if (!entry) throw std::runtime_error("TfLite::Api is not fully initialized");
    return api;
}

TfLiteModelWrapper::TfLiteModelWrapper(const Config&, const std::vector<uint8_t>&) : api_(TfLite::Api::instance()) {}

void TfLiteModelWrapper::run(const TensorMap&, TensorMap&) { TfLite::Api::instance(); }

TensorMap TfLiteModelWrapper::run(const TensorMap& inputs) {
    TensorMap outputs;
    run(inputs, outputs);
    return outputs;
}

TensorMap TfLiteModelWrapper::inputs() { return {}; }

std::vector<std::shared_ptr<TensorIndex>> TfLiteModelWrapper::outputIndices() { return {}; }

}  // namespace ulo::enh
