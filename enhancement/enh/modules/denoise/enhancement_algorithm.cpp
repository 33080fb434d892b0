#include "enhancement/enh/modules/denoise/enhancement_algorithm.h"

#include "enhancement/enh/core/audio/audio_buffer.h"

namespace ulo::enh {

std::vector<int16_t> FloatCoreEnhancement::process(const int16_t* samples, size_t count) {
    std::vector<float> out = process(pcmToFloats(samples, count));
    return floatsToPcm(out.data(), out.size());
}

std::vector<float> FloatCoreEnhancement::process(const float* samples, size_t count) {
    return process(std::vector<float>(samples, samples + count));
}

std::vector<std::vector<float>> FloatCoreEnhancement::process(const std::vector<std::vector<float>>& channels) {
    std::vector<std::vector<float>> out;
    for (const auto& c : channels) out.push_back(process(c));
    return out;
}

}  // namespace ulo::enh
