// The recurrent-network echo canceller ("rnn_aec").
#pragma once

#include "enhancement/enh/config/config.h"
#include "enhancement/enh/core/nnet/nnet.h"
#include "enhancement/enh/modules/aec/aec.h"
#include "enhancement/enh/modules/spectral/spectral.h"

namespace ulo::enh {

struct ENH_EXPORT AecRNNParams : Config::Deserializable<AecRNNParams> {
    explicit AecRNNParams(const Config& config);
    int32_t stft_window, stft_shift, window_size, window_shift, window_size_minus_shift, freq, h0_count;
};

class ENH_EXPORT AecRNN : public AEC {
public:
    explicit AecRNN(const Config& config);

    std::vector<int16_t> process(const int16_t* mic, const int16_t* loopback, size_t count) override;
    std::vector<float> process(const float* mic, const float* loopback, size_t count) override;
    std::vector<float> process(const std::vector<float>& mic, const std::vector<float>& loopback) override;

    uint64_t pendingCount() const { return pendingCount_; }

private:
    AecRNNParams params_;
    std::vector<float> micPending_, loopbackPending_;
    uint64_t pendingCount_ = 0;
    std::vector<float> micWindow_, loopbackWindow_;
    std::shared_ptr<Nnet> model_;
    TensorMap modelInputs_;
    std::vector<std::shared_ptr<TensorIndex>> outputKeys_;
    std::vector<float> state_;
    std::vector<float> overlap_;
    spectral::FftEngine fft_;
    size_t frames_, bins_;
};

}  // namespace ulo::enh
