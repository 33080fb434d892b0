// Drives the library the way the main client does: loaded by file name, functions bound by name.
#include "enhancement/enh/c_api/c_enh.h"
#include "enhancement/tests/model_configs.h"
#include "enhancement/tests/test_support.h"

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

namespace {

struct Lumora {
#define C_ENH_FN(name) decltype(&::name) name = nullptr;
    C_ENH_FN(c_enh_config_input_create)
    C_ENH_FN(c_enh_config_input_destroy)
    C_ENH_FN(c_enh_config_create)
    C_ENH_FN(c_enh_config_destroy)
    C_ENH_FN(c_enh_config_dump)
    C_ENH_FN(c_enh_pipeline_create)
    C_ENH_FN(c_enh_pipeline_destroy)
    C_ENH_FN(c_enh_pipeline_accept_pcm)
    C_ENH_FN(c_enh_pipeline_run)
    C_ENH_FN(c_enh_pipeline_set_vec_vec_float)
    C_ENH_FN(c_enh_pipeline_get_vec_vec_float)
    C_ENH_FN(c_enh_pipeline_free_raw_audio_batch)
    C_ENH_FN(c_enh_pipeline_free_raw_audio_batch_pcm)
    C_ENH_FN(c_audio_batch_enh_create)
    C_ENH_FN(c_enh_audio_batch_destroy)
    C_ENH_FN(c_enh_audio_batch_reset)
    C_ENH_FN(c_enh_audio_batch_add_wav)
    C_ENH_FN(c_enh_audio_batch_add_raw_batch)
    C_ENH_FN(c_enh_audio_batch_fill)
    C_ENH_FN(c_enh_audio_batch_get_pcm)
    C_ENH_FN(c_enh_audio_batch_debug_dump)
#undef C_ENH_FN
    void* handle = nullptr;

    Lumora() {
        handle = dlopen(TESSARY_BIN_DIR "/liblumora.so", RTLD_NOW | RTLD_LOCAL);
        if (!handle) return;
#define C_ENH_BIND(name) name = reinterpret_cast<decltype(name)>(dlsym(handle, #name));
        C_ENH_BIND(c_enh_config_input_create)
        C_ENH_BIND(c_enh_config_input_destroy)
        C_ENH_BIND(c_enh_config_create)
        C_ENH_BIND(c_enh_config_destroy)
        C_ENH_BIND(c_enh_config_dump)
        C_ENH_BIND(c_enh_pipeline_create)
        C_ENH_BIND(c_enh_pipeline_destroy)
        C_ENH_BIND(c_enh_pipeline_accept_pcm)
        C_ENH_BIND(c_enh_pipeline_run)
        C_ENH_BIND(c_enh_pipeline_set_vec_vec_float)
        C_ENH_BIND(c_enh_pipeline_get_vec_vec_float)
        C_ENH_BIND(c_enh_pipeline_free_raw_audio_batch)
        C_ENH_BIND(c_enh_pipeline_free_raw_audio_batch_pcm)
        C_ENH_BIND(c_audio_batch_enh_create)
        C_ENH_BIND(c_enh_audio_batch_destroy)
        C_ENH_BIND(c_enh_audio_batch_reset)
        C_ENH_BIND(c_enh_audio_batch_add_wav)
        C_ENH_BIND(c_enh_audio_batch_add_raw_batch)
        C_ENH_BIND(c_enh_audio_batch_fill)
        C_ENH_BIND(c_enh_audio_batch_get_pcm)
        C_ENH_BIND(c_enh_audio_batch_debug_dump)
#undef C_ENH_BIND
    }
    ~Lumora() {
        if (handle) dlclose(handle);
    }
};

Lumora& lib() {
    static Lumora l;
    return l;
}

const char* kPassThrough = R"(
algorithm_name = "configurable_pipeline"
input_name = "pcm_input"
output_name = "user_input0"
output_op_name = "input"
ops {
  input { type = "input_op"; inputs = ["pcm_input"]; outputs = ["user_input0"];
          params { input_type = "pcm"; user_input_name = "pcm" } }
}
)";

