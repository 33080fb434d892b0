// The echo-canceller interface: microphone and loudspeaker blocks in, echo-free microphone out.
#pragma once

#include "enhancement/enh/core/utils/export.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ulo::enh {

class ENH_EXPORT AEC {
public:
    AEC() = default;
    AEC& operator=(const AEC&) = default;
    virtual std::vector<int16_t> process(const int16_t* mic, const int16_t* loopback, size_t count) = 0;
    virtual std::vector<float> process(const float* mic, const float* loopback, size_t count) = 0;
    virtual std::vector<float> process(const std::vector<float>& mic, const std::vector<float>& loopback) = 0;
    virtual ~AEC() = default;

protected:
    AEC(const AEC&) = default;
};

}  // namespace ulo::enh
