#include "enhancement/enh/core/nnet/ort_model_wrapper.h"

#include "enhancement/enh/core/utils/text_utils.h"

#include <opencv2/core.hpp>
#include <opencv2/dnn.hpp>

#include <stdexcept>

namespace ulo::enh {

struct OrtModelWrapper::Impl {
    cv::dnn::Net net;
    std::vector<std::string> outputNames;
};

OrtModelWrapper::OrtModelWrapper(const Config& params, const std::vector<uint8_t>& model)
    : impl_(std::make_unique<Impl>()), params_(params), info_(readOnnxModelInfo(model.data(), model.size())) {
    for (const auto& v : info_.inputs)
        if (v.elemType != 1) throw std::runtime_error("Unsupported tensor type of model input " + v.name);
    for (const auto& v : info_.outputs) {
        if (v.elemType != 1) throw std::runtime_error("Unsupported tensor type of model output " + v.name);
        impl_->outputNames.push_back(v.name);
    }
    // Inference runs on the calling thread only, as with one interpreter thread: no worker pool.
    cv::setNumThreads(0);
    try {
        impl_->net = cv::dnn::readNetFromONNX(reinterpret_cast<const char*>(model.data()), model.size());
    } catch (const cv::Exception& e) {
        throw std::runtime_error(std::string("Cant create onnx model: ") + e.what());
    }
    if (impl_->net.empty()) throw std::runtime_error("Cant create onnx model");
    impl_->net.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
    impl_->net.setPreferableTarget(cv::dnn::DNN_TARGET_CPU);

    const int32_t nIn = static_cast<int32_t>(info_.inputs.size());
    const int32_t nOut = static_cast<int32_t>(info_.outputs.size());
    for (const auto& v : info_.inputs) inputTensors_.push_back(std::make_shared<OwnedTensor>(v.name, v.shape));
    for (const auto& v : info_.outputs) outputTensors_.push_back(std::make_shared<OwnedTensor>(v.name, v.shape));
    for (int32_t idx : params_.input_idxs) {
        if (idx < 0 || idx >= nIn) throw std::runtime_error(joinWords("No model input at index", idx));
        inputMap_.insert(std::make_shared<TensorIndexInt>(idx), inputTensors_[static_cast<size_t>(idx)]);
    }
    for (int32_t idx : params_.output_idxs)
        if (idx < nIn || idx >= nIn + nOut) throw std::runtime_error(joinWords("No model output at index", idx));
}

OrtModelWrapper::~OrtModelWrapper() = default;

std::vector<std::shared_ptr<TensorIndex>> OrtModelWrapper::outputIndices() {
    std::vector<std::shared_ptr<TensorIndex>> keys;
    for (int32_t idx : params_.output_idxs) keys.push_back(std::make_shared<TensorIndexInt>(idx));
    return keys;
}

void OrtModelWrapper::run(const TensorMap& inputs, TensorMap& outputs) {
    for (const auto& key : inputMap_.keys()) {
        auto own = inputMap_.find(key);
        auto given = inputs.find(key);
        if (!given) throw std::runtime_error(joinWords("Missing model input at index",
                                                       static_cast<const TensorIndexInt&>(*key).index));
        if (given != own) own->withBytes(given->data(), given->byteSize());
    }
    try {
        for (size_t i = 0; i < inputTensors_.size(); ++i) {
            const auto& t = inputTensors_[i];
            std::vector<int> dims;
            for (int64_t d : t->shape()) dims.push_back(static_cast<int>(d));
            if (dims.empty()) dims.push_back(1);
            cv::Mat blob(static_cast<int>(dims.size()), dims.data(), CV_32F, t->data());
            impl_->net.setInput(blob, info_.inputs[i].name);
        }
        std::vector<cv::Mat> results;
        impl_->net.forward(results, impl_->outputNames);
        for (size_t i = 0; i < results.size() && i < outputTensors_.size(); ++i) {
            cv::Mat m = results[i].isContinuous() ? results[i] : results[i].clone();
            std::vector<int64_t> shape;
            for (int d = 0; d < m.dims; ++d) shape.push_back(m.size[d]);
            outputTensors_[i]->assign(std::move(shape), m.ptr(), m.total() * m.elemSize());
        }
    } catch (const cv::Exception& e) {
        throw std::runtime_error(std::string("Failed to run onnx model: ") + e.what());
    }
    const int32_t nIn = static_cast<int32_t>(info_.inputs.size());
    for (int32_t idx : params_.output_idxs)
        outputs.insert(std::make_shared<TensorIndexInt>(idx), outputTensors_[static_cast<size_t>(idx - nIn)]);
}

TensorMap OrtModelWrapper::run(const TensorMap& inputs) {
    TensorMap outputs;
    run(inputs, outputs);
    return outputs;
}

}  // namespace ulo::enh
