#include "enhancement/enh/core/common/factories.h"
#include "enhancement/enh/core/pipeline/pipeline.h"
#include "enhancement/enh/modules/aec/aec_queue.h"
#include "enhancement/enh/modules/aec/aec_rnn.h"
#include "enhancement/enh/modules/denoise/enhancement_algorithm.h"
#include "enhancement/enh/ops/enhancement_ops.h"
#include "enhancement/tests/model_configs.h"
#include "enhancement/tests/test_support.h"

#include <cmath>

using namespace ulo::enh;
using enh_test::modelConfig;

namespace {

std::vector<float> tone(size_t n, float freq, float rate, float amp = 0.5f) {
    std::vector<float> x(n);
    for (size_t i = 0; i < n; ++i) x[i] = amp * std::sin(2.0f * 3.14159265f * freq * static_cast<float>(i) / rate);
    return x;
}

// The delay at which `out` best matches `in`, and the largest difference there.
std::pair<size_t, float> bestMatch(const std::vector<float>& in, const std::vector<float>& out, size_t maxDelay,
                                   size_t from) {
    size_t best = 0;
    float bestErr = 1e9f;
    for (size_t d = 0; d <= maxDelay; ++d) {
        float err = 0;
        for (size_t i = from; i < out.size(); ++i) err = std::max(err, std::abs(out[i] - in[i - d]));
        if (err < bestErr) {
            bestErr = err;
            best = d;
        }
    }
    return {best, bestErr};
}

}  // namespace

TEST(DeepFilter, BlocksFollowTheHopAndAPassThroughModelReconstructs) {
    auto df = EnhancementFactory::createAlgorithm(modelConfig(enh_test::dfText()));
    std::vector<float> first(479, 0.1f);
    EXPECT_TRUE(df->process(first).empty());
    auto block = df->process(std::vector<float>{0.1f});
    ASSERT_EQ(block.size(), 480u);
    for (float v : block) EXPECT_EQ(v, 0.0f);

    auto fresh = EnhancementFactory::createAlgorithm(modelConfig(enh_test::dfText()));
    EXPECT_EQ(fresh->process(std::vector<float>(1000, 0.0f)).size(), 960u);

    auto df2 = EnhancementFactory::createAlgorithm(modelConfig(enh_test::dfText()));
    std::vector<float> in = tone(480 * 40, 440.0f, 48000.0f);
    std::vector<float> out;
    for (size_t i = 0; i < in.size(); i += 480) {
        auto part = df2->process(in.data() + i, 480);
        out.insert(out.end(), part.begin(), part.end());
    }
    ASSERT_EQ(out.size(), in.size());
    auto [delay, err] = bestMatch(in, out, 4000, 4000);
    EXPECT_LT(err, 1e-3) << "delay " << delay;

    // A model that mutes everything: only the attenuation limit's share of the noisy input remains.
    auto muted = EnhancementFactory::createAlgorithm(modelConfig(enh_test::dfText("df_mute.onnx", 20)));
    std::vector<float> mutedOut;
    for (size_t i = 0; i < in.size(); i += 480) {
        auto part = muted->process(in.data() + i, 480);
        mutedOut.insert(mutedOut.end(), part.begin(), part.end());
    }
    for (size_t i = 4000; i < in.size(); ++i) ASSERT_NEAR(mutedOut[i], 0.1f * in[i - delay], 1e-3) << i;

    auto pcm = df2->process(std::vector<int16_t>(480, 32767).data(), 480);
    EXPECT_EQ(pcm.size(), 480u);
}

TEST(DeepFilter, ConfigurationAndModelErrors) {
    EXPECT_THROW_TEXT(EnhancementFactory::createAlgorithm(modelConfig(R"(algorithm_name = "df_c")")),
                      "No such field 'hop_size' present in config");
    std::string wrongGeometry = enh_test::dfText();
    wrongGeometry.replace(wrongGeometry.find("hop_size = 480"), 14, "hop_size = 256");
    EXPECT_THROW(EnhancementFactory::createAlgorithm(modelConfig(wrongGeometry)), std::runtime_error);
    EXPECT_THROW_TEXT(EnhancementFactory::createAlgorithm(modelConfig(enh_test::dfText("missing.onnx"))),
                      "Stream is bad for path: " + enh_test::kModels + "/missing.onnx");
    EXPECT_THROW_TEXT(EnhancementFactory::createAlgorithm(modelConfig(enh_test::dfText("corrupt.onnx"))),
                      "Malformed ONNX model");
    // A model of another algorithm: its tensors do not fit the features.
    EXPECT_THROW(EnhancementFactory::createAlgorithm(modelConfig(enh_test::dfText("aec.onnx"))), std::runtime_error);
    EXPECT_THROW_TEXT(EnhancementFactory::createAlgorithm(modelConfig(R"(algorithm_name = "DF_C")")),
                      "Class DF_C not present in registry. Existing classes: trunet_dereverb rnnoise df_c ");
}