// Builds a pipeline the way the main client does and destroys the configuration objects at once.
c_enh_pipeline_t* buildPipeline(const char* text, std::string* error, const char* baseDir = "/models") {
    Lumora& l = lib();
    c_enh_config_input_t* input = nullptr;
    c_enh_config_t* config = nullptr;
    c_enh_pipeline_t* pipeline = nullptr;
    char err[4096] = {0};
    if (l.c_enh_config_input_create(&input, text, false, baseDir, err) == 0 &&
        l.c_enh_config_create(&config, input, err) == 0)
        l.c_enh_pipeline_create(&pipeline, config, err);
    if (config) l.c_enh_config_destroy(config, nullptr);
    if (input) l.c_enh_config_input_destroy(input, nullptr);
    if (error) *error = err;
    return pipeline;
}

}  // namespace

TEST(CInterface, ExportsOnlyItsInterface) {
    Lumora& l = lib();
    ASSERT_NE(l.handle, nullptr) << dlerror();
    EXPECT_NE(l.c_enh_pipeline_accept_pcm, nullptr);
    EXPECT_NE(l.c_audio_batch_enh_create, nullptr);
    EXPECT_NE(dlsym(l.handle, "ucl_parser_new"), nullptr);
}

TEST(CInterface, PipelineOutlivesItsConfigurationAndPassesPcm) {
    Lumora& l = lib();
    ASSERT_NE(l.handle, nullptr);
    std::string error;
    c_enh_pipeline_t* p = buildPipeline(kPassThrough, &error);
    ASSERT_NE(p, nullptr) << error;
    const int16_t in[] = {1, -2, 300};
    int16_t outBuf[8] = {0};
    int16_t* out = outBuf;
    EXPECT_EQ(l.c_enh_pipeline_accept_pcm(p, in, &out, 3, nullptr), 3);
    EXPECT_EQ(std::vector<int16_t>(outBuf, outBuf + 3), (std::vector<int16_t>{1, -2, 300}));
    EXPECT_EQ(out, outBuf);
    EXPECT_EQ(l.c_enh_pipeline_accept_pcm(p, nullptr, &out, 0, nullptr), 0);

    float a[] = {1.0f, 2.0f};
    float b[] = {3.0f};
    float* lists[] = {a, b};
    uint64_t sizes[] = {2, 1};
    c_enh_raw_audio_batch_mut_t batch{lists, sizes, 2};
    ASSERT_EQ(l.c_enh_pipeline_set_vec_vec_float(p, "floats", &batch, nullptr), 0);
    c_enh_raw_audio_batch_mut_t* got = nullptr;
    ASSERT_EQ(l.c_enh_pipeline_get_vec_vec_float(p, "floats", &got, nullptr), 0);
    ASSERT_EQ(got->audio_count, 2u);
    EXPECT_EQ(got->audio_sizes[0], 2u);
    EXPECT_EQ(got->audio[0][1], 2.0f);
    EXPECT_EQ(got->audio[1][0], 3.0f);
    l.c_enh_pipeline_free_raw_audio_batch(got);

    char err[512] = {0};
    EXPECT_EQ(l.c_enh_pipeline_get_vec_vec_float(p, "user_input0", &got, err), -1);  // PCM, not float lists
    EXPECT_EQ(got, nullptr);
    EXPECT_EQ(l.c_enh_pipeline_run(p, nullptr), 0);
    EXPECT_EQ(l.c_enh_pipeline_destroy(p, nullptr), 0);
}

