// The deep-filtering noise suppressor ("df_c"): ERB and deep-filter features of overlapping
// 960-sample frames, a recurrent network that predicts the enhanced spectrum, overlap-add.
#pragma once

#include "enhancement/enh/config/config.h"
#include "enhancement/enh/core/audio/audio_buffer.h"
#include "enhancement/enh/core/nnet/nnet.h"
#include "enhancement/enh/modules/denoise/enhancement_algorithm.h"
#include "enhancement/enh/modules/spectral/spectral.h"

#include <complex>

namespace ulo::enh {

struct ENH_EXPORT DfParams : Config::Deserializable<DfParams> {
    explicit DfParams(const Config& config);
    int32_t hop_size, n_windows, window_size, n_df;
    int32_t h0_enc_count, h0_erb_count, h0_df_count, lc0_enc_count, lc0_erb_count, lc0_df_count, c0_buf_count;
    int32_t attn_lim;
    std::vector<int32_t> erb_fb;
    std::vector<float> mean_band_norm;
    std::vector<float> unit_norm;
};

// A 960-point real transform in the packed layout of an ordered real FFT: slot 0 holds the
// zero-frequency value and the half-rate value as real and imaginary parts, slots 1..479 the bins.
class ENH_EXPORT PackedRealFft {
public:
    explicit PackedRealFft(int n);
    // Unnormalised forward transform of n samples into n/2 + 1 slots (the last stays 0).
    void forward(const float* in, std::complex<float>* out);
    // Inverse of slots 0..n/2-1; the result is n times the signal.
    void inverse(const std::complex<float>* in, float* out);

private:
    int n_;
    spectral::FftEngine fft_;
    std::vector<float> real_;
    std::vector<std::complex<float>> half_;
};

class ENH_EXPORT Df : public FloatCoreEnhancement {
public:
    explicit Df(const Config& config);

    using FloatCoreEnhancement::process;
    std::vector<float> process(const std::vector<float>& samples) override;
    // Samples per output step: the stream comes out in whole hops.
    size_t hopSize() const { return static_cast<size_t>(params_.hop_size); }

private:
    void analyse(size_t offset);
    void runBlock(std::vector<float>& result);

    PackedRealFft transform_;
    DfParams params_;
    std::shared_ptr<Nnet> model_;
    TensorMap modelInputs_;
    std::vector<std::shared_ptr<TensorIndex>> outputKeys_;
    std::vector<float> window_;
    AudioBuffer stream_;
    std::vector<std::complex<float>> spectrum_, dfBins_;
    std::vector<float> erbFeatures_;
    std::vector<std::vector<float>> states_;
    float wnorm_;
    std::vector<float> overlap_;
    std::vector<std::complex<float>> synthFrame_, synthHistory_;
    std::vector<float> inverseOut_, frame_;
    std::vector<std::complex<float>> specHistory_, dfHistory_;
    std::vector<float> erbHistory_;
    size_t specFill_ = 0, dfFill_ = 0, erbFill_ = 0;
    std::vector<float> specHistoryFloats_, dfHistoryFloats_;
};

}  // namespace ulo::enh