TEST(RecurrentSuppressors, RnnoiseSaysItsModelIsMissing) {
    EXPECT_THROW_TEXT(EnhancementFactory::createAlgorithm(modelConfig(R"(algorithm_name = "rnnoise")")),
                      "Failed to rnnoise_create in RnNoise::RnNoise(const ulo::enh::Config& config)");
}

TEST(RecurrentSuppressors, TruNetStepsByTheWindowShift) {
    auto trunet = EnhancementFactory::createAlgorithm(modelConfig(enh_test::trunetText()));
    EXPECT_TRUE(trunet->process(std::vector<float>(256, 0.1f)).empty());
    EXPECT_EQ(trunet->process(std::vector<float>(256, 0.1f)).size(), 256u);
    EXPECT_EQ(trunet->process(std::vector<float>(700, 0.1f)).size(), 512u);

    // The magnitudes stay on the analysis scale (divided by sqrt(nfft)): a steady tone comes out
    // with its level scaled by that factor.
    auto fresh = EnhancementFactory::createAlgorithm(modelConfig(enh_test::trunetText()));
    auto in = tone(256 * 40, 1000.0f, 16000.0f);
    auto out = fresh->process(in);
    ASSERT_EQ(out.size(), in.size() - 256);
    double eIn = 0, eOut = 0;
    for (size_t i = 2048; i < out.size(); ++i) {
        eIn += in[i] * in[i];
        eOut += out[i] * out[i];
    }
    EXPECT_NEAR(std::sqrt(eOut / eIn) * std::sqrt(512.0), 1.0, 0.05);

    std::string bad = enh_test::trunetText();
    bad.replace(bad.find("window_size_minus_shift = 256"), 29, "window_size_minus_shift = 100");
    EXPECT_THROW(EnhancementFactory::createAlgorithm(modelConfig(bad)), std::runtime_error);
}

TEST(EchoCanceller, StepsLatencyAndCancellation) {
    auto aec = AECFactory::createAlgorithm(modelConfig(enh_test::aecText()));
    std::vector<float> block(480, 0.0f);
    EXPECT_TRUE(aec->process(block.data(), block.data(), 0).empty());
    EXPECT_TRUE(aec->process(block.data(), block.data(), 480).empty());
    EXPECT_EQ(aec->process(block.data(), block.data(), 480).size(), 480u);
    std::vector<float> big(1000, 0.0f);
    auto fresh = AECFactory::createAlgorithm(modelConfig(enh_test::aecText()));
    EXPECT_EQ(fresh->process(big.data(), big.data(), 1000).size(), 480u);
    EXPECT_EQ(static_cast<AecRNN&>(*fresh).pendingCount(), 520u);
    EXPECT_THROW_TEXT(fresh->process(std::vector<float>(480), std::vector<float>(479)),
                      "Input size of mic and loopback different.For mic size =  480 , for loopback size = 479");

    // Pass-through model: the microphone signal comes back one shift later.
    auto pass = AECFactory::createAlgorithm(modelConfig(enh_test::aecText()));
    auto mic = tone(480 * 20, 300.0f, 16000.0f);
    auto lpb = tone(480 * 20, 700.0f, 16000.0f);
    auto out = pass->process(mic, lpb);
    ASSERT_EQ(out.size(), mic.size() - 480);
    for (size_t i = 960; i < out.size(); ++i) ASSERT_NEAR(out[i], mic[i - 480], 1e-3) << i;

    // The subtracting stand-in model removes a microphone signal that is all echo.
    auto cancel = AECFactory::createAlgorithm(modelConfig(enh_test::aecText("aec_cancel.onnx")));
    auto echoOnly = cancel->process(lpb, lpb);
    double energy = 0;
    for (size_t i = 960; i < echoOnly.size(); ++i) energy += echoOnly[i] * echoOnly[i];
    EXPECT_LT(energy, 1e-6);

    auto pcm = pass->process(std::vector<int16_t>(480, 1000).data(), std::vector<int16_t>(480, 0).data(), 480);
    EXPECT_EQ(pcm.size(), 480u);
    EXPECT_THROW_TEXT(ResamplerFactory::createAlgorithm(modelConfig(enh_test::aecText())),
                      "Class rnn_aec not present in registry. Existing classes: ");
}

