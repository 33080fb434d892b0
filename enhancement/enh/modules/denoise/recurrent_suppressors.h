// Two more noise suppressors: rnnoise ("rnnoise") and the TruNET dereverberation network
// ("trunet_dereverb").
#pragma once

#include "enhancement/enh/config/config.h"
#include "enhancement/enh/core/audio/audio_buffer.h"
#include "enhancement/enh/core/nnet/nnet.h"
#include "enhancement/enh/modules/denoise/enhancement_algorithm.h"
#include "enhancement/enh/modules/denoise/rnnoise_api.h"
#include "enhancement/enh/modules/spectral/spectral.h"

#include <complex>

namespace ulo::enh {

class ENH_EXPORT RnNoise : public EnhancementAlgorithm {
public:
    explicit RnNoise(const Config& config);
    ~RnNoise() override;
    RnNoise(const RnNoise&) = delete;
    RnNoise& operator=(const RnNoise&) = delete;

    std::vector<int16_t> process(const int16_t* samples, size_t count) override;
    std::vector<float> process(const float* samples, size_t count) override;
    std::vector<float> process(const std::vector<float>& samples) override;
    std::vector<std::vector<float>> process(const std::vector<std::vector<float>>& channels) override;
    std::vector<float> flush() override;
    std::vector<std::vector<float>> flushChannels() override;
    void setDisabled(bool) override {}
    uint64_t pendingSamples() override { return pending_.size(); }
    // Samples of one rnnoise frame: the stream comes out in whole frames.
    static constexpr size_t kFrameLength = 480;

private:
    std::vector<float> core(const float* samples, size_t count);

    AudioMeta meta_{48000};
    AudioBuffer staging_;
    AudioBuffer pending_;
    DenoiseState* denoiser_ = nullptr;
};

struct ENH_EXPORT truNET : Config::Deserializable<truNET> {
    explicit truNET(const Config& config);
    int64_t nfft, hop_size, window_size, h0_f_count, h0_t_count, window_shift, window_size_minus_shift;
};

class ENH_EXPORT TruNET : public FloatCoreEnhancement {
public:
    explicit TruNET(const Config& config);

    using FloatCoreEnhancement::process;
    std::vector<float> process(const std::vector<float>& samples) override;
    // Samples per output step: the stream comes out in whole window shifts.
    size_t windowShift() const { return static_cast<size_t>(params_.window_shift); }

private:
    truNET params_;
    std::vector<float> window_;
    std::vector<float> magnitude_, phase_, real_, imag_;
    std::vector<float> h0f_, h0t_;
    std::shared_ptr<Nnet> model_;
    TensorMap modelInputs_;
    std::vector<std::shared_ptr<TensorIndex>> outputKeys_;
    std::vector<float> overlap_;
    std::vector<std::complex<float>> enhanced_;
    spectral::FftEngine fft_;
    std::vector<float> pending_;
};

}  // namespace ulo::enh