TEST(CInterface, FailuresAreReturnCodesWithMessages) {
    Lumora& l = lib();
    ASSERT_NE(l.handle, nullptr);
    char err[4096] = {0};
    EXPECT_EQ(l.c_enh_config_create(nullptr, nullptr, err), -1);
    EXPECT_STREQ(err, "nullptr provided for var: 'input'");
    EXPECT_EQ(l.c_enh_config_create(nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(l.c_enh_pipeline_accept_pcm(nullptr, nullptr, nullptr, 0, err), -1);
    EXPECT_STREQ(err, "nullptr provided for var: 'inst'");

    std::string error;
    EXPECT_EQ(buildPipeline("algorithm_name = \"nope\"; input_name = \"a\"", &error), nullptr);
    EXPECT_EQ(error, "Class nope not present in registry. Existing classes: configurable_pipeline ");
    EXPECT_EQ(buildPipeline("this is { not valid", &error), nullptr);
    EXPECT_NE(error.find("error while parsing"), std::string::npos);
    EXPECT_EQ(buildPipeline("input_name = \"a\"", &error), nullptr);
    EXPECT_EQ(error, "No such field 'algorithm_name' present in config");

    c_enh_config_input_t* input = nullptr;
    ASSERT_EQ(l.c_enh_config_input_create(&input, "a = 1", false, "", nullptr), 0);
    c_enh_config_t* config = nullptr;
    ASSERT_EQ(l.c_enh_config_create(&config, input, nullptr), 0);
    c_enh_pipeline_t* untouched = reinterpret_cast<c_enh_pipeline_t*>(0x1);
    EXPECT_EQ(l.c_enh_pipeline_create(&untouched, config, err), -1);
    EXPECT_EQ(untouched, reinterpret_cast<c_enh_pipeline_t*>(0x1));
    char dump[256];
    ASSERT_EQ(l.c_enh_config_dump(config, dump, nullptr), 0);
    EXPECT_STREQ(dump, "{\n    \"a\": 1\n}\n");
    l.c_enh_config_destroy(config, nullptr);
    l.c_enh_config_input_destroy(input, nullptr);
}

TEST(CInterface, AudioBatches) {
    Lumora& l = lib();
    ASSERT_NE(l.handle, nullptr);
    c_enh_audio_batch_t* batch = nullptr;
    ASSERT_EQ(l.c_audio_batch_enh_create(&batch, nullptr), 0);

    c_enh_raw_audio_batch_pcm_mut_t* pcm = nullptr;
    ASSERT_EQ(l.c_enh_audio_batch_get_pcm(batch, &pcm, nullptr), 0);
    EXPECT_EQ(pcm->audio_count, 0u);
    l.c_enh_pipeline_free_raw_audio_batch_pcm(&pcm);
    EXPECT_EQ(pcm, nullptr);
    l.c_enh_pipeline_free_raw_audio_batch_pcm(&pcm);

    float s0[] = {0.5f, -0.5f};
    float s1[] = {1.0f};
    float s2[] = {0.25f};
    float* signals[] = {s0, s1, s2};
    uint64_t sizes[] = {2, 1, 1};
    c_enh_raw_audio_batch_t raw{signals, sizes, 3, 8000};
    ASSERT_EQ(l.c_enh_audio_batch_add_raw_batch(batch, &raw, nullptr), 0);
    ASSERT_EQ(l.c_enh_audio_batch_add_raw_batch(batch, &raw, nullptr), 0);
    c_enh_raw_audio_batch_t two{signals + 1, sizes + 1, 2, 16000};
    ASSERT_EQ(l.c_enh_audio_batch_fill(batch, &two, nullptr), 0);
    ASSERT_EQ(l.c_enh_audio_batch_get_pcm(batch, &pcm, nullptr), 0);
    ASSERT_EQ(pcm->audio_count, 6u);
    EXPECT_EQ(pcm->audio[0][0], 32767);
    EXPECT_EQ(pcm->sample_rates[0], 16000);
    EXPECT_EQ(pcm->audio[2][0], 8191);
    EXPECT_EQ(pcm->sample_rates[2], 8000);
    EXPECT_EQ(pcm->audio_sizes[3], 2u);
    l.c_enh_pipeline_free_raw_audio_batch_pcm(&pcm);

    auto dir = enh_test::tempDir("batch");
    ASSERT_EQ(l.c_enh_audio_batch_debug_dump(batch, dir.string().c_str(), nullptr), 0);
    EXPECT_TRUE(std::filesystem::exists(dir / "5.wav"));
    ASSERT_EQ(l.c_enh_audio_batch_reset(batch, nullptr), 0);
    ASSERT_EQ(l.c_enh_audio_batch_add_wav(batch, (dir / "3.wav").string().c_str(), nullptr), 0);
    char err[512];
    EXPECT_EQ(l.c_enh_audio_batch_add_wav(batch, (dir / "none.wav").string().c_str(), err), -1);
    EXPECT_EQ(std::string(err), "Cant read AudioBuffer: " + (dir / "none.wav").string());
    EXPECT_EQ(l.c_enh_audio_batch_add_raw_batch(batch, nullptr, err), -1);
    EXPECT_STREQ(err, "nullptr provided for var: 'raw_audio'");
    ASSERT_EQ(l.c_enh_audio_batch_get_pcm(batch, &pcm, nullptr), 0);
    EXPECT_EQ(pcm->audio_count, 1u);
    EXPECT_EQ(pcm->audio_sizes[0], 2u);
    l.c_enh_pipeline_free_raw_audio_batch_pcm(&pcm);
    EXPECT_EQ(l.c_enh_audio_batch_destroy(batch, nullptr), 0);
}

TEST(CInterface, NoiseSuppressionPipelineRunsFrameByFrame) {
    Lumora& l = lib();
    ASSERT_NE(l.handle, nullptr);
    const std::string text = R"(
        algorithm_name = "configurable_pipeline"; input_name = "pcm_input"; output_name = "ns_out";
        output_op_name = "ns"
        ops {
          input { type = "input_op"; inputs = ["pcm_input"]; outputs = ["user0"];
                  params { input_type = "pcm"; user_input_name = "pcm" } }
          ns { type = "denoise_op"; inputs = ["user0"]; outputs = ["ns_out"]; dependencies = ["input"];
               params { )" + enh_test::dfText() + R"( } }
        })";
    std::string error;
    c_enh_pipeline_t* p = buildPipeline(text.c_str(), &error, enh_test::kModels.c_str());
    ASSERT_NE(p, nullptr) << error;
    std::vector<int16_t> frame(480), out(480);
    int16_t* outPtr = out.data();
    for (int i = 0; i < 20; ++i) {
        for (size_t k = 0; k < frame.size(); ++k) frame[k] = static_cast<int16_t>(3000 * std::sin(0.05 * (i * 480 + k)));
        ASSERT_EQ(l.c_enh_pipeline_accept_pcm(p, frame.data(), &outPtr, frame.size(), nullptr), 480);
    }
    // The stand-in model passes the spectrum through: after the start-up delay the tone comes back.
    int peak = 0;
    for (int16_t s : out) peak = std::max(peak, std::abs(static_cast<int>(s)));
    EXPECT_GT(peak, 2900);
    EXPECT_LE(peak, 3000);
    l.c_enh_pipeline_destroy(p, nullptr);
}

TEST(CInterface, BadAlgorithmSettingsFailAtCreation) {
    Lumora& l = lib();
    ASSERT_NE(l.handle, nullptr);
    auto pipelineWith = [](const std::string& opType, const std::string& params) {
        return R"(algorithm_name = "configurable_pipeline"; input_name = "pcm_input"; output_name = "o";
            output_op_name = "x"
            ops { x { type = ")" + opType + R"("; inputs = ["pcm_input"]; outputs = ["o"]; params { )" + params + " } } }";
    };
    struct Case {
        std::string text, expected;
    };
    const Case cases[] = {
        {pipelineWith("agc_op", "algorithm_name = \"webrtc_agc2\"; sample_rate = 44100"),
         "Unsupported sample rate for webrtc_agc2: 44100"},
        {pipelineWith("denoise_op", "algorithm_name = \"nope\""),
         "Class nope not present in registry. Existing classes: "},
        {pipelineWith("denoise_op", enh_test::dfText("missing.onnx")),
         "Stream is bad for path: " + enh_test::kModels + "/missing.onnx"},
        {pipelineWith("denoise_op", enh_test::dfText("corrupt.onnx")), "Malformed ONNX model"},
        {pipelineWith("aec_op", enh_test::aecText()), "Accessing input pipe out of range for op: x at: 1"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(buildPipeline(c.text.c_str(), &error, enh_test::kModels.c_str()), nullptr) << c.text;
        EXPECT_EQ(error.rfind(c.expected, 0), 0u) << error;
    }
}

TEST(CInterface, ErrorMessagesAreCutToTheDeclaredMaximum) {
    Lumora& l = lib();
    ASSERT_NE(l.handle, nullptr);
    struct Case {
        std::string name;  // an unknown class name, repeated in the registry's message
        size_t expectedLength;
    };
    const Case cases[] = {
        {std::string(5000, 'x'), C_ENH_ERROR_MAX - 1},
        // Two-byte characters from byte 6 on: a whole character does not fit at the end, so the
        // message stops one byte earlier instead of ending in half a character.
        {[] {
             std::string s;
             for (int i = 0; i < 2000; ++i) s += "\xC3\xA9";
             return s;
         }(),
         C_ENH_ERROR_MAX - 2},
        {"short", std::string("Class short not present in registry. Existing classes: configurable_pipeline ").size()},
    };
    for (const auto& c : cases) {
        const std::string text = "algorithm_name = \"" + c.name + "\"";
        c_enh_config_input_t* input = nullptr;
        ASSERT_EQ(l.c_enh_config_input_create(&input, text.c_str(), false, "", nullptr), 0);
        c_enh_config_t* config = nullptr;
        ASSERT_EQ(l.c_enh_config_create(&config, input, nullptr), 0);
        std::vector<char> buffer(C_ENH_ERROR_MAX + 256, '\x7f');
        c_enh_pipeline_t* pipeline = nullptr;
        EXPECT_EQ(l.c_enh_pipeline_create(&pipeline, config, buffer.data()), -1);
        for (size_t i = C_ENH_ERROR_MAX; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], '\x7f') << "written at " << i;
        const std::string message(buffer.data());
        EXPECT_EQ(message.size(), c.expectedLength);
        EXPECT_EQ(message.rfind("Class " + c.name.substr(0, 16), 0), 0u);
        l.c_enh_config_destroy(config, nullptr);
        l.c_enh_config_input_destroy(input, nullptr);
    }
}

