// The TensorFlow Lite runner. Its runtime is reached through a table of its C functions; this
// build has no TensorFlow Lite runtime, so the table stays empty and every load reports that.
#pragma once

#include "enhancement/enh/core/nnet/nnet.h"

namespace ulo::enh {

namespace TfLite {

struct ENH_EXPORT Api {
    using Fn = void (*)();
    Fn entries[16] = {};
    // Throws "TfLite::Api is not fully initialized" while an entry is missing.
    static const Api& instance();
};

}  // namespace TfLite

class ENH_EXPORT TfLiteModelWrapper : public Nnet {
public:
    TfLiteModelWrapper(const Config& params, const std::vector<uint8_t>& model);
    void run(const TensorMap& inputs, TensorMap& outputs) override;
    TensorMap run(const TensorMap& inputs) override;
    TensorMap inputs() override;
    std::vector<std::shared_ptr<TensorIndex>> outputIndices() override;
    uint8_t backend() override { return static_cast<uint8_t>(NnetBackend::TfLite); }

private:
    const TfLite::Api& api_;
};

}  // namespace ulo::enh
