#include "enhancement/enh/core/common/factories.h"
#include "enhancement/enh/core/common/registry.h"
#include "enhancement/enh/core/pipeline/pipeline.h"
#include "enhancement/tests/test_support.h"

using namespace ulo::enh;

namespace {

// Appends its name to the "trace" list and counts its runs; passes PCM through when wired.
struct TraceOp : ConfigurableOp {
    TraceOp(const std::string& name, const Config& c) : ConfigurableOp(name, c) {
        optionalInput(0).type = kPCM;
        output(0).type = kPCM;
    }
    void init(Context& ctx) override {
        if (!ctx.contains("trace")) ctx.set("trace", std::vector<std::string>{});
        ++inits;
    }
    void run(Context& ctx) override {
        ctx.get<std::vector<std::string>>("trace").push_back(name);
        ++runs;
        std::vector<int16_t> out;
        if (!inputPipes.empty()) out = input(0).get<std::vector<int16_t>>(ctx);
        out.push_back(static_cast<int16_t>(runs));
        output(0).set(ctx, std::move(out));
    }
    int runs = 0;
    inline static int inits = 0;
};

const bool kTrace = Registry<std::string, OpRegistryCreator>::registerClass(
    "trace_op", [](const std::string& n, const Config& c) -> ConfigurableOp* { return new TraceOp(n, c); });

std::shared_ptr<Pipeline> make(const std::string& ops, const std::string& outputOp = "x",
                               const std::string& outputName = "") {
    const std::string text = R"(algorithm_name = "configurable_pipeline"; input_name = "pcm_input";
        output_name = ")" + (outputName.empty() ? outputOp + "_out" : outputName) + R"("; output_op_name = ")" +
                             outputOp + "\"; ops {" + ops + "}";
    return PipelineFactory::createAlgorithm(Config(ConfigInput(text, false, "")));
}

std::vector<std::string> order(const std::shared_ptr<Pipeline>& p) {
    return static_cast<ConfigurablePipeline&>(*p).runOrder();
}

}  // namespace

TEST(PipelineTest, RunOrderPutsDependenciesFirst) {
    ASSERT_TRUE(kTrace);
    auto independent = make(R"(
        a { type = "trace_op"; inputs = []; outputs = ["a_out"] }
        b { type = "trace_op"; inputs = []; outputs = ["b_out"] }
        x { type = "trace_op"; inputs = ["a_out"]; outputs = ["x_out"]; dependencies = ["a", "b"] })");
    EXPECT_EQ(order(independent), (std::vector<std::string>{"b", "a", "x"}));

    auto chained = make(R"(
        a { type = "trace_op"; inputs = []; outputs = ["a_out"]; dependencies = ["b"] }
        b { type = "trace_op"; inputs = []; outputs = ["b_out"] }
        x { type = "trace_op"; inputs = ["a_out"]; outputs = ["x_out"]; dependencies = ["a", "b"] })");
    EXPECT_EQ(order(chained), (std::vector<std::string>{"b", "a", "x"}));
    chained->run();
    EXPECT_EQ(chained->context().get<std::vector<std::string>>("trace"), (std::vector<std::string>{"b", "a", "x"}));
}

TEST(PipelineTest, InputOperatorFeedsTheCallersPcmAndUnreachedOperatorsNeverRun) {
    TraceOp::inits = 0;
    auto p = make(R"(
        in { type = "input_op"; inputs = ["pcm_input"]; outputs = ["user0"];
             params { input_type = "pcm"; user_input_name = "pcm" } }
        x { type = "trace_op"; inputs = ["user0"]; outputs = ["x_out"]; dependencies = ["in"] }
        stray { type = "trace_op"; inputs = []; outputs = ["s_out"] })");
    EXPECT_EQ(TraceOp::inits, 2);
    const int16_t block[] = {7, 8};
    EXPECT_EQ(p->process(block, 2), (std::vector<int16_t>{7, 8, 1}));
    int16_t out[4];
    EXPECT_EQ(p->process(nullptr, 0, out), 1u);  // an empty block still runs every operator once
    EXPECT_EQ(out[0], 2);
    EXPECT_EQ(p->context().get<std::vector<std::string>>("trace"), (std::vector<std::string>{"x", "x"}));

    // A rebuild starts the operators afresh but keeps the Context's values.
    EXPECT_EQ(p->reset(), 0);
    EXPECT_EQ(p->context().get<std::vector<int16_t>>("x_out"), std::vector<int16_t>{2});
    EXPECT_EQ(p->process(block, 2), (std::vector<int16_t>{7, 8, 1}));
    EXPECT_TRUE(p->flush().empty());
    EXPECT_EQ(p->operators().size(), 3u);
}

TEST(PipelineTest, BuildErrors) {
    EXPECT_THROW_TEXT(make(""), "Cant find operator for 'output_op_name'");
    EXPECT_THROW_TEXT(make(R"(x { type = "trace_op"; inputs = ["nobody"]; outputs = ["x_out"]; dependencies = ["x"] })"),
                      "ConfigurableOp 'x' require an input 'nobody' but no such output found");
    EXPECT_THROW_TEXT(make(R"(x { type = "trace_op"; inputs = []; outputs = ["x_out"]; dependencies = ["ghost"] })"),
                      "Cant find dependency operator for 'x' with value 'ghost'");
    try {
        make(R"(x { type = "no_such_op"; inputs = []; outputs = [] })");
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Class no_such_op not present in registry. Existing classes: ", 0), 0u);
    }
    EXPECT_THROW(make(R"(
        a { type = "trace_op"; inputs = []; outputs = ["a_out"]; dependencies = ["x"] }
        x { type = "trace_op"; inputs = []; outputs = ["x_out"]; dependencies = ["a"] })"),
                 std::runtime_error);
    EXPECT_THROW_TEXT(make(R"(in { type = "input_op"; inputs = ["pcm_input"]; outputs = ["u"];
                                   params { input_type = "PCM"; user_input_name = "pcm" } })", "in"),
                      "Unknown input type");
}

TEST(PipelineTest, InputOperatorRefusesAMissingOrFloatEntry) {
    auto p = make(R"(in { type = "input_op"; inputs = ["pcm_input"]; outputs = ["in_out"];
                         params { input_type = "pcm"; user_input_name = "other" } })", "in");
    EXPECT_THROW_TEXT(p->run(), "Failed to get a pcm in InputOp");
}

// An output name that nothing running writes would fail every block: it is refused at creation.
TEST(PipelineTest, OutputNameMustBeWrittenByAnOperatorThatRuns) {
    const std::string ops = R"(
        a { type = "trace_op"; inputs = []; outputs = ["a_out"] }
        x { type = "trace_op"; inputs = ["a_out"]; outputs = ["x_out", "x_extra"]; dependencies = ["a"] }
        stray { type = "trace_op"; inputs = []; outputs = ["s_out"] })";
    EXPECT_THROW_TEXT(make(ops, "x", "nobody"), "output_name 'nobody' is written by no operator");
    EXPECT_THROW_TEXT(make(ops, "x", "s_out"),
                      "output_name 's_out' is written by operator 'stray', which never runs: "
                      "output_op_name 'x' does not reach it through dependencies");
    for (const std::string name : {"x_out", "a_out", "x_extra"}) EXPECT_NO_THROW(make(ops, "x", name)) << name;
}