namespace {

// A pipeline of one operator right after the input.
std::string oneOpPipeline(const std::string& opType, const std::string& params) {
    return R"(algorithm_name = "configurable_pipeline"; input_name = "pcm_input"; output_name = "out";
        output_op_name = "op"
        ops {
          input { type = "input_op"; inputs = ["pcm_input"]; outputs = ["user0"];
                  params { input_type = "pcm"; user_input_name = "pcm" } }
          op { type = ")" + opType + R"("; inputs = ["user0"]; outputs = ["out"]; dependencies = ["input"];
               params { )" + params + R"( } }
        })";
}

std::vector<int16_t> testSignal(size_t length) {
    std::vector<int16_t> x(length);
    for (size_t i = 0; i < length; ++i)
        x[i] = static_cast<int16_t>(2000 * std::sin(0.031 * i) + 600 * std::sin(0.37 * i) + (i * 7919 % 97) - 48);
    return x;
}

// Pushes the signal through a new pipeline in frames of the given sizes (repeated in turn, as
// long as a whole frame is left) into output buffers of exactly the frame's size; checks that
// nothing is written past the frame. `pushed` receives the number of samples pushed.
std::vector<int16_t> pushInFrames(const std::string& text, const std::vector<int16_t>& signal,
                                  const std::vector<size_t>& frameSizes, size_t* pushed = nullptr) {
    Lumora& l = lib();
    std::string error;
    c_enh_pipeline_t* p = buildPipeline(text.c_str(), &error, enh_test::kModels.c_str());
    EXPECT_NE(p, nullptr) << error;
    if (!p) return {};
    std::vector<int16_t> stream;
    size_t at = 0;
    for (size_t call = 0;; ++call) {
        const size_t n = frameSizes[call % frameSizes.size()];
        if (n > signal.size() - at) break;
        std::vector<int16_t> out(n + 64, 0x5a5a);
        int16_t* outPtr = out.data();
        char err[C_ENH_ERROR_MAX] = {0};
        const int written = l.c_enh_pipeline_accept_pcm(p, signal.data() + at, &outPtr, n, err);
        EXPECT_GE(written, 0) << err;
        EXPECT_LE(written, static_cast<int>(n));
        for (size_t k = n; k < out.size(); ++k)
            if (out[k] != 0x5a5a) {
                ADD_FAILURE() << "call " << call << " of " << n << " samples wrote past its buffer";
                break;
            }
        if (written < 0 || written > static_cast<int>(n)) break;
        stream.insert(stream.end(), out.begin(), out.begin() + written);
        at += n;
    }
    l.c_enh_pipeline_destroy(p, nullptr);
    if (pushed) *pushed = at;
    return stream;
}

}  // namespace

