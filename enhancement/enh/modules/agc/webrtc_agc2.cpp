#include "enhancement/enh/modules/agc/webrtc_agc2.h"

#include "enhancement/enh/core/audio/audio_buffer.h"
#include "enhancement/enh/core/utils/text_utils.h"

#include <modules/audio_processing/audio_buffer.h>
#include <modules/audio_processing/gain_controller2.h>
#include <modules/audio_processing/include/audio_processing.h>
#include <rtc_base/logging.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <utility>
#include <vector>

namespace ulo::enh {

namespace {

const char* kGroupNames[] = {"fixed_digital", "adaptive_digital"};

const std::vector<std::string>& groupKeys(const std::string& group) {
    static const std::vector<std::string> fixed{"gain_db"};
    static const std::vector<std::string> adaptive{"enabled", "max_gain_change_db_per_second", "headroom_dbfs"};
    return group == "fixed_digital" ? fixed : adaptive;
}

std::string describeValue(const Config& where, const std::string& key) {
    switch (where.getFieldType(key)) {
    case Config::kString:
        return "the string \"" + where.getFieldStr(key) + "\"";
    case Config::kBoolean:
        return "a boolean";
    case Config::kObject:
        return "a group of keys";
    case Config::kArray:
        return "a list";
    case Config::kInt:
    case Config::kFloat:
    case Config::kTime:
        return "a number";
    default:
        return "an empty value";
    }
}

std::string quoted(const std::string& key) { return "\"" + key + "\""; }

[[noreturn]] void refuse(const std::string& reason) { throw std::runtime_error("webrtc_agc2: " + reason); }

// The settings of the gain controller. A setting is written either as one dotted key
// ("adaptive_digital.enabled") or inside its group ("adaptive_digital { enabled = true }");
// both mean the same. A value of the wrong type, an unknown key inside a group and a setting
// given both ways are refused instead of falling back to a default.
class Settings {
public:
    explicit Settings(const Config& config) : top_(config) {
        for (const char* group : kGroupNames) {
            if (!config.hasField(group)) continue;
            if (config.getFieldType(group) != Config::kObject)
                refuse(quoted(group) + " must be a group of keys, not " + describeValue(config, group));
            const Config inner = config.getSubConfig(group);
            const auto& known = groupKeys(group);
            for (const auto& key : inner.getKeys()) {
                if (std::find(known.begin(), known.end(), key) != known.end()) continue;
                std::string list;
                for (const auto& k : known) list += (list.empty() ? "" : ", ") + k;
                refuse("unknown key " + quoted(key) + " in " + quoted(group) + " (known keys: " + list + ")");
            }
        }
    }

    // A number, or `def` when the setting is absent.
    double number(const std::string& group, const std::string& key, double def) const {
        const auto [where, name] = find(group, key);
        if (!where) return def;
        const Config::FieldType type = where->getFieldType(name);
        if (type != Config::kInt && type != Config::kFloat && type != Config::kTime)
            refuse(quoted(fullName(group, key)) + " must be a number, not " + describeValue(*where, name));
        return where->getFieldDouble(name);
    }

    bool boolean(const std::string& group, const std::string& key, bool def) const {
        const auto [where, name] = find(group, key);
        if (!where) return def;
        if (where->getFieldType(name) != Config::kBoolean)
            refuse(quoted(fullName(group, key)) + " must be true or false, not " + describeValue(*where, name));
        return where->getFieldBool(name);
    }

private:
    static std::string fullName(const std::string& group, const std::string& key) {
        return group.empty() ? key : group + "." + key;
    }

    // The Config holding the setting and its key there; no Config when the setting is absent.
    std::pair<std::optional<Config>, std::string> find(const std::string& group, const std::string& key) const {
        const std::string dotted = fullName(group, key);
        const bool own = top_.hasField(dotted);
        const bool nested = !group.empty() && top_.hasField(group) && top_.getSubConfig(group).hasField(key);
        if (own && nested)
            refuse(quoted(dotted) + " is given twice, as a key of its own and inside " + quoted(group));
        if (nested) return {top_.getSubConfig(group), key};
        if (own) return {top_, dotted};
        return {std::nullopt, dotted};
    }

    Config top_;
};

std::string numberText(double value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

}  // namespace

struct WebrtcAgc2::Impl {
    Impl(const webrtc::AudioProcessing::Config::GainController2& config, int rate)
        : streamFormat(rate, 1), controller(config, rate, 1, true), frameBuffer(rate, 1, rate, 1, rate, 1) {}
    webrtc::StreamConfig streamFormat;
    webrtc::GainController2 controller;
    webrtc::AudioBuffer frameBuffer;
};

int32_t WebrtcAgc2::sampleRateOf(const Config& config) {
    const double rate = Settings(config).number("", "sample_rate", 16000);
    // A rate beyond the 32-bit range cannot be converted; the constructor names the supported ones.
    if (!(rate > INT32_MIN && rate < INT32_MAX))
        throw std::runtime_error("Unsupported sample rate for webrtc_agc2: " + numberText(rate));
    return static_cast<int32_t>(rate);
}

WebrtcAgc2::WebrtcAgc2(const Config& config, int32_t sampleRate) {
    // WebRTC's own statistics lines would go to standard error; the library logs through its loggers.
    static std::once_flag quiet;
    std::call_once(quiet, [] { rtc::LogMessage::LogToDebug(rtc::LS_NONE); });
    // AGC2 runs on 10 ms frames at these rates only; other rates would assert inside WebRTC.
    if (sampleRate != 8000 && sampleRate != 16000 && sampleRate != 32000 && sampleRate != 48000)
        throw std::runtime_error(joinWords("Unsupported sample rate for webrtc_agc2:", sampleRate));
    const Settings settings(config);
    webrtc::AudioProcessing::Config::GainController2 gc;
    // The gain and the rate of change are whole numbers (a fraction is cut off).
    const double gain = settings.number("fixed_digital", "gain_db", 0);
    if (!(std::trunc(gain) >= 0 && std::trunc(gain) <= 49))
        refuse("\"fixed_digital.gain_db\" is " + numberText(gain) +
               ", out of range: the fixed gain must be from 0 to 49 dB");
    gc.fixed_digital.gain_db = static_cast<float>(std::trunc(gain));
    gc.adaptive_digital.enabled = settings.boolean("adaptive_digital", "enabled", false);
    const double change = settings.number("adaptive_digital", "max_gain_change_db_per_second", 3);
    if (!(std::trunc(change) >= 1 && std::trunc(change) <= 1e6))
        refuse("\"adaptive_digital.max_gain_change_db_per_second\" is " + numberText(change) +
               ", out of range: it is read in whole dB per second and must be from 1 to 1000000");
    gc.adaptive_digital.max_gain_change_db_per_second = static_cast<float>(std::trunc(change));
    const double headroom = settings.number("adaptive_digital", "headroom_dbfs", 1.0);
    if (!(headroom >= 0 && headroom <= 1e6))
        refuse("\"adaptive_digital.headroom_dbfs\" is " + numberText(headroom) +
               ", out of range: the headroom must be from 0 to 1000000 dB");
    gc.adaptive_digital.headroom_db = static_cast<float>(headroom);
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
