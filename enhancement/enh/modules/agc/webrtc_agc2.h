// Gain control with WebRTC's AGC2 (fixed digital gain, optional adaptive digital gain, limiter)
// in 10 ms frames.
#pragma once

#include "enhancement/enh/config/config.h"
#include "enhancement/enh/modules/agc/agc.h"

#include <memory>

namespace ulo::enh {

class ENH_EXPORT WebrtcAgc2 : public AGC {
public:
    WebrtcAgc2(const Config& config, int32_t sampleRate);
    ~WebrtcAgc2() override;
    WebrtcAgc2(const WebrtcAgc2&) = delete;
    WebrtcAgc2& operator=(const WebrtcAgc2&) = delete;

    std::vector<int16_t> process(const int16_t* samples, size_t count, std::vector<bool>& vad) override;
    std::vector<float> process(const float* samples, size_t count, std::vector<bool>& vad) override;
    std::vector<float> process(const std::vector<float>& samples, std::vector<bool>& vad) override;

    size_t frameLength() const { return frameLength_; }

    // The stream's rate from "sample_rate" (16000 when absent); a value that is not a number is
    // refused with the key and the reason rather than read as absent.
    static int32_t sampleRateOf(const Config& config);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    size_t frameLength_;
};

}  // namespace ulo::enh
