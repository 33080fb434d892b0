// The noise-suppression interface: streaming processors that return whole frames.
#pragma once

#include "enhancement/enh/core/utils/export.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ulo::enh {

class ENH_EXPORT EnhancementAlgorithm {
public:
    EnhancementAlgorithm() = default;
    EnhancementAlgorithm(const EnhancementAlgorithm&) = default;
    EnhancementAlgorithm& operator=(const EnhancementAlgorithm&) = default;

    virtual std::vector<int16_t> process(const int16_t* samples, size_t count) = 0;
    virtual std::vector<float> process(const float* samples, size_t count) = 0;
    virtual std::vector<float> process(const std::vector<float>& samples) = 0;
    virtual std::vector<std::vector<float>> process(const std::vector<std::vector<float>>& channels) = 0;
    virtual std::vector<float> flush() = 0;
    virtual std::vector<std::vector<float>> flushChannels() = 0;
    virtual void setDisabled(bool disabled) = 0;
    virtual uint64_t pendingSamples() = 0;
    virtual ~EnhancementAlgorithm() = default;
};

// The forms every float-core suppressor shares: 16-bit samples pass through pcmToFloats and
// floatsToPcm, arrays are copied into a vector, channels run one after another on one state.
class ENH_EXPORT FloatCoreEnhancement : public EnhancementAlgorithm {
public:
    using EnhancementAlgorithm::process;
    std::vector<int16_t> process(const int16_t* samples, size_t count) override;
    std::vector<float> process(const float* samples, size_t count) override;
    std::vector<std::vector<float>> process(const std::vector<std::vector<float>>& channels) override;
    std::vector<float> flush() override { return {}; }
    std::vector<std::vector<float>> flushChannels() override { return {}; }
    void setDisabled(bool) override {}
    uint64_t pendingSamples() override { return 0; }
};

struct ENH_EXPORT EnhancementMessage {
    int32_t value = 0;
};

}  // namespace ulo::enh
