#include "enhancement/enh/core/ops/op.h"
#include "enhancement/enh/modules/asr/asr.h"
#include "enhancement/tests/test_support.h"

using namespace ulo::enh;

namespace {

// Needs input 0 (PCM) and output 0 (PCM); output 1 (a float) is optional.
struct GainOp : ConfigurableOp {
    GainOp(const std::string& name, const Config& c) : ConfigurableOp(name, c) {
        input(0).type = kPCM;
        output(0).type = kPCM;
        optionalOutput(1).type = kFloat32;
    }
    void run(Context& ctx) override {
        auto samples = input(0).get<std::vector<int16_t>>(ctx);
        for (auto& s : samples) s = static_cast<int16_t>(s * 2);
        output(0).set(ctx, std::move(samples));
        Pipe& level = optionalOutput(1);
        if (level.type == kFloat32) level.set(ctx, 1.0f);
    }
};

Config entry(const std::string& text) { return Config(ConfigInput(text, false, "")); }

}  // namespace

TEST(OpsTest, PipesCheckTheirTagsAndOptionalPipesCostNothing) {
    GainOp op("gain", entry(R"(inputs = ["in"]; outputs = ["out"])"));
    Context ctx;
    ctx.set("in", std::vector<int16_t>{1, 2});
    op.run(ctx);
    EXPECT_EQ(ctx.get<std::vector<int16_t>>("out"), (std::vector<int16_t>{2, 4}));
    EXPECT_FALSE(ctx.contains("noop"));

    GainOp withLevel("gain", entry(R"(inputs = ["in"]; outputs = ["out", "level", "extra"])"));
    withLevel.run(ctx);
    EXPECT_EQ(ctx.get<float>("level"), 1.0f);
    EXPECT_FALSE(ctx.contains("extra"));
    EXPECT_EQ(withLevel.outputs()[2].type, kUnknown);

    Pipe flags{"in", kBoolVector};
    EXPECT_THROW_TEXT(flags.get<std::vector<int16_t>>(ctx),
                      "Type mismatch for get in Pipe, for: in, type requested: kPCM, but real is: kBoolVector");
}

TEST(OpsTest, ConstructionNeedsTheDeclaredPipes) {
    EXPECT_THROW_TEXT(GainOp("g", entry(R"(inputs = []; outputs = ["out"])")),
                      "Accessing input pipe out of range for op: g at: 0");
    EXPECT_THROW_TEXT(GainOp("g", entry(R"(outputs = ["out"])")), "No such field 'inputs' present in config");
    EXPECT_THROW(GainOp("g", entry(R"(inputs = ["in"]; outputs = [])")), std::runtime_error);
}

TEST(OpsTest, ContextKeepsOneValuePerNameAndRefusesOtherTypes) {
    Context ctx;
    ctx.set("v", std::vector<float>{1.0f});
    auto& ref = ctx.get<std::vector<float>>("v");
    ctx.set("v", std::vector<float>{2.0f, 3.0f});
    EXPECT_EQ(ref, (std::vector<float>{2.0f, 3.0f}));
    EXPECT_THROW(ctx.get<std::vector<int16_t>>("v"), std::runtime_error);
    EXPECT_THROW(ctx.set("v", 5.0), std::runtime_error);
    EXPECT_THROW(ctx.get<double>("never_written"), std::runtime_error);
    EXPECT_EQ(ctx.find<double>("v"), nullptr);
}

TEST(OpsTest, TagNamesRoundTrip) {
    EXPECT_EQ(pipeTypeName(kPCM), "kPCM");
    EXPECT_EQ(pipeTypeName(kUnknown), "kUnknown");
    EXPECT_EQ(pipeTypeName(_kUndefined), "_kUndefined");
    EXPECT_EQ(pipeTypeFromName("kContextPtr"), kContextPtr);
}

TEST(MergePrediction, JoinsTextsAndSpans) {
    std::vector<std::unique_ptr<ASRPrediction>> none;
    auto empty = ASR::mergePrediction(none);
    EXPECT_EQ(empty->text, "");
    EXPECT_EQ(empty->length, 1);

    std::vector<std::unique_ptr<ASRPrediction>> one;
    one.push_back(std::make_unique<ASRPrediction>(ASRPrediction{"hi", 7, 3, 0.4f}));
    auto copy = ASR::mergePrediction(one);
    EXPECT_NE(copy.get(), one[0].get());
    EXPECT_EQ(copy->start, 7);
    EXPECT_FLOAT_EQ(copy->confidence, 0.4f);

    std::vector<std::unique_ptr<ASRPrediction>> two;
    two.push_back(std::make_unique<ASRPrediction>(ASRPrediction{"hello", 100, 50, 0.9f}));
    two.push_back(std::make_unique<ASRPrediction>(ASRPrediction{"world", 200, 30, 0.8f}));
    auto merged = ASR::mergePrediction(two);
    EXPECT_EQ(merged->text, "helloworld");
    EXPECT_EQ(merged->start, 100);
    EXPECT_EQ(merged->length, 230);
    EXPECT_EQ(merged->confidence, 0.0f);
}
