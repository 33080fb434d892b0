#include "enhancement/enh/core/audio/audio_buffer.h"
#include "enhancement/tests/test_support.h"

#include <cmath>
#include <limits>

using namespace ulo::enh;

TEST(SampleConversion, TruncatesTowardZeroAndClipsSymmetrically) {
    const std::pair<float, int16_t> cases[] = {{1.0f, 32767},  {-1.0f, -32767}, {0.5f, 16383}, {-0.5f, -16383},
                                               {0.25f, 8191},  {2.0f, 32767},   {-2.0f, -32767},
                                               {std::numeric_limits<float>::quiet_NaN(), -32767}};
    for (auto [in, out] : cases) EXPECT_EQ(floatsToPcm(&in, 1)[0], out) << in;
    int16_t extremes[] = {32767, -32768};
    auto f = pcmToFloats(extremes, 2);
    EXPECT_EQ(f[0], 1.0f);
    EXPECT_NEAR(f[1], -1.0000305f, 1e-7);
    std::vector<int16_t> all;
    for (int v = -32768; v <= 32767; ++v) all.push_back(static_cast<int16_t>(v));
    auto back = floatsToPcm(pcmToFloats(all.data(), all.size()).data(), all.size());
    all[0] = -32767;
    EXPECT_EQ(back, all);
}

TEST(AudioBufferTest, LazyMirroringTrimmingAndDuration) {
    AudioBuffer empty;
    EXPECT_EQ(empty.size(), 0u);
    EXPECT_EQ(empty.meta().sample_rate, 16000);
    EXPECT_EQ(empty.duration().count(), 0);

    AudioBuffer lazy(std::vector<float>{0.5f, -0.5f, 0.25f}, AudioMeta(16000), true);
    EXPECT_EQ(lazy.size(), 3u);
    EXPECT_EQ(lazy.pcm(), (std::vector<int16_t>{16383, -16383, 8191}));

    AudioBuffer b(std::vector<int16_t>{1, 2, 3, 4, 5}, AudioMeta(16000), false);
    b.popFront(6, false);
    EXPECT_EQ(b.size(), 5u);
    b.popFront(2, false);
    EXPECT_EQ(b.pcm(), (std::vector<int16_t>{3, 4, 5}));
    EXPECT_EQ(b.floats().size(), 3u);
    b.leftLast(3, false);
    EXPECT_EQ(b.size(), 3u);
    b.leftLast(1, false);
    EXPECT_EQ(b.pcm(), std::vector<int16_t>{5});
    b.leftLast(0, false);
    EXPECT_EQ(b.size(), 0u);

    EXPECT_EQ(AudioBuffer(std::vector<int16_t>(16000), AudioMeta(16000), true).duration().count(), 1000000);
    EXPECT_EQ(AudioBuffer(std::vector<int16_t>(1), AudioMeta(48000), true).duration().count(), 20);
    EXPECT_EQ(AudioBuffer(std::vector<int16_t>(160001), AudioMeta(16000), true).duration().count(), 10000063);
}

TEST(AudioBufferTest, AppendRequiresEqualRates) {
    AudioBuffer a(std::vector<float>{0.1f}, AudioMeta(16000), true);
    a.append(AudioBuffer(std::vector<float>{0.2f, 0.3f}, AudioMeta(16000), true), true);
    EXPECT_EQ(a.floats(), (std::vector<float>{0.1f, 0.2f, 0.3f}));
    EXPECT_THROW_TEXT(a.append(AudioBuffer(std::vector<float>{0.2f}, AudioMeta(48000), true), true),
                      "sample rate mismatch for ulo::enh::AudioBuffer::append, this.sample_rate: 16000 , "
                      "other.sample_rate: 48000");
    EXPECT_EQ(a.size(), 3u);
}

