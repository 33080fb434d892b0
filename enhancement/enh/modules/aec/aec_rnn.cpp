#include "enhancement/enh/modules/aec/aec_rnn.h"

#include "enhancement/enh/core/audio/audio_buffer.h"
#include "enhancement/enh/core/utils/text_utils.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

namespace ulo::enh {

AecRNNParams::AecRNNParams(const Config& c)
    : Deserializable(c),
      stft_window(static_cast<int32_t>(c.getFieldInt("stft_window"))),
      stft_shift(static_cast<int32_t>(c.getFieldInt("stft_shift"))),
      window_size(static_cast<int32_t>(c.getFieldInt("window_size"))),
      window_shift(static_cast<int32_t>(c.getFieldInt("window_shift"))),
      window_size_minus_shift(static_cast<int32_t>(c.getFieldInt("window_size_minus_shift"))),
      freq(static_cast<int32_t>(c.getFieldInt("freq"))),
      h0_count(static_cast<int32_t>(c.getFieldInt("h0_count"))) {
    // The overlap-add reads window_size samples of the inverse transform: reject geometries
    // that would read past it or never advance.
    const bool tiles = window_shift >= 1 && window_size_minus_shift >= 0 &&
                       window_size_minus_shift + window_shift == window_size;
    const bool transformFits = stft_window >= 2 && stft_window % 2 == 0 && stft_shift >= 1 &&
                               (window_size <= stft_window || (window_size - stft_window) % stft_shift == 0);
    if (!tiles || !transformFits || h0_count < 0)
        throw std::runtime_error(joinWords("Unsupported rnn_aec geometry: stft_window", stft_window, "stft_shift",
                                           stft_shift, "window_size", window_size, "window_shift", window_shift,
                                           "window_size_minus_shift", window_size_minus_shift));
}

AecRNN::AecRNN(const Config& config) : params_(config), fft_(spectral::makeFftEngine()) {
    micWindow_.assign(static_cast<size_t>(params_.window_size), 0.0f);
    loopbackWindow_.assign(static_cast<size_t>(params_.window_size), 0.0f);
    model_ = loadNnet(config);
    modelInputs_ = model_->inputs();
    outputKeys_ = model_->outputIndices();
    if (modelInputs_.size() != 4 || outputKeys_.size() != 2)
        throw std::runtime_error("The rnn_aec model must have 4 inputs and 2 outputs");
    state_.assign(static_cast<size_t>(params_.h0_count), 0.0f);
    overlap_.assign(static_cast<size_t>(params_.window_size), 0.0f);
    bins_ = static_cast<size_t>(params_.stft_window / 2 + 1);
    frames_ = params_.window_size < params_.stft_window
                  ? 1
                  : static_cast<size_t>(1 + (params_.window_size - params_.stft_window) / params_.stft_shift);
}

std::vector<float> AecRNN::process(const float* mic, const float* loopback, size_t count) {
    micPending_.insert(micPending_.end(), mic, mic + count);
    loopbackPending_.insert(loopbackPending_.end(), loopback, loopback + count);
    pendingCount_ += count;
    const uint64_t keep = static_cast<uint64_t>(params_.window_size_minus_shift);
    const uint64_t shift = static_cast<uint64_t>(params_.window_shift);
    if (pendingCount_ <= keep) return {};
    const uint64_t steps = (pendingCount_ - keep) / shift;
    std::vector<float> result(static_cast<size_t>(steps * shift));
    const size_t G = frames_ * bins_;
    std::vector<float> micMag(G), lpbMag(G), micSpec(2 * G), echoFree(2 * G);
    for (uint64_t s = 0; s < steps; ++s) {
        const std::pair<std::vector<float>*, std::vector<float>*> slides[] = {{&micWindow_, &micPending_},
                                                                              {&loopbackWindow_, &loopbackPending_}};
        for (const auto& [window, pending] : slides) {
            std::vector<float>& w = *window;
            std::copy(w.begin() + static_cast<std::ptrdiff_t>(shift), w.begin() + static_cast<std::ptrdiff_t>(shift + keep),
                      w.begin());
            std::copy(pending->begin() + static_cast<std::ptrdiff_t>(s * shift),
                      pending->begin() + static_cast<std::ptrdiff_t>((s + 1) * shift),
                      w.begin() + static_cast<std::ptrdiff_t>(keep));
        }
        auto M = spectral::stft(micWindow_.data(), params_.window_size, params_.stft_window, params_.stft_shift,
                                params_.stft_window, "vorbis", false, "reflect", fft_, false, false);
        auto L = spectral::stft(loopbackWindow_.data(), params_.window_size, params_.stft_window, params_.stft_shift,
                                params_.stft_window, "vorbis", false, "reflect", fft_, false, false);
        size_t i = 0;
        for (size_t f = 0; f < M.size(); ++f)
            for (size_t k = 0; k < M[f].size(); ++k, ++i) {
                micSpec[2 * i] = M[f][k].real();
                micSpec[2 * i + 1] = M[f][k].imag();
                micMag[i] = std::hypot(M[f][k].real(), M[f][k].imag());
                lpbMag[i] = std::hypot(L[f][k].real(), L[f][k].imag());
            }
        modelInputs_.fillInOrder({{lpbMag.data(), G * 4}, {state_.data(), state_.size() * 4}, {micMag.data(), G * 4},
                                  {micSpec.data(), 2 * G * 4}});
        TensorMap outputs = model_->run(modelInputs_);
        auto spec = outputs.find(outputKeys_[0]);
        auto next = outputs.find(outputKeys_[1]);
        if (!spec || spec->byteSize() != 2 * G * 4 || !next || next->byteSize() != state_.size() * 4)
            throw std::runtime_error("The rnn_aec model's outputs have the wrong size");
        std::memcpy(state_.data(), next->data(), state_.size() * 4);
        std::memcpy(echoFree.data(), spec->data(), 2 * G * 4);
        auto y = spectral::istft(reinterpret_cast<const std::complex<float>*>(echoFree.data()),
                                 static_cast<int64_t>(M.size()), static_cast<int64_t>(M[0].size()), params_.stft_window,
                                 params_.stft_shift, params_.stft_window, "vorbis", false, "reflect", fft_, false, false);
        if (y.size() < static_cast<size_t>(params_.window_size))
            throw std::runtime_error("rnn_aec inverse transform shorter than the window");
        for (uint64_t j = 0; j < keep; ++j) overlap_[j] = y[j] + overlap_[j + shift];
        for (uint64_t k = 0; k < shift; ++k) overlap_[keep + k] = y[keep + k];
        std::copy(overlap_.begin(), overlap_.begin() + static_cast<std::ptrdiff_t>(shift),
                  result.begin() + static_cast<std::ptrdiff_t>(s * shift));
    }
    micPending_.erase(micPending_.begin(), micPending_.begin() + static_cast<std::ptrdiff_t>(steps * shift));
    loopbackPending_.erase(loopbackPending_.begin(), loopbackPending_.begin() + static_cast<std::ptrdiff_t>(steps * shift));
    pendingCount_ -= steps * shift;
    return result;
}

std::vector<float> AecRNN::process(const std::vector<float>& mic, const std::vector<float>& loopback) {
    if (mic.size() != loopback.size())
        throw std::runtime_error(joinWords("Input size of mic and loopback different.For mic size = ", mic.size(),
                                           ", for loopback size =", loopback.size()));
    return process(mic.data(), loopback.data(), mic.size());
}

std::vector<int16_t> AecRNN::process(const int16_t* mic, const int16_t* loopback, size_t count) {
    std::vector<float> m = pcmToFloats(mic, count), l = pcmToFloats(loopback, count);
    std::vector<float> out = process(m.data(), l.data(), count);
    return floatsToPcm(out.data(), out.size());
}

}  // namespace ulo::enh