TEST(EchoQueue, PairsOldestFramesAndGuardsItsRings) {
    auto aec = AECFactory::createAlgorithm(modelConfig(enh_test::aecText()));
    AECQueue<short> queue(std::move(aec), 8);
    for (int i = 0; i < 8; ++i) queue.pushMic(std::vector<short>(480, static_cast<short>(i)));
    EXPECT_THROW_TEXT(queue.pushMic(std::vector<short>(480)), "For AECQueue the Q_mic is overflow");
    EXPECT_EQ(queue.micSize(), 8u);
    EXPECT_FALSE(queue.hasNext());
    EXPECT_THROW_TEXT(queue.pull(), "Cant ::back on empty buffer");
    queue.pushLpb(std::vector<short>(480, 0));
    queue.pushLpb(std::vector<short>(480, 0));
    EXPECT_TRUE(queue.pull().empty());          // the canceller's first 480 samples fill its window
    EXPECT_EQ(queue.pull().size(), 480u);
    EXPECT_EQ(queue.micSize(), 6u);
    EXPECT_FALSE(queue.hasNext());
    queue.pushLpb(std::vector<short>(100, 0));  // shorter than the microphone frame
    EXPECT_THROW(queue.pull(), std::runtime_error);
    EXPECT_EQ(queue.lpbSize(), 1u);
    queue.clear();
    EXPECT_EQ(queue.micSize() + queue.lpbSize(), 0u);

    AECQueue<float> none(AECFactory::createAlgorithm(modelConfig(enh_test::aecText())), 0);
    EXPECT_THROW_TEXT(none.pushLpb(std::vector<float>(4)), "For AECQueue the Q_lpb is overflow");
    EXPECT_THROW_TEXT(none.pull(), "Cant ::back on empty buffer");
}

TEST(EnhancementOperators, PipelinesDenoiseControlGainAndCancelEcho) {
    const std::string text = R"(
        algorithm_name = "configurable_pipeline"; input_name = "pcm_input"; output_name = "agc_out";
        output_op_name = "agc"
        ops {
          input { type = "input_op"; inputs = ["pcm_input"]; outputs = ["user0"];
                  params { input_type = "pcm"; user_input_name = "pcm" } }
          denoiser { type = "denoise_op"; inputs = ["user0", "snr"]; outputs = ["dn_out"];
                     params { )" + enh_test::dfText() + R"( } }
          agc { type = "agc_op"; inputs = ["dn_out"]; outputs = ["agc_out"]; dependencies = ["denoiser", "input"];
                params { algorithm_name = "webrtc_agc2"; sample_rate = 48000 } }
          batch { type = "denoise_batched_op"; inputs = ["signals"]; outputs = ["clean"];
                  params { )" + enh_test::trunetText() + R"( } }
          aec { type = "aec_op"; inputs = ["mic", "lpb", "n"]; outputs = ["aec_out"];
                params { )" + enh_test::aecText() + R"( } }
        })";
    // The denoiser lists no dependencies, so it may read a ratio that only the caller provides;
    // the gain operator's list runs the input first (a later entry runs earlier).
    auto pipeline = PipelineFactory::createAlgorithm(modelConfig(text));
    EXPECT_EQ(static_cast<ConfigurablePipeline&>(*pipeline).runOrder(),
              (std::vector<std::string>{"input", "denoiser", "agc"}));
    std::vector<int16_t> frame(480, 1000);
    EXPECT_EQ(pipeline->process(frame.data(), frame.size()).size(), 480u);  // one df block, three AGC frames
    auto& denoiser = static_cast<DenoiseOp&>(*pipeline->operators().at("denoiser"));
    EXPECT_FALSE(denoiser.disabled);  // no ratio stored yet: nothing decided
    pipeline->context().set("snr", 50.0);  // a value that no operator writes is read when present
    EXPECT_EQ(pipeline->process(frame.data(), frame.size()).size(), 480u);
    EXPECT_TRUE(denoiser.disabled);
    pipeline->process(frame.data(), frame.size());
    EXPECT_TRUE(denoiser.disabled);  // stays off while the ratio stays above the threshold
    pipeline->context().set("snr", -3.0);
    pipeline->process(frame.data(), frame.size());
    EXPECT_FALSE(denoiser.disabled);

    auto ops = pipeline->operators();
    Context& ctx = pipeline->context();
    ctx.set("signals", std::vector<std::vector<float>>{std::vector<float>(512, 0.1f), {}});
    ops.at("batch")->run(ctx);
    auto clean = ctx.get<std::vector<std::vector<float>>>("clean");
    ASSERT_EQ(clean.size(), 2u);
    EXPECT_EQ(clean[0].size(), 256u);

    ctx.set("mic", std::vector<float>(960, 0.0f));
    ctx.set("lpb", std::vector<float>(960, 0.0f));
    ctx.set("n", int32_t{960});
    ops.at("aec")->run(ctx);
    EXPECT_EQ(ctx.get<std::vector<float>>("aec_out").size(), 480u);
    ctx.set("n", int32_t{2000});
    EXPECT_THROW(ops.at("aec")->run(ctx), std::runtime_error);
}