// The caller's frames may have any size: every call writes at most its own frame's worth of
// samples, and the whole stream comes back, delayed by a latency fixed by the first frame's size.
TEST(CInterface, StreamsOfAnyFrameSizePassWithAFixedLatency) {
    ASSERT_NE(lib().handle, nullptr);
    struct Pipeline {
        std::string name, text;
        size_t block;  // the pipeline's internal block
    };
    const Pipeline pipelines[] = {
        {"gain control at 48 kHz",
         oneOpPipeline("agc_op", "algorithm_name = \"webrtc_agc2\"; sample_rate = 48000; fixed_digital.gain_db = 6"),
         480},
        {"gain control at 16 kHz",
         oneOpPipeline("agc_op", "algorithm_name = \"webrtc_agc2\"; sample_rate = 16000; fixed_digital.gain_db = 6"),
         160},
        {"deep-filter noise suppression", oneOpPipeline("denoise_op", enh_test::dfText()), 480},
        {"dereverberation (no output for its first block)", oneOpPipeline("denoise_op", enh_test::trunetText()), 256},
    };
    const std::vector<int16_t> signal = testSignal(46080);  // whole blocks of every pipeline
    for (const auto& pipeline : pipelines) {
        // Whole blocks go straight through: the reference output.
        const std::vector<int16_t> reference = pushInFrames(pipeline.text, signal, {pipeline.block});
        ASSERT_EQ(reference.size(), signal.size()) << pipeline.name;
        for (size_t frame : {size_t{1}, size_t{100}, size_t{160}, size_t{479}, size_t{481}, size_t{960}, size_t{1000}}) {
            SCOPED_TRACE(pipeline.name + ", frames of " + std::to_string(frame));
            size_t pushed = 0;
            const std::vector<int16_t> out = pushInFrames(pipeline.text, signal, {frame}, &pushed);
            // Each frame gets as many samples back as it brought.
            EXPECT_EQ(out.size(), pushed);
            const size_t latency = pipeline.block - std::gcd(frame, pipeline.block);
            ASSERT_GE(out.size(), latency);
            EXPECT_EQ(std::vector<int16_t>(out.begin(), out.begin() + latency), std::vector<int16_t>(latency, 0));
            EXPECT_TRUE(std::equal(out.begin() + latency, out.end(), reference.begin()));
        }
        // Frames that change size never get more than they brought, and the stream stays whole.
        const std::vector<int16_t> mixed = pushInFrames(pipeline.text, signal, {100, 480, 1, 479, 960, 7});
        const size_t latency = pipeline.block - std::gcd(size_t{100}, pipeline.block);
        ASSERT_GE(mixed.size(), latency) << pipeline.name;
        EXPECT_GT(mixed.size() + pipeline.block * 3, signal.size()) << pipeline.name;
        EXPECT_TRUE(std::equal(mixed.begin() + latency, mixed.end(), reference.begin())) << pipeline.name;
    }
}

TEST(CInterface, AFrameTooLargeToCountIsRefused) {
    Lumora& l = lib();
    ASSERT_NE(l.handle, nullptr);
    std::string error;
    c_enh_pipeline_t* p = buildPipeline(kPassThrough, &error);
    ASSERT_NE(p, nullptr) << error;
    int16_t sample = 1;
    int16_t* out = &sample;
    char err[C_ENH_ERROR_MAX] = {0};
    // The result is an int: a frame of 2^31 samples could not report its count.
    EXPECT_EQ(l.c_enh_pipeline_accept_pcm(p, &sample, &out, uint64_t{1} << 31, err), -1);
    EXPECT_STREQ(err, "A frame of 2147483648 samples is more than one call can take (at most 2147483647)");
    EXPECT_EQ(l.c_enh_pipeline_accept_pcm(p, &sample, &out, 1, err), 1);
    l.c_enh_pipeline_destroy(p, nullptr);
}
