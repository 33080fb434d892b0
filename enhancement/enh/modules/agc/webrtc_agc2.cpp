#include "enhancement/enh/modules/agc/webrtc_agc2.h"

#include "enhancement/enh/core/audio/audio_buffer.h"
#include "enhancement/enh/core/utils/text_utils.h"

#include <modules/audio_processing/audio_buffer.h>
#include <modules/audio_processing/gain_controller2.h>
#include <modules/audio_processing/include/audio_processing.h>
#include <rtc_base/logging.h>

#include <cmath>
#include <mutex>
#include <stdexcept>

namespace ulo::enh {

struct WebrtcAgc2::Impl {
    Impl(const webrtc::AudioProcessing::Config::GainController2& config, int rate)
        : streamFormat(rate, 1), controller(config, rate, 1, true), frameBuffer(rate, 1, rate, 1, rate, 1) {}
    webrtc::StreamConfig streamFormat;
    webrtc::GainController2 controller;
    webrtc::AudioBuffer frameBuffer;
};

WebrtcAgc2::WebrtcAgc2(const Config& config, int32_t sampleRate) {
    // WebRTC's own statistics lines would go to standard error; the library logs through its loggers.
    static std::once_flag quiet;
    std::call_once(quiet, [] { rtc::LogMessage::LogToDebug(rtc::LS_NONE); });
    // AGC2 runs on 10 ms frames at these rates only; other rates would assert inside WebRTC.
    if (sampleRate != 8000 && sampleRate != 16000 && sampleRate != 32000 && sampleRate != 48000)
        throw std::runtime_error(joinWords("Unsupported sample rate for webrtc_agc2:", sampleRate));
    webrtc::AudioProcessing::Config::GainController2 gc;
    gc.fixed_digital.gain_db = static_cast<float>(config.getFieldInt("fixed_digital.gain_db", 0));
    gc.adaptive_digital.enabled = config.getFieldBool("adaptive_digital.enabled", false);
    gc.adaptive_digital.max_gain_change_db_per_second =
        static_cast<float>(config.getFieldInt("adaptive_digital.max_gain_change_db_per_second", 3));
    gc.adaptive_digital.headroom_db = static_cast<float>(config.getFieldDouble("adaptive_digital.headroom_dbfs", 1.0));
    if (!webrtc::GainController2::Validate(gc))
        throw std::runtime_error("Invalid webrtc_agc2 settings (gains and rates must be non-negative)");
    impl_ = std::make_unique<Impl>(gc, sampleRate);
    impl_->controller.Initialize(sampleRate, 1);
    frameLength_ = static_cast<size_t>(sampleRate) * 10 / 1000;
}

WebrtcAgc2::~WebrtcAgc2() = default;

std::vector<int16_t> WebrtcAgc2::process(const int16_t* samples, size_t count, std::vector<bool>&) {
    const size_t f = frameLength_;
    std::vector<int16_t> result(f * (count / f));
    for (size_t i = 0; i < result.size(); i += f) {
        impl_->frameBuffer.CopyFrom(samples + i, impl_->streamFormat);
        impl_->controller.Process(absl::nullopt, false, &impl_->frameBuffer);
        const float* out = impl_->frameBuffer.channels_const()[0];
        for (size_t k = 0; k < f; ++k) {
            float v = std::trunc(out[k]);
            v = std::max(-32768.0f, std::min(32767.0f, v));
            result[i + k] = static_cast<int16_t>(v);
        }
    }
    return result;
}

std::vector<float> WebrtcAgc2::process(const float* samples, size_t count, std::vector<bool>& vad) {
    std::vector<int16_t> pcm = floatsToPcm(samples, count);
    std::vector<int16_t> out = process(pcm.data(), pcm.size(), vad);
    return pcmToFloats(out.data(), out.size());
}

std::vector<float> WebrtcAgc2::process(const std::vector<float>& samples, std::vector<bool>& vad) {
    return process(samples.data(), samples.size(), vad);
}

}  // namespace ulo::enh
