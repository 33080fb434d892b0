// The automatic-gain-control interface; the voice-activity flags may be empty.
#pragma once

#include "enhancement/enh/core/utils/export.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ulo::enh {

class ENH_EXPORT AGC {
public:
    AGC() = default;
    AGC(const AGC&) = default;
    AGC& operator=(const AGC&) = default;
    virtual std::vector<int16_t> process(const int16_t* samples, size_t count, std::vector<bool>& vad) = 0;
    virtual std::vector<float> process(const float* samples, size_t count, std::vector<bool>& vad) = 0;
    virtual std::vector<float> process(const std::vector<float>& samples, std::vector<bool>& vad) = 0;
    virtual ~AGC() = default;
};

}  // namespace ulo::enh