TEST(AudioBufferTest, WavRoundTripAndHeaderChecks) {
    auto dir = enh_test::tempDir("wav");
    AudioBuffer b(std::vector<int16_t>{-32767, 0, 1234}, AudioMeta(48000), false);
    b.write((dir / "a.wav").string(), AudioBufferFileInputType::kWav);
    const std::string bytes = enh_test::readFile(dir / "a.wav");
    ASSERT_EQ(bytes.size(), 50u);
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(static_cast<unsigned char>(bytes[4]), 42);
    EXPECT_EQ(static_cast<unsigned char>(bytes[40]), 6);
    AudioBuffer back((dir / "a.wav").string(), AudioBufferFileInputType::kWav, false);
    EXPECT_EQ(back.pcm(), b.pcm());
    EXPECT_EQ(back.meta().sample_rate, 48000);

    std::string stereo = bytes;
    stereo[22] = 2;
    enh_test::writeFile(dir / "stereo.wav", stereo);
    EXPECT_THROW_TEXT(AudioBuffer((dir / "stereo.wav").string(), AudioBufferFileInputType::kWav, false),
                      "Only mono wav supported!");
    enh_test::writeFile(dir / "short.wav", bytes.substr(0, 20));
    EXPECT_THROW_TEXT(AudioBuffer((dir / "short.wav").string(), AudioBufferFileInputType::kWav, false),
                      "Error reading WAV header");
    std::string zeroBits = bytes;
    zeroBits[34] = 0;
    enh_test::writeFile(dir / "zerobits.wav", zeroBits);
    EXPECT_THROW(AudioBuffer((dir / "zerobits.wav").string(), AudioBufferFileInputType::kWav, false),
                 std::runtime_error);
    std::string truncated = bytes.substr(0, 46);
    enh_test::writeFile(dir / "trunc.wav", truncated);
    EXPECT_EQ(AudioBuffer((dir / "trunc.wav").string(), AudioBufferFileInputType::kWav, false).pcm(),
              (std::vector<int16_t>{-32767, 0, 0}));
    const std::string missing = (dir / "missing.wav").string();
    EXPECT_THROW_TEXT(AudioBuffer(missing, AudioBufferFileInputType::kWav, false), "Cant read AudioBuffer: " + missing);
}

TEST(AudioBufferTest, TextFormatsAndFloatOnlyBuffersStaySingle) {
    auto dir = enh_test::tempDir("text");
    enh_test::writeFile(dir / "pcm.txt", "1\n2\n3");
    EXPECT_EQ(AudioBuffer((dir / "pcm.txt").string(), AudioBufferFileInputType::kTextPCM, false).pcm(),
              (std::vector<int16_t>{1, 2, 3}));
    enh_test::writeFile(dir / "empty.txt", "");
    EXPECT_EQ(AudioBuffer((dir / "empty.txt").string(), AudioBufferFileInputType::kTextPCM, false).size(), 0u);

    AudioBuffer floats(std::vector<float>{0.5f, 1.0f / 32767}, AudioMeta(16000), true);
    std::ostringstream normed, pcm;
    floats.write(normed, AudioBufferFileInputType::kTextNormed);
    floats.write(pcm, AudioBufferFileInputType::kTextPCM);
    EXPECT_EQ(normed.str(), "0.5\n3.05185e-05\n");
    EXPECT_EQ(pcm.str(), "16383\n1\n");
    EXPECT_EQ(floats.pcmRaw() != nullptr, true);

    const auto path = dir / "unknown.txt";
    EXPECT_THROW_TEXT(floats.write(path.string(), AudioBufferFileInputType::kUnknown),
                      "Invalid AudioBufferFileInputType, value:  3");
    EXPECT_TRUE(std::filesystem::exists(path));
}

TEST(AudioBufferTest, ViewCopiesPcmRoundedSamples) {
    AudioBuffer floats(std::vector<float>{0.1f, 0.2f, 0.3f}, AudioMeta(8000), true);
    AudioBufferView view = floats.slice(1, 3);
    EXPECT_EQ(view.size(), 2u);
    AudioBuffer copy = view.newBuffer();
    EXPECT_EQ(copy.meta().sample_rate, 8000);
    EXPECT_EQ(copy.floats()[0], static_cast<float>(floatsToPcm(&floats.floats()[1], 1)[0]) / 32767.0f);
}
