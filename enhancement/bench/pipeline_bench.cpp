// Time per 10 ms frame of the gain-control and noise-suppression pipelines, each against
// speexdsp's preprocessor on the same audio in the same run. The "ratio" counter is
// lumora's time divided by speexdsp's.
#include "enhancement/enh/config/config.h"
#include "enhancement/enh/core/common/factories.h"
#include "enhancement/enh/core/pipeline/pipeline.h"

#include <benchmark/benchmark.h>
#include <speex/speex_preprocess.h>

#include <chrono>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Ten seconds of a voiced-like harmonic signal with an amplitude envelope and background noise.
std::vector<int16_t> makeAudio(int rate) {
    std::mt19937 rng(7);
    std::normal_distribution<float> noise(0.0f, 300.0f);
    std::vector<int16_t> x(static_cast<size_t>(rate) * 10);
    for (size_t i = 0; i < x.size(); ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(rate);
        const float envelope = 0.5f + 0.5f * std::sin(2.0f * 3.14159265f * 2.0f * t);
        float v = 0;
        for (int h = 1; h <= 5; ++h) v += std::sin(2.0f * 3.14159265f * 140.0f * h * t) / static_cast<float>(h);
        x[i] = static_cast<int16_t>(std::max(-32767.0f, std::min(32767.0f, 3000.0f * envelope * v + noise(rng))));
    }
    return x;
}

std::shared_ptr<ulo::enh::Pipeline> makePipeline(const std::string& opType, const std::string& params) {
    const std::string text = R"(algorithm_name = "configurable_pipeline"; input_name = "pcm_input";
        output_name = "out"; output_op_name = "op"
        ops {
          input { type = "input_op"; inputs = ["pcm_input"]; outputs = ["user0"];
                  params { input_type = "pcm"; user_input_name = "pcm" } }
          op { type = ")" + opType + R"("; inputs = ["user0"]; outputs = ["out"]; dependencies = ["input"];
               params { )" + params + R"( } }
        })";
    return ulo::enh::PipelineFactory::createAlgorithm(
        ulo::enh::Config(ulo::enh::ConfigInput(text, false, LUMORA_BENCH_MODELS)));
}

void runAgainstSpeex(benchmark::State& state, ulo::enh::Pipeline& pipeline, int rate, bool denoise, bool agc) {
    const int frame = rate / 100;
    const std::vector<int16_t> audio = makeAudio(rate);
    SpeexPreprocessState* speex = speex_preprocess_state_init(frame, rate);
    int on = 1, off = 0;
    speex_preprocess_ctl(speex, SPEEX_PREPROCESS_SET_DENOISE, denoise ? &on : &off);
    speex_preprocess_ctl(speex, SPEEX_PREPROCESS_SET_AGC, agc ? &on : &off);
    std::vector<int16_t> speexFrame(static_cast<size_t>(frame));
    std::vector<int16_t> out(static_cast<size_t>(frame) * 4);
    size_t pos = 0;
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        if (pos + static_cast<size_t>(frame) > audio.size()) pos = 0;
        const int16_t* in = audio.data() + pos;
        auto t0 = Clock::now();
        benchmark::DoNotOptimize(pipeline.process(in, static_cast<size_t>(frame), out.data()));
        auto t1 = Clock::now();
        std::copy(in, in + frame, speexFrame.begin());
        benchmark::DoNotOptimize(speex_preprocess_run(speex, speexFrame.data()));
        auto t2 = Clock::now();
        ours += std::chrono::duration<double>(t1 - t0).count();
        theirs += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        pos += static_cast<size_t>(frame);
    }
    speex_preprocess_state_destroy(speex);
    state.counters["speexdsp_us_per_frame"] = benchmark::Counter(theirs * 1e6 / static_cast<double>(state.iterations()));
    state.counters["ratio"] = benchmark::Counter(theirs > 0 ? ours / theirs : 0);
}

void BM_GainControlPipeline16k(benchmark::State& state) {
    auto pipeline = makePipeline("agc_op", R"(algorithm_name = "webrtc_agc2"; sample_rate = 16000;
        adaptive_digital.enabled = true)");
    runAgainstSpeex(state, *pipeline, 16000, false, true);
}

void BM_NoiseSuppressionPipeline48k(benchmark::State& state) {
    auto pipeline = makePipeline("denoise_op", R"(algorithm_name = "df_c"; hop_size = 480; n_windows = 2;
        window_size = 960; n_df = 8; h0_enc_count = 4; h0_erb_count = 4; h0_df_count = 4; lc0_enc_count = 4;
        lc0_erb_count = 4; lc0_df_count = 4; c0_buf_count = 4; erb_fb = [4, 4, 8, 16];
        mean_band_norm = [-60, -60, -60, -60];
        unit_norm = [0.001, 0.001, 0.001, 0.001, 0.001, 0.001, 0.001, 0.001];
        model_params { path = "df.onnx"; input_idxs = [0, 1, 2, 3, 4, 5, 6, 7, 8, 9];
                       output_idxs = [10, 11, 12, 13, 14, 15, 16, 17, 18] })");
    runAgainstSpeex(state, *pipeline, 48000, true, false);
}

}  // namespace

BENCHMARK(BM_GainControlPipeline16k)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NoiseSuppressionPipeline48k)->UseManualTime()->Unit(benchmark::kMicrosecond);
