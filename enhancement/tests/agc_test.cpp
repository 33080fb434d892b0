// Gain control on real signals made at test time: speech from espeak-ng, tones and noise from sox.
#include "enhancement/enh/core/audio/audio_buffer.h"
#include "enhancement/enh/core/common/factories.h"
#include "enhancement/enh/modules/agc/agc.h"
#include "enhancement/tests/test_support.h"

#include <cmath>

using namespace ulo::enh;

namespace {

Config agcConfig(const std::string& settings) {
    return Config(ConfigInput("algorithm_name = \"webrtc_agc2\"; " + settings, false, ""));
}

// Runs a shell command that makes a 16 kHz mono 16-bit WAV file and reads it.
std::vector<int16_t> makeSignal(const std::string& name, const std::string& command) {
    static const auto dir = enh_test::tempDir("agc");
    const std::string path = (dir / (name + ".wav")).string();
    std::string cmd = command;
    for (size_t at; (at = cmd.find("OUT")) != std::string::npos;) cmd.replace(at, 3, path);
    EXPECT_EQ(std::system((cmd + " 2>/dev/null").c_str()), 0) << cmd;
    AudioBuffer buffer(path, AudioBufferFileInputType::kWav, false);
    EXPECT_EQ(buffer.meta().sample_rate, 16000);
    return buffer.pcm();
}

double rmsDb(const int16_t* x, size_t n) {
    double e = 0;
    for (size_t i = 0; i < n; ++i) e += static_cast<double>(x[i]) * x[i];
    return 10.0 * std::log10(e / static_cast<double>(n) / (32768.0 * 32768.0) + 1e-20);
}

// Gain in dB of each second, over the frames where the input is not silent.
std::vector<double> gainPerSecond(const std::vector<int16_t>& in, const std::vector<int16_t>& out) {
    std::vector<double> gains;
    for (size_t s = 0; s + 16000 <= out.size(); s += 16000) {
        double eIn = 0, eOut = 0;
        for (size_t f = s; f < s + 16000; f += 160) {
            if (rmsDb(in.data() + f, 160) < -60) continue;
            for (size_t i = f; i < f + 160; ++i) {
                eIn += static_cast<double>(in[i]) * in[i];
                eOut += static_cast<double>(out[i]) * out[i];
            }
        }
        gains.push_back(eIn > 0 ? 10.0 * std::log10(eOut / eIn) : 0.0);
    }
    return gains;
}

std::vector<int16_t> run(AGC& agc, const std::vector<int16_t>& in) {
    std::vector<bool> vad;
    std::vector<int16_t> out;
    for (size_t i = 0; i + 480 <= in.size(); i += 480) {
        auto part = agc.process(in.data() + i, 480, vad);
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

const char* kSpeech =
    "espeak-ng -v en -s 150 -w OUT.raw.wav 'The quick brown fox jumps over the lazy dog. "
    "Gain control keeps every talker at one level. The quick brown fox jumps over the lazy dog. "
    "Gain control keeps every talker at one level. The quick brown fox jumps over the lazy dog.' && "
    "sox OUT.raw.wav -r 16000 -c 1 -b 16 OUT norm -32";

}  // namespace

TEST(GainControl, FramesOfTenMilliseconds) {
    auto agc = AGCFactory::createAlgorithm(agcConfig("sample_rate = 16000"));
    std::vector<bool> vad;
    std::vector<int16_t> x(500, 100);
    EXPECT_EQ(agc->process(x.data(), 480, vad).size(), 480u);
    EXPECT_EQ(agc->process(x.data(), 500, vad).size(), 480u);
    EXPECT_TRUE(agc->process(x.data(), 159, vad).empty());
    auto wide = AGCFactory::createAlgorithm(agcConfig("sample_rate = 48000"));
    std::vector<int16_t> y(960, 100);
    EXPECT_EQ(wide->process(y.data(), 960, vad).size(), 960u);
    EXPECT_EQ(wide->process(std::vector<float>(960, 1.0f), vad).size(), 960u);
    EXPECT_THROW(AGCFactory::createAlgorithm(agcConfig("sample_rate = 44100")), std::runtime_error);
    EXPECT_THROW(AGCFactory::createAlgorithm(agcConfig("sample_rate = 16000; fixed_digital.gain_db = -5")),
                 std::runtime_error);
}

TEST(GainControl, FixedGainRaisesAQuietToneByItsDecibels) {
    auto tone = makeSignal("tone", "sox -n -r 16000 -c 1 -b 16 OUT synth 3 sine 440 vol 0.03");
    ASSERT_EQ(tone.size(), 48000u);
    auto agc = AGCFactory::createAlgorithm(agcConfig("sample_rate = 16000; fixed_digital.gain_db = 12"));
    auto out = run(*agc, tone);
    const double gain = rmsDb(out.data() + 16000, 32000) - rmsDb(tone.data() + 16000, 32000);
    EXPECT_NEAR(gain, 12.0, 0.5);
}

TEST(GainControl, LimiterKeepsALoudToneBelowFullScale) {
    auto loud = makeSignal("loud", "sox -n -r 16000 -c 1 -b 16 OUT synth 2 sine 300 vol 0.9");
    auto agc = AGCFactory::createAlgorithm(agcConfig("sample_rate = 16000; fixed_digital.gain_db = 20"));
    auto out = run(*agc, loud);
    int peak = 0;
    for (int16_t s : out) peak = std::max(peak, std::abs(static_cast<int>(s)));
    EXPECT_LE(peak, 32768);  // limited, never wrapped around
    EXPECT_GT(rmsDb(out.data() + 8000, 16000), -6.0);  // boosted towards full scale
    EXPECT_LT(rmsDb(out.data() + 8000, 16000), 0.0);
}

TEST(GainControl, AdaptiveGainBringsQuietSpeechUpAtTheConfiguredRate) {
    auto speech = makeSignal("speech", kSpeech);
    ASSERT_GT(speech.size(), 16000u * 8);
    auto slow = AGCFactory::createAlgorithm(agcConfig(
        "sample_rate = 16000; adaptive_digital.enabled = true; adaptive_digital.max_gain_change_db_per_second = 3"));
    auto fast = AGCFactory::createAlgorithm(agcConfig(
        "sample_rate = 16000; adaptive_digital.enabled = true; adaptive_digital.max_gain_change_db_per_second = 12"));
    auto slowGains = gainPerSecond(speech, run(*slow, speech));
    auto fastGains = gainPerSecond(speech, run(*fast, speech));
    ASSERT_GE(slowGains.size(), 8u);
    for (size_t s = 1; s < slowGains.size(); ++s) {
        // Never faster than 3 dB per second (plus the measurement's own spread).
        EXPECT_LE(slowGains[s] - slowGains[s - 1], 3.0 + 1.5) << s;
    }
    EXPECT_GT(slowGains.back(), slowGains.front() + 4.0);  // the level moves up
    EXPECT_GT(fastGains[3], slowGains[3] + 3.0);           // a faster rate gets there sooner
    // Quiet speech (about -32 dBFS) ends near the adaptive target, not beyond full scale.
    auto out = run(*fast, speech);
    const double lastSecond = rmsDb(out.data() + out.size() - 16000, 16000);
    EXPECT_GT(lastSecond, -30.0);
    EXPECT_LT(lastSecond, 0.0);
}

TEST(GainControl, NoiseIsNotRaisedLikeSpeech) {
    auto speech = makeSignal("speech2", kSpeech);
    auto noise = makeSignal("noise", "sox -n -r 16000 -c 1 -b 16 OUT synth 10 whitenoise vol 0.02");
    const std::string settings =
        "sample_rate = 16000; adaptive_digital.enabled = true; adaptive_digital.max_gain_change_db_per_second = 12";
    auto onSpeech = gainPerSecond(speech, run(*AGCFactory::createAlgorithm(agcConfig(settings)), speech));
    auto onNoise = gainPerSecond(noise, run(*AGCFactory::createAlgorithm(agcConfig(settings)), noise));
    EXPECT_GT(onSpeech[7], onNoise[7] + 6.0);
}

// Settings are read as the configuration language writes them: a nested group means the same as
// its dotted keys. A value that cannot be meant is refused with the key and the reason.
TEST(GainControl, SettingsAreReadAsWrittenOrRefusedWithKeyAndReason) {
    struct Refused {
        std::string settings, error;
    };
    const Refused refused[] = {
        {"sample_rate = \"48000\"", "webrtc_agc2: \"sample_rate\" must be a number, not the string \"48000\""},
        {"sample_rate = \"fast\"", "webrtc_agc2: \"sample_rate\" must be a number, not the string \"fast\""},
        {"sample_rate = 44100", "Unsupported sample rate for webrtc_agc2: 44100"},
        {"\"fixed_digital.gain_db\" = 100",
         "webrtc_agc2: \"fixed_digital.gain_db\" is 100, out of range: the fixed gain must be from 0 to 49 dB"},
        {"fixed_digital { gain_db = -5 }",
         "webrtc_agc2: \"fixed_digital.gain_db\" is -5, out of range: the fixed gain must be from 0 to 49 dB"},
        {"adaptive_digital.enabled = \"yes\"",
         "webrtc_agc2: \"adaptive_digital.enabled\" must be true or false, not the string \"yes\""},
        {"adaptive_digital { enable = true }",
         "webrtc_agc2: unknown key \"enable\" in \"adaptive_digital\" (known keys: enabled, "
         "max_gain_change_db_per_second, headroom_dbfs)"},
        {"adaptive_digital = true", "webrtc_agc2: \"adaptive_digital\" must be a group of keys, not a boolean"},
        {"adaptive_digital.enabled = true; adaptive_digital { enabled = false }",
         "webrtc_agc2: \"adaptive_digital.enabled\" is given twice, as a key of its own and inside "
         "\"adaptive_digital\""},
        {"adaptive_digital { max_gain_change_db_per_second = 0.5 }",
         "webrtc_agc2: \"adaptive_digital.max_gain_change_db_per_second\" is 0.5, out of range: it is read in whole dB "
         "per second and must be from 1 to 1000000"},
        {"adaptive_digital.headroom_dbfs = -1",
         "webrtc_agc2: \"adaptive_digital.headroom_dbfs\" is -1, out of range: the headroom must be from 0 to 1000000 dB"},
    };
    for (const auto& c : refused)
        EXPECT_THROW_TEXT(AGCFactory::createAlgorithm(agcConfig(c.settings)), c.error);

    std::vector<int16_t> tone(16000);
    for (size_t i = 0; i < tone.size(); ++i) tone[i] = static_cast<int16_t>(600 * std::sin(0.17 * i));
    auto output = [&](const std::string& settings) { return run(*AGCFactory::createAlgorithm(agcConfig(settings)), tone); };
    const auto plain = output("sample_rate = 16000");
    struct Same {
        std::string nested, dotted;
    };
    const Same same[] = {
        {"sample_rate = 16000; fixed_digital { gain_db = 12 }", "sample_rate = 16000; fixed_digital.gain_db = 12"},
        {"sample_rate = 16000.0; adaptive_digital { enabled = true; max_gain_change_db_per_second = 12; "
         "headroom_dbfs = 2 }",
         "sample_rate = 16000; adaptive_digital.enabled = true; adaptive_digital.max_gain_change_db_per_second = 12; "
         "adaptive_digital.headroom_dbfs = 2"},
        {"sample_rate = 16000; \"fixed_digital.gain_db\" = 49", "sample_rate = 16000; fixed_digital { gain_db = 49 }"},
    };
    for (const auto& c : same) {
        const auto nested = output(c.nested);
        EXPECT_EQ(nested, output(c.dotted)) << c.nested;
        EXPECT_NE(nested, plain) << c.nested;  // the settings took effect
    }
}
