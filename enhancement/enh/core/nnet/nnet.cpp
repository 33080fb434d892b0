#include "enhancement/enh/core/nnet/nnet.h"

#include "enhancement/enh/core/common/registry.h"
#include "enhancement/enh/core/nnet/model_cipher.h"
#include "enhancement/enh/core/utils/file_stream.h"
#include "enhancement/enh/core/utils/text_utils.h"

#include <cstring>
#include <stdexcept>

namespace ulo::enh {

namespace {

const std::vector<std::string>& backendNames() {
    static const std::vector<std::string> names{"Unknown",  "CoreMlCompiled", "CoreMlRaw", "TfLite",
                                                "TfFull",   "TensorRt",       "OpenVino",  "Ort"};
    return names;
}

}  // namespace

const std::string& nnetBackendName(NnetBackend backend) { return backendNames().at(static_cast<size_t>(backend)); }

NnetBackend nnetBackendFromPath(const std::string& path) {
    // The last piece after a '.'; a trailing '.' adds no empty piece.
    std::string trimmed = path;
    while (!trimmed.empty() && trimmed.back() == '.') trimmed.pop_back();
    const size_t dot = trimmed.rfind('.');
    const std::string ext = dot == std::string::npos ? trimmed : trimmed.substr(dot + 1);
    if (ext == "mlmodelc") return NnetBackend::CoreMlCompiled;
    if (ext == "mlmodel") return NnetBackend::CoreMlRaw;
    if (ext == "tflite") return NnetBackend::TfLite;
    if (ext == "pb") return NnetBackend::TfFull;
    if (ext == "ort" || ext == "onnx") return NnetBackend::Ort;
    return NnetBackend::Unknown;
}

bool TensorIndexInt::equals(const std::shared_ptr<TensorIndex>& other) const {
    if (!other || other->kind() != kind()) return false;
    return static_cast<const TensorIndexInt&>(*other).index == index;
}

std::shared_ptr<Tensor> TensorMap::find(const std::shared_ptr<TensorIndex>& key) const {
    auto it = map_.find(key);
    return it == map_.end() ? nullptr : it->second;
}

void TensorMap::insert(const std::shared_ptr<TensorIndex>& key, const std::shared_ptr<Tensor>& tensor) {
    map_[key] = tensor;
    keys_.push_back(key);
}

void TensorMap::fillInOrder(const std::vector<std::pair<const void*, size_t>>& spans) {
    if (spans.size() != keys_.size())
        throw std::runtime_error(joinWords("Tensor count mismatch in TensorMap::fillInOrder, expect:", keys_.size(),
                                           "got:", spans.size()));
    for (size_t i = 0; i < spans.size(); ++i) find(keys_[i])->withBytes(spans[i].first, spans[i].second);
}

ModelIndexParams::ModelIndexParams(const Config& config) : Deserializable(config) {
    for (int64_t v : config.getArrayInt("input_idxs", std::vector<int64_t>{})) input_idxs.push_back(static_cast<int32_t>(v));
    for (int64_t v : config.getArrayInt("output_idxs", std::vector<int64_t>{}))
        output_idxs.push_back(static_cast<int32_t>(v));
}

OwnedTensor::OwnedTensor(std::string name, std::vector<int64_t> shape) : name_(std::move(name)), shape_(std::move(shape)) {
    size_t count = 1;
    for (int64_t d : shape_) count *= static_cast<size_t>(d > 0 ? d : 1);
    bytes_.assign(count * sizeof(float), 0);
}

Tensor& OwnedTensor::withBytes(const void* data, size_t size) {
    if (size != bytes_.size())
        throw std::runtime_error(joinWords("Size mismatch in ulo::enh::OwnedTensor::withBytes, for:",
                                           name_.empty() ? "unknown_name" : name_, "expect:", bytes_.size(), "got:",
                                           size));
    if (size) std::memcpy(bytes_.data(), data, size);
    return *this;
}

Tensor& OwnedTensor::withBytes(const std::vector<uint8_t>& bytes) { return withBytes(bytes.data(), bytes.size()); }

void OwnedTensor::assign(std::vector<int64_t> shape, const void* data, size_t size) {
    shape_ = std::move(shape);
    bytes_.resize(size);
    if (size) std::memcpy(bytes_.data(), data, size);
}

std::shared_ptr<Nnet> loadNnet(const Config& config) {
    const std::string path = config.getSubConfig("model_params").getFieldPath("path");
    return createNnet(config, path);
}

std::shared_ptr<Nnet> createNnet(const Config& config, const std::string& path) {
    Config params = config.hasField("model_params") ? config.getSubConfig("model_params") : config;
    std::vector<uint8_t> bytes = FileStream(path).readAll();
    NnetBackend backend = nnetBackendFromPath(path);
    if (backend == NnetBackend::Unknown) {
        std::vector<uint8_t> first = FileStream(path).read(1);
        if (!first.empty() && first[0] >= 1 && first[0] <= 7) backend = static_cast<NnetBackend>(first[0]);
    }
    if (backend == NnetBackend::Unknown) {
        decipherModel(params, bytes);
        if (bytes.empty() || bytes[0] < 1 || bytes[0] > 7) throw std::runtime_error("Failed to identify backend");
        backend = static_cast<NnetBackend>(bytes[0]);
        bytes.erase(bytes.begin());
    }
    if (backend == NnetBackend::CoreMlCompiled) params.insertFieldBool("is_compiled", true);
    return Registry<std::string, NnetCreator>::createClass(nnetBackendName(backend), params, bytes);
}

void initTfLite(const char*) {}

}  // namespace ulo::enh
