// The ONNX runner ("Ort" backend), run through OpenCV's DNN module. Tensor indices number the
// graph's inputs from 0 in graph order, then its outputs after them.
#pragma once

#include "enhancement/enh/core/nnet/nnet.h"
#include "enhancement/enh/core/nnet/onnx_model_info.h"

#include <memory>

namespace ulo::enh {

class ENH_EXPORT OrtModelWrapper : public Nnet {
public:
    OrtModelWrapper(const Config& params, const std::vector<uint8_t>& model);
    ~OrtModelWrapper() override;
    void run(const TensorMap& inputs, TensorMap& outputs) override;
    TensorMap run(const TensorMap& inputs) override;
    TensorMap inputs() override { return inputMap_; }
    std::vector<std::shared_ptr<TensorIndex>> outputIndices() override;
    uint8_t backend() override { return static_cast<uint8_t>(NnetBackend::Ort); }

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    ModelIndexParams params_;
    OnnxModelInfo info_;
    TensorMap inputMap_;
    std::vector<std::shared_ptr<OwnedTensor>> inputTensors_;  // by graph input position
    std::vector<std::shared_ptr<OwnedTensor>> outputTensors_; // by graph output position
};

}  // namespace ulo::enh
