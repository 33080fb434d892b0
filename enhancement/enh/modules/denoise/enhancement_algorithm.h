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

struct ENH_EXPORT EnhancementMessage {
    int32_t value = 0;
};

}  // namespace ulo::enh
