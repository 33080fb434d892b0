#include "enhancement/enh/modules/spectral/spectral.h"
#include "enhancement/tests/test_support.h"

#include <cmath>

using namespace ulo::enh;
namespace sp = ulo::enh::spectral;

TEST(Spectral, PadModesAndWindows) {
    const std::vector<float> x{1, 2, 3, 4};
    EXPECT_EQ(sp::pad(x, 2, 2, "reflect", 9), (std::vector<float>{3, 2, 1, 2, 3, 4, 3, 2}));
    EXPECT_EQ(sp::pad(x, 2, 2, "symmetric", 9), (std::vector<float>{2, 1, 1, 2, 3, 4, 4, 3}));
    EXPECT_EQ(sp::pad(x, 2, 2, "edge", 9), (std::vector<float>{1, 1, 1, 2, 3, 4, 4, 4}));
    EXPECT_THROW_TEXT(sp::pad(x, 0, 0, "Reflect", 0), "Cant find key ' Reflect '");
    EXPECT_THROW(sp::pad(x, 4, 0, "reflect", 0), std::runtime_error);  // beyond the mode's reach

    const std::pair<const char*, std::vector<float>> windows[] = {
        {"hann", {0, 0.5f, 1, 0.5f}},
        {"hamming", {0.08f, 0.54f, 1, 0.54f}},
        {"vorbis", {0.2280143f, 0.9736578f, 0.9736578f, 0.2280143f}}};
    for (const auto& [name, expected] : windows) {
        auto w = sp::getWindow(name, 4);
        for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(w[i], expected[i], 1e-6) << name << i;
    }
    EXPECT_THROW_TEXT(sp::getWindow("blackman", 4), "Cant find key ' blackman '");
}

TEST(Spectral, FrameCountsPaddingAndNormalisation) {
    auto fft = sp::makeFftEngine();
    std::vector<float> x(1000);
    for (size_t i = 0; i < x.size(); ++i) x[i] = std::sin(0.05f * static_cast<float>(i));
    auto plain = sp::stft(x.data(), 1000, 512, 256, 512, "hann", false, "reflect", fft, false, false);
    ASSERT_EQ(plain.size(), 2u);
    EXPECT_EQ(plain[0].size(), 257u);
    EXPECT_EQ(sp::stft(x.data(), 1000, 512, 128, 512, "hann", true, "reflect", fft, false, false).size(), 6u);
    auto transposed = sp::stft(x.data(), 1000, 512, 256, 512, "hann", false, "reflect", fft, true, true);
    ASSERT_EQ(transposed.size(), 257u);
    EXPECT_NEAR(std::abs(transposed[10][1] * std::sqrt(512.0f) - plain[1][10]), 0.0f, 1e-3);
    EXPECT_EQ(sp::stft(x.data(), 300, 512, 256, 512, "hann", false, "reflect", fft, false, false).size(), 1u);
    EXPECT_THROW(sp::stft(x.data(), 100, 512, 256, 512, "hann", false, "reflect", fft, false, false), std::runtime_error);
    EXPECT_THROW(sp::stft(x.data(), 1000, 512, 0, 512, "hann", false, "reflect", fft, false, false), std::runtime_error);
    EXPECT_THROW_TEXT(sp::stft(x.data(), 1000, 512, 256, 512, "hann", false, "REFLECT", fft, false, false),
                      "Cant find key ' REFLECT '");

    // No frames: n_fft - hop zeros.
    EXPECT_EQ(sp::istft(nullptr, 0, 257, 512, 256, 512, "hann", false, "reflect", fft, false, false),
              std::vector<float>(256, 0.0f));
}

TEST(Spectral, VorbisHalfOverlapReconstructsTheMiddle) {
    auto fft = sp::makeFftEngine();
    std::vector<float> x(2048);
    for (size_t i = 0; i < x.size(); ++i) x[i] = std::sin(0.031f * static_cast<float>(i)) + 0.3f * std::cos(0.17f * i);
    for (bool normalized : {false, true}) {
        auto S = sp::stft(x.data(), 2048, 512, 256, 512, "vorbis", false, "reflect", fft, true, normalized);
        std::vector<std::complex<float>> flat;
        for (const auto& row : S) flat.insert(flat.end(), row.begin(), row.end());
        auto y = sp::istft(flat.data(), static_cast<int64_t>(S.size()), static_cast<int64_t>(S[0].size()), 512, 256, 512,
                           "vorbis", false, "reflect", fft, true, normalized);
        ASSERT_EQ(y.size(), 512u + 256u * 6);
        for (size_t i = 256; i < y.size() - 256; ++i) ASSERT_NEAR(y[i], x[i], 1e-4) << i;
    }
}

TEST(Spectral, LogMelSpectrogramStaysWithin80Db) {
    auto fft = sp::makeFftEngine();
    std::vector<float> silence(4000, 0.0f);
    auto zero = sp::melSpectrogramDb(silence.data(), 4000, 16000, 512, 256, 512, "hann", true, "reflect", 2.0f, 48, 0,
                                     8000, fft);
    ASSERT_EQ(zero.size(), 48u);
    for (const auto& row : zero)
        for (float v : row) EXPECT_EQ(v, -80.0f);
    std::vector<float> tone(4000);
    for (size_t i = 0; i < tone.size(); ++i) tone[i] = std::sin(2 * 3.14159265f * 1000.0f * i / 16000.0f);
    auto db = sp::melSpectrogramDb(tone.data(), 4000, 16000, 512, 256, 512, "hann", true, "reflect", 2.0f, 48, 0, 8000,
                                   fft);
    float top = -1e9f, bottom = 1e9f;
    size_t loudest = 0;
    for (size_t m = 0; m < db.size(); ++m)
        for (float v : db[m]) {
            if (v > top) {
                top = v;
                loudest = m;
            }
            bottom = std::min(bottom, v);
        }
    EXPECT_GE(bottom, top - 80.0f);
    EXPECT_GT(loudest, 10u);  // 1 kHz lies well above the lowest mel bands
    EXPECT_LT(loudest, 30u);
    EXPECT_TRUE(sp::powerToDb({}).empty());
}
