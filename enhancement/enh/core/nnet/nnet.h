// Model runners: a model file is recognised by backend, loaded and run on tensors keyed by index.
#pragma once

#include "enhancement/enh/config/config.h"
#include "enhancement/enh/core/utils/export.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ulo::enh {

enum class NnetBackend : uint8_t {
    Unknown = 0,
    CoreMlCompiled = 1,
    CoreMlRaw = 2,
    TfLite = 3,
    TfFull = 4,
    TensorRt = 5,
    OpenVino = 6,
    Ort = 7
};

ENH_EXPORT const std::string& nnetBackendName(NnetBackend backend);
// The backend an extension names, or Unknown.
ENH_EXPORT NnetBackend nnetBackendFromPath(const std::string& path);

struct ENH_EXPORT TensorIndex {
    virtual ~TensorIndex() = default;
    virtual int32_t kind() const = 0;
    virtual bool equals(const std::shared_ptr<TensorIndex>& other) const = 0;
    virtual size_t hash() const = 0;
};

struct ENH_EXPORT TensorIndexInt : TensorIndex {
    explicit TensorIndexInt(int32_t index) : index(index) {}
    int32_t kind() const override { return 1; }
    bool equals(const std::shared_ptr<TensorIndex>& other) const override;
    size_t hash() const override { return static_cast<size_t>(static_cast<int64_t>(index)); }
    int32_t index;
};

struct ENH_EXPORT Tensor {
    virtual ~Tensor() = default;
    // Copies exactly byteSize() bytes; any other size is refused with a size-mismatch error.
    virtual Tensor& withBytes(const void* data, size_t size) = 0;
    virtual Tensor& withBytes(const std::vector<uint8_t>& bytes) = 0;
    virtual Tensor& self() = 0;
    virtual void* data() = 0;
    virtual size_t byteSize() const = 0;
    virtual std::vector<int64_t> shape() const = 0;
};

struct TensorIndexHash {
    size_t operator()(const std::shared_ptr<TensorIndex>& k) const { return k ? k->hash() : 0; }
};
struct TensorIndexEq {
    bool operator()(const std::shared_ptr<TensorIndex>& a, const std::shared_ptr<TensorIndex>& b) const {
        return a && b && a->equals(b);
    }
};

class ENH_EXPORT TensorMap {
public:
    std::shared_ptr<Tensor> find(const std::shared_ptr<TensorIndex>& key) const;
    void insert(const std::shared_ptr<TensorIndex>& key, const std::shared_ptr<Tensor>& tensor);
    // Copies pair i into the tensor of key i; the list must hold one pair per key.
    void fillInOrder(const std::vector<std::pair<const void*, size_t>>& spans);
    const std::vector<std::shared_ptr<TensorIndex>>& keys() const { return keys_; }
    size_t size() const { return keys_.size(); }

private:
    std::unordered_map<std::shared_ptr<TensorIndex>, std::shared_ptr<Tensor>, TensorIndexHash, TensorIndexEq> map_;
    std::vector<std::shared_ptr<TensorIndex>> keys_;
};

class ENH_EXPORT Nnet {
public:
    virtual ~Nnet() = default;
    virtual void run(const TensorMap& inputs, TensorMap& outputs) = 0;
    virtual TensorMap run(const TensorMap& inputs) = 0;
    virtual TensorMap inputs() = 0;
    virtual std::vector<std::shared_ptr<TensorIndex>> outputIndices() = 0;
    virtual uint8_t backend() = 0;
};

using NnetCreator = std::shared_ptr<Nnet>(const Config&, const std::vector<uint8_t>&);

// Loads the model named by "model_params" { "path" } of the configuration.
ENH_EXPORT std::shared_ptr<Nnet> loadNnet(const Config& config);
ENH_EXPORT std::shared_ptr<Nnet> createNnet(const Config& config, const std::string& path);
// Kept for callers that point at a runtime library; the runtime is the one the library is built with.
ENH_EXPORT void initTfLite(const char* location);

// The input and output indices that "input_idxs" and "output_idxs" of the model parameters give.
struct ENH_EXPORT ModelIndexParams : Config::Deserializable<ModelIndexParams> {
    explicit ModelIndexParams(const Config& config);
    std::vector<int32_t> input_idxs;
    std::vector<int32_t> output_idxs;
};

// A tensor that owns its bytes: a float tensor of a fixed shape.
class ENH_EXPORT OwnedTensor : public Tensor {
public:
    OwnedTensor(std::string name, std::vector<int64_t> shape);
    Tensor& withBytes(const void* data, size_t size) override;
    Tensor& withBytes(const std::vector<uint8_t>& bytes) override;
    Tensor& self() override { return *this; }
    void* data() override { return bytes_.data(); }
    size_t byteSize() const override { return bytes_.size(); }
    std::vector<int64_t> shape() const override { return shape_; }
    const std::string& name() const { return name_; }
    // Replaces shape and contents (outputs whose shape the model decides).
    void assign(std::vector<int64_t> shape, const void* data, size_t size);

private:
    std::string name_;
    std::vector<int64_t> shape_;
    std::vector<uint8_t> bytes_;
};

}  // namespace ulo::enh
