#include "enhancement/enh/modules/denoise/df.h"

#include "enhancement/enh/core/utils/text_utils.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

namespace ulo::enh {

namespace {

std::vector<int32_t> toInt32(const std::vector<int64_t>& v) { return std::vector<int32_t>(v.begin(), v.end()); }

// A fast approximation of 10 * log10(x) in single precision.
float fastDb(float x) {
    uint32_t bits;
    std::memcpy(&bits, &x, 4);
    const float e = static_cast<float>(static_cast<int32_t>((bits >> 23) & 0xFF) - 128);
    const uint32_t mbits = (bits & 0x807FFFFFu) | 0x3F800000u;
    float m;
    std::memcpy(&m, &mbits, 4);
    return ((2.0f - m * 0.33333334f) * m - 0.6666667f + e) * 0.30103f * 10.0f;
}

}  // namespace

DfParams::DfParams(const Config& c)
    : Deserializable(c),
      hop_size(static_cast<int32_t>(c.getFieldInt("hop_size"))),
      n_windows(static_cast<int32_t>(c.getFieldInt("n_windows"))),
      window_size(static_cast<int32_t>(c.getFieldInt("window_size"))),
      n_df(static_cast<int32_t>(c.getFieldInt("n_df"))),
      h0_enc_count(static_cast<int32_t>(c.getFieldInt("h0_enc_count"))),
      h0_erb_count(static_cast<int32_t>(c.getFieldInt("h0_erb_count"))),
      h0_df_count(static_cast<int32_t>(c.getFieldInt("h0_df_count"))),
      lc0_enc_count(static_cast<int32_t>(c.getFieldInt("lc0_enc_count"))),
      lc0_erb_count(static_cast<int32_t>(c.getFieldInt("lc0_erb_count"))),
      lc0_df_count(static_cast<int32_t>(c.getFieldInt("lc0_df_count"))),
      c0_buf_count(static_cast<int32_t>(c.getFieldInt("c0_buf_count"))),
      attn_lim(static_cast<int32_t>(c.getFieldInt("attn_lim", 0))),
      erb_fb(toInt32(c.getArrayInt("erb_fb"))),
      mean_band_norm(c.getArrayFloat("mean_band_norm")),
      unit_norm(c.getArrayFloat("unit_norm")) {
    // The buffers and the 960-point transform agree only for this geometry; anything else
    // would read and write outside them.
    if (window_size != 960 || hop_size != 480 || n_windows != 2)
        throw std::runtime_error(joinWords("Unsupported df_c geometry: window_size", window_size, "hop_size", hop_size,
                                           "n_windows", n_windows, "(960, 480, 2 supported)"));
    int64_t slots = 0;
    for (int32_t w : erb_fb) {
        if (w < 0) throw std::runtime_error("Negative ERB band width in erb_fb");
        slots += w;
    }
    if (slots > window_size / 2 + 1) throw std::runtime_error("erb_fb covers more than window_size / 2 + 1 slots");
    if (mean_band_norm.size() != erb_fb.size()) throw std::runtime_error("mean_band_norm must hold one value per ERB band");
    if (n_df < 0 || n_df > window_size / 2 + 1 || unit_norm.size() != static_cast<size_t>(n_df))
        throw std::runtime_error("unit_norm must hold n_df values, n_df at most window_size / 2 + 1");
    for (int32_t count : {h0_enc_count, h0_erb_count, h0_df_count, lc0_enc_count, lc0_erb_count, lc0_df_count, c0_buf_count})
        if (count < 0) throw std::runtime_error("Negative recurrent state size");
}

PackedRealFft::PackedRealFft(int n) : n_(n), fft_(spectral::makeFftEngine()), real_(static_cast<size_t>(n)) {}

void PackedRealFft::forward(const float* in, std::complex<float>* out) {
    real_.assign(in, in + n_);
    fft_.fwd(half_, real_);
    const int h = n_ / 2;
    out[0] = {half_[0].real(), half_[h].real()};
    for (int k = 1; k < h; ++k) out[k] = half_[k];
    out[h] = {0.0f, 0.0f};
}

void PackedRealFft::inverse(const std::complex<float>* in, float* out) {
    const int h = n_ / 2;
    half_.assign(static_cast<size_t>(h + 1), {0.0f, 0.0f});
    half_[0] = {in[0].real(), 0.0f};
    half_[h] = {in[0].imag(), 0.0f};
    for (int k = 1; k < h; ++k) half_[k] = in[k];
    fft_.inv(real_, half_);
    std::copy(real_.begin(), real_.begin() + n_, out);
}

Df::Df(const Config& config) : transform_(960), params_(config) {
    model_ = loadNnet(config);
    modelInputs_ = model_->inputs();
    outputKeys_ = model_->outputIndices();
    if (modelInputs_.size() != 10 || outputKeys_.size() != 9)
        throw std::runtime_error("The df_c model must have 10 inputs and 9 outputs");
    const int W = params_.window_size, H = params_.hop_size, K = params_.n_windows;
    const int B = static_cast<int>(params_.erb_fb.size()), D = params_.n_df;
    stream_ = AudioBuffer(std::vector<float>(static_cast<size_t>((K - 1) * W + H), 0.0f), AudioMeta(), true);
    window_.resize(static_cast<size_t>(W));
    const double halfPi = 1.5707963267948966;
    const float halfW = static_cast<float>(W) * 0.5f;
    for (int t = 0; t < W; ++t) {
        const float pos = static_cast<float>(t) + 0.5f;
        const double s = std::sin(halfPi * static_cast<double>(pos) / static_cast<double>(halfW));
        window_[t] = static_cast<float>(std::sin(halfPi * s * s));
    }
    wnorm_ = 1.0f / (static_cast<float>(W * W) / static_cast<float>(2 * H));
    spectrum_.assign(static_cast<size_t>(W / 2 + 1), {});
    dfBins_.assign(static_cast<size_t>(D), {});
    erbFeatures_.assign(static_cast<size_t>(B), 0.0f);
    for (int32_t count : {params_.h0_enc_count, params_.h0_erb_count, params_.h0_df_count, params_.lc0_enc_count,
                          params_.lc0_erb_count, params_.lc0_df_count, params_.c0_buf_count})
        states_.emplace_back(static_cast<size_t>(count), 0.0f);
    overlap_.assign(static_cast<size_t>(K * W), 0.0f);
    synthFrame_.assign(static_cast<size_t>(H + 1), {});
    synthHistory_.assign(static_cast<size_t>(K * (H + 1)), {});
    inverseOut_.assign(960, 0.0f);
    frame_.assign(static_cast<size_t>(W), 0.0f);
    specHistory_.assign(static_cast<size_t>((K + 1) * (H + 1)), {});
    dfHistory_.assign(static_cast<size_t>((K + 1) * D), {});
    erbHistory_.assign(static_cast<size_t>((K + 1) * B), 0.0f);
    specHistoryFloats_.assign(specHistory_.size() * 2, 0.0f);
    dfHistoryFloats_.assign(dfHistory_.size() * 2, 0.0f);
}

void Df::analyse(size_t offset) {
    const int W = params_.window_size, H = params_.hop_size;
    const float* samples = stream_.floats().data() + offset;
    for (int t = 0; t < W; ++t) frame_[t] = samples[t] * window_[t];
    transform_.forward(frame_.data(), spectrum_.data());
    for (auto& s : spectrum_) s *= wnorm_;
    const size_t D = dfBins_.size();
    std::copy(spectrum_.begin(), spectrum_.begin() + static_cast<std::ptrdiff_t>(D), dfBins_.begin());

    const float a = 1.0f - 0.99f;
    size_t slot = 0;
    for (size_t i = 0; i < params_.erb_fb.size(); ++i) {
        const int32_t width = params_.erb_fb[i];
        float e = 0.0f;
        if (width > 0) {
            const float inv = 1.0f / static_cast<float>(width);
            for (int32_t j = 0; j < width; ++j, ++slot) e += std::norm(spectrum_[slot]) * inv;
        }
        const float x = static_cast<float>(static_cast<double>(e) + 1e-10);
        const float v = fastDb(x);
        erbFeatures_[i] = (v - (v * a + params_.mean_band_norm[i] * 0.99f)) / 40.0f;
    }
    for (size_t k = 0; k < D; ++k) {
        const float s = std::sqrt(std::norm(dfBins_[k]) * a + params_.unit_norm[k] * 0.99f);
        dfBins_[k] /= s;
    }
    std::copy(spectrum_.begin(), spectrum_.begin() + (H + 1), specHistory_.begin() + static_cast<std::ptrdiff_t>(specFill_));
    specFill_ += static_cast<size_t>(H + 1);
    std::copy(dfBins_.begin(), dfBins_.end(), dfHistory_.begin() + static_cast<std::ptrdiff_t>(dfFill_));
    dfFill_ += D;
    std::copy(erbFeatures_.begin(), erbFeatures_.end(), erbHistory_.begin() + static_cast<std::ptrdiff_t>(erbFill_));
    erbFill_ += erbFeatures_.size();
}

void Df::runBlock(std::vector<float>& result) {
    const int W = params_.window_size, H = params_.hop_size, K = params_.n_windows;
    specFill_ = dfFill_ = erbFill_ = 0;
    for (size_t i = 0; i < specHistory_.size(); ++i) {
        specHistoryFloats_[2 * i] = specHistory_[i].real();
        specHistoryFloats_[2 * i + 1] = specHistory_[i].imag();
    }
    for (size_t i = 0; i < dfHistory_.size(); ++i) {
        dfHistoryFloats_[2 * i] = dfHistory_[i].real();
        dfHistoryFloats_[2 * i + 1] = dfHistory_[i].imag();
    }
    std::vector<std::pair<const void*, size_t>> spans{
        {specHistoryFloats_.data(), specHistoryFloats_.size() * 4},
        {erbHistory_.data(), erbHistory_.size() * 4},
        {dfHistoryFloats_.data(), dfHistoryFloats_.size() * 4}};
    for (const auto& s : states_) spans.emplace_back(s.data(), s.size() * 4);
    modelInputs_.fillInOrder(spans);
    TensorMap outputs = model_->run(modelInputs_);
    std::vector<std::shared_ptr<Tensor>> out;
    for (const auto& key : outputKeys_) out.push_back(outputs.find(key));
    const size_t need = static_cast<size_t>(H + 1) * 4;
    if (!out[0] || !out[1] || out[0]->byteSize() < need || out[1]->byteSize() < need)
        throw std::runtime_error("The df_c model's spectrum outputs are too small");
    for (size_t i = 0; i < states_.size(); ++i) {
        if (!out[i + 2] || out[i + 2]->byteSize() != states_[i].size() * 4)
            throw std::runtime_error(joinWords("The df_c model's state output", i + 2, "has the wrong size"));
        std::memcpy(states_[i].data(), out[i + 2]->data(), states_[i].size() * 4);
    }

    std::fill(overlap_.begin(), overlap_.end(), 0.0f);
    std::vector<std::complex<float>> frame(static_cast<size_t>(H + 1));
    for (int f = 0; f < K; ++f) {
        for (int k = 0; k <= H; ++k) frame[k] = synthHistory_[static_cast<size_t>(f * (H + 1) + k)] / wnorm_;
        transform_.inverse(frame.data(), inverseOut_.data());
        for (int t = 0; t < W; ++t) overlap_[static_cast<size_t>(f * H + t)] += inverseOut_[t] * (window_[t] / 960.0f);
    }
    result.insert(result.end(), overlap_.begin() + (K * W - W - H), overlap_.begin() + (K * W - W));

    const float* re = static_cast<const float*>(out[0]->data());
    const float* im = static_cast<const float*>(out[1]->data());
    for (int k = 0; k <= H; ++k) synthFrame_[k] = {re[k], im[k]};
    if (params_.attn_lim > 0) {
        const float l = std::pow(10.0f, -static_cast<float>(params_.attn_lim) / 20.0f);
        const auto* noisy = specHistory_.data() + (specHistory_.size() - static_cast<size_t>(H + 1));
        for (int k = 0; k <= H; ++k) synthFrame_[k] = synthFrame_[k] * (1.0f - l) + noisy[k] * l;
    }
    std::copy(synthHistory_.begin() + (H + 1), synthHistory_.end(), synthHistory_.begin());
    std::copy(synthFrame_.begin(), synthFrame_.end(), synthHistory_.end() - (H + 1));
}

std::vector<float> Df::process(const std::vector<float>& input) {
    const size_t W = static_cast<size_t>(params_.window_size), H = static_cast<size_t>(params_.hop_size),
                 K = static_cast<size_t>(params_.n_windows);
    stream_.append(AudioBuffer(input, AudioMeta(), true), true);
    std::vector<float> result;
    const size_t A = W * K;
    const size_t size = stream_.size();
    const size_t rest = size >= A ? (size - A) % H : size;
    for (size_t b = A; b <= size; b += H) {
        for (size_t d = b - A; d < b - H; d += H) analyse(d);
        runBlock(result);
    }
    stream_.leftLast(rest + (K - 1) * W + H, true);
    return result;
}

}  // namespace ulo::enh
