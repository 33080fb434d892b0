#include "enhancement/enh/modules/denoise/recurrent_suppressors.h"

#include "enhancement/enh/core/utils/text_utils.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

namespace ulo::enh {

namespace {
constexpr size_t kRnNoiseFrame = RnNoise::kFrameLength;
}

RnNoise::RnNoise(const Config&) {
    denoiser_ = rnnoise_create(nullptr);
    if (!denoiser_) throw std::runtime_error("Failed to rnnoise_create in RnNoise::RnNoise(const ulo::enh::Config& config)");
    staging_ = AudioBuffer(meta_);
    pending_ = AudioBuffer(meta_);
}

RnNoise::~RnNoise() {
    if (denoiser_) rnnoise_destroy(denoiser_);
}

std::vector<float> RnNoise::core(const float* samples, size_t count) {
    staging_.copyFrom(samples, count, meta_, true);
    pending_.append(staging_, true);
    const size_t frames = pending_.size() / kRnNoiseFrame;
    if (frames == 0) return {};
    std::vector<float> result(frames * kRnNoiseFrame);
    const float* in = pending_.floats().data();
    for (size_t j = 0; j < frames; ++j)
        rnnoise_process_frame(denoiser_, result.data() + j * kRnNoiseFrame, in + j * kRnNoiseFrame);
    pending_.leftLast(pending_.size() - frames * kRnNoiseFrame, true);
    return result;
}

std::vector<float> RnNoise::process(const float* samples, size_t count) {
    std::vector<float> scaled(samples, samples + count);
    for (float& s : scaled) s *= 32767.0f;
    std::vector<float> out = core(scaled.data(), scaled.size());
    for (float& s : out) s /= 32767.0f;
    return out;
}

std::vector<float> RnNoise::process(const std::vector<float>& samples) { return process(samples.data(), samples.size()); }

std::vector<int16_t> RnNoise::process(const int16_t* samples, size_t count) {
    std::vector<float> in(samples, samples + count);
    std::vector<float> out = core(in.data(), in.size());
    std::vector<int16_t> pcm(out.size());
    for (size_t i = 0; i < out.size(); ++i) pcm[i] = static_cast<int16_t>(std::max(-32767.0f, std::min(32767.0f, out[i])));
    return pcm;
}

std::vector<std::vector<float>> RnNoise::process(const std::vector<std::vector<float>>& channels) {
    std::vector<std::vector<float>> out;
    for (const auto& c : channels) out.push_back(process(c.data(), c.size()));
    return out;
}

std::vector<float> RnNoise::flush() {
    staging_ = AudioBuffer(meta_);
    pending_ = AudioBuffer(meta_);
    return {};
}

std::vector<std::vector<float>> RnNoise::flushChannels() {
    flush();
    return {};
}

truNET::truNET(const Config& c)
    : Deserializable(c),
      nfft(c.getFieldInt("nfft")),
      hop_size(c.getFieldInt("hop_size")),
      window_size(c.getFieldInt("window_size")),
      h0_f_count(c.getFieldInt("h0_f_count")),
      h0_t_count(c.getFieldInt("h0_t_count")),
      window_shift(c.getFieldInt("window_shift")),
      window_size_minus_shift(c.getFieldInt("window_size_minus_shift")) {
    // One window must give exactly one transform frame and the overlap-add must tile the window.
    if (window_shift < 1 || window_size_minus_shift < 0 || window_size_minus_shift + window_shift != window_size ||
        nfft < window_size || nfft % 2 != 0 || hop_size < 1 || h0_f_count < 0 || h0_t_count < 0)
        throw std::runtime_error(joinWords("Unsupported trunet_dereverb geometry: nfft", nfft, "hop_size", hop_size,
                                           "window_size", window_size, "window_shift", window_shift,
                                           "window_size_minus_shift", window_size_minus_shift));
}

TruNET::TruNET(const Config& config) : params_(config), fft_(spectral::makeFftEngine()) {
    const size_t half = static_cast<size_t>(params_.nfft / 2);
    window_.assign(static_cast<size_t>(params_.window_size), 0.0f);
    magnitude_.assign(half, 0.0f);
    phase_.assign(half, 0.0f);
    real_.assign(half, 0.0f);
    imag_.assign(half, 0.0f);
    h0f_.assign(static_cast<size_t>(params_.h0_f_count), 0.0f);
    h0t_.assign(static_cast<size_t>(params_.h0_t_count), 0.0f);
    model_ = loadNnet(config);
    modelInputs_ = model_->inputs();
    outputKeys_ = model_->outputIndices();
    if (modelInputs_.size() != 5 || outputKeys_.size() != 3)
        throw std::runtime_error("The trunet_dereverb model must have 5 inputs and 3 outputs");
    overlap_.assign(static_cast<size_t>(params_.window_size), 0.0f);
    enhanced_.reserve(half + 1);
}

std::vector<float> TruNET::process(const std::vector<float>& samples) {
    pending_.insert(pending_.end(), samples.begin(), samples.end());
    const int64_t keep = params_.window_size_minus_shift, shift = params_.window_shift;
    const int64_t pendingCount = static_cast<int64_t>(pending_.size());
    if (pendingCount <= keep) return {};
    const int64_t steps = (pendingCount - keep) / shift;
    std::vector<float> result(static_cast<size_t>(steps * shift));
    const size_t half = magnitude_.size();
    for (int64_t s = 0; s < steps; ++s) {
        std::copy(window_.begin() + shift, window_.begin() + shift + keep, window_.begin());
        std::copy(pending_.begin() + s * shift, pending_.begin() + (s + 1) * shift, window_.begin() + keep);
        auto S = spectral::stft(window_.data(), params_.window_size, static_cast<int32_t>(params_.nfft),
                                static_cast<int32_t>(params_.hop_size), static_cast<int32_t>(params_.window_size),
                                "vorbis", false, "reflect", fft_, true, true);
        const size_t frames = S[0].size();
        if (frames != 1) throw std::runtime_error("trunet_dereverb expects one transform frame per window");
        for (size_t i = 0; i < half; ++i) {
            const std::complex<float> z = S[i + 1][0];
            magnitude_[i] = std::hypot(z.real(), z.imag());
            phase_[i] = std::atan2(z.imag(), z.real());
            real_[i] = z.real();
            imag_[i] = z.imag();
        }
        modelInputs_.fillInOrder({{magnitude_.data(), half * 4}, {real_.data(), half * 4}, {imag_.data(), half * 4},
                                  {h0f_.data(), h0f_.size() * 4}, {h0t_.data(), h0t_.size() * 4}});
        TensorMap outputs = model_->run(modelInputs_);
        auto mags = outputs.find(outputKeys_[0]);
        auto nextF = outputs.find(outputKeys_[1]);
        auto nextT = outputs.find(outputKeys_[2]);
        if (!mags || mags->byteSize() != half * frames * 4 || !nextF || nextF->byteSize() != h0f_.size() * 4 || !nextT ||
            nextT->byteSize() != h0t_.size() * 4)
            throw std::runtime_error("The trunet_dereverb model's outputs have the wrong size");
        std::memcpy(h0f_.data(), nextF->data(), h0f_.size() * 4);
        std::memcpy(h0t_.data(), nextT->data(), h0t_.size() * 4);
        const float* a = static_cast<const float*>(mags->data());
        enhanced_.clear();
        enhanced_.insert(enhanced_.end(), frames, {0.0f, 0.0f});
        for (size_t i = 0; i < half * frames; ++i) {
            float m = a[i];
            if (static_cast<double>(m) < 1e-6) m = 0.0f;
            enhanced_.emplace_back(m * std::cos(phase_[i]), m * std::sin(phase_[i]));
        }
        std::vector<float> synthesis =
            spectral::istft(enhanced_.data(), static_cast<int64_t>(S.size()), static_cast<int64_t>(frames),
                            static_cast<int32_t>(params_.nfft), static_cast<int32_t>(params_.hop_size),
                            static_cast<int32_t>(params_.window_size), "vorbis", false, "reflect", fft_, true, false);
        for (int64_t j = 0; j < keep; ++j) overlap_[j] = overlap_[j + shift] + synthesis[j];
        for (int64_t k = 0; k < shift; ++k) overlap_[keep + k] = synthesis[keep + k];
        std::copy(overlap_.begin(), overlap_.begin() + shift, result.begin() + s * shift);
    }
    pending_.erase(pending_.begin(), pending_.begin() + steps * shift);
    return result;
}

}  // namespace ulo::enh
