#include "enhancement/enh/config/config.h"
#include "enhancement/tests/test_support.h"

using namespace ulo::enh;

namespace {

Config fromText(const std::string& text, const std::string& baseDir = "") {
    return Config(ConfigInput(text, false, baseDir));
}

}  // namespace

TEST(ConfigInputTest, BaseDirectoryGetsOneSlashAppended) {
    EXPECT_EQ(ConfigInput("net.conf", "models").baseDir, "models/");
    EXPECT_EQ(ConfigInput("net.conf", "models/").baseDir, "models//");
    EXPECT_EQ(ConfigInput("net.conf", "").baseDir, "");
    EXPECT_TRUE(ConfigInput("net.conf", "models").isPath);
    EXPECT_FALSE(ConfigInput("a = 1", false, "").isPath);
}

TEST(ConfigTest, ReadsFilesRelativeToTheBaseDirectory) {
    auto dir = enh_test::tempDir("cfg");
    std::filesystem::create_directories(dir / "ns");
    enh_test::writeFile(dir / "ns" / "ns.conf", "model_params { path = \"a.onnx\" }\nrate = 48000\n");
    Config config(ConfigInput("ns.conf", (dir / "ns").string()));
    EXPECT_EQ(config.getFieldInt("rate"), 48000);
    EXPECT_EQ(config.getSubConfig("model_params").getFieldPath("path"), (dir / "ns" / "a.onnx").string());

    try {
        Config missing(ConfigInput("nope.conf", dir.string()));
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("nope.conf"), std::string::npos);
    }
}

TEST(ConfigTest, ScalarConversionsAndDefaults) {
    Config c = fromText(R"(i = 16000.9; s = "16000"; n = 5; b = true; neg = -3.7; t = 2min)");
    EXPECT_EQ(c.getFieldInt("i"), 16000);
    EXPECT_EQ(c.getFieldInt("neg"), -3);
    EXPECT_DOUBLE_EQ(c.getFieldDouble("t"), 120.0);
    EXPECT_THROW_TEXT(c.getFieldInt("s"), "No such field 's' present in config");
    EXPECT_EQ(c.getFieldInt("s", 8000), 8000);
    EXPECT_THROW_TEXT(c.getFieldStr("n"), "No such field 'n' present in config");
    EXPECT_EQ(c.getFieldStr("n", "x"), "x");
    EXPECT_TRUE(c.getFieldBool("b"));
    EXPECT_THROW_TEXT(c.getFieldBool("i"), "No such field 'i' present in config");
    EXPECT_THROW_TEXT(c.getFieldDouble("absent"), "No such field 'absent' present in config");
    EXPECT_EQ(c.getFieldType("s"), Config::kString);
    EXPECT_EQ(c.getFieldType("t"), Config::kTime);
    EXPECT_THROW_TEXT(c.getFieldType("absent"), "No such field 'absent' present in config");
    EXPECT_TRUE(c.hasField("i"));
    EXPECT_FALSE(c.hasField("I"));
}

TEST(ConfigTest, ArraysAcceptScalarsAndNeverReturnPartialLists) {
    Config c = fromText(R"(one = 0.5; no = false; mixed = [1, "x"]; dup = 1; dup = 2; list = [1, 2, 3])");
    EXPECT_EQ(c.getArrayFloat("one"), std::vector<float>{0.5f});
    EXPECT_THROW_TEXT(c.getArrayFloat("no"), "No such field 'no' present in config");
    EXPECT_THROW_TEXT(c.getArrayFloat("mixed"), "Failed to parse array \"mixed\"");
    EXPECT_EQ(c.getArrayFloat("mixed", {2.0f}), std::vector<float>{2.0f});
    EXPECT_EQ(c.getFieldInt("dup"), 1);
    EXPECT_EQ(c.getArrayInt("dup"), (std::vector<int64_t>{1, 2}));
    EXPECT_EQ(c.getArrayInt("list"), (std::vector<int64_t>{1, 2, 3}));
    EXPECT_EQ(c.getArrayString("absent", {"d"}), std::vector<std::string>{"d"});
    EXPECT_THROW_TEXT(c.getArrayString("list"), "Failed to parse array \"list\"");
}

TEST(ConfigTest, SubConfigsShareTheTreeWithCopies) {
    Config c = fromText(R"(flag = false; sub { k = 1 }; arr = [{a = 1}, {a = 2}])");
    Config earlier = c;
    c.setFieldBool("flag", true);
    EXPECT_TRUE(earlier.getFieldBool("flag"));

    Config sub = c.getSubConfig("sub");
    sub.setFieldInt("k", 7);
    EXPECT_EQ(earlier.getSubConfig("sub").getFieldInt("k"), 7);

    std::vector<Config> items = c.getSubConfigArray("arr");
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[1].getFieldInt("a"), 2);
    EXPECT_THROW_TEXT(c.getSubConfigArray("absent"), "No such field 'absent' present in config");

    Config absent = c.getSubConfig("absent");
    EXPECT_TRUE(absent.getKeys().empty());
    EXPECT_EQ(absent.getFieldInt("x", 3), 3);
    EXPECT_THROW_TEXT(absent.setFieldInt("x", -5), "Cant insert key 'x' with value '-5'\n");
    EXPECT_THROW_TEXT(absent.setFieldDouble("x", 1.5), "Cant insert key 'x' with value '1.500000'\n");
}

TEST(ConfigTest, SettersAddMissingKeysAndInsertKeepsTheFirstValue) {
    Config c = fromText("a = 1");
    c.setFieldStr("fresh", "v");
    EXPECT_EQ(c.getFieldStr("fresh"), "v");
    c.insertFieldBool("is_compiled", true);
    c.insertFieldBool("is_compiled", false);
    EXPECT_TRUE(c.getFieldBool("is_compiled"));
    EXPECT_EQ(c.getKeys(), (std::vector<std::string>{"a", "fresh", "is_compiled"}));
}

TEST(ConfigTest, PathsArePrefixedWithTheBaseDirectory) {
    EXPECT_EQ(fromText("", "models").stringAsPath("a.tflite"), "models/a.tflite");
    EXPECT_EQ(fromText("", "").stringAsPath("a.tflite"), "/a.tflite");
    ConfigInput backslash("", false, "");
    backslash.baseDir = "models\\";
    EXPECT_EQ(Config(backslash).stringAsPath("a"), "models\\/a");
}

TEST(ConfigTest, ModuleConfigurationFromFileOrInline) {
    auto dir = enh_test::tempDir("module");
    std::filesystem::create_directories(dir / "ns");
    enh_test::writeFile(dir / "ns" / "ns.conf", "algorithm_name = \"from_file\"\n");
    Config op = fromText(R"(params = "ns.conf"; params_root = "ns")", dir.string());
    Config module = Config::createConfigForModule(op, "params", "params_root");
    EXPECT_EQ(module.getFieldStr("algorithm_name"), "from_file");
    EXPECT_EQ(module.getInput().baseDir, (dir / "ns").string() + "/");

    Config flat = fromText(R"(hierarchy = "flat"; params = "ns.conf"; params_root = "ns")", dir.string());
    EXPECT_EQ(Config::createConfigForModule(flat, "params", "params_root").dump(kEmit::kJsonCompact), "\"ns.conf\"");

    Config missingFile = fromText(R"(params = "none.conf"; params_root = "ns")", dir.string());
    EXPECT_EQ(Config::createConfigForModule(missingFile, "params", "params_root").dump(kEmit::kJsonCompact),
              "\"none.conf\"");

    Config inline_ = fromText(R"(params { algorithm_name = "inline" })");
    EXPECT_EQ(Config::createConfigForModule(inline_, "params", "params_root").getFieldStr("algorithm_name"), "inline");
}

TEST(ConfigTest, DumpPrintsFloatsInFixedNotationAndParseErrorsPassThrough) {
    EXPECT_EQ(fromText("x = 0.1; y = 1e-7").dump(kEmit::kJsonCompact), R"({"x":0.100000,"y":0.000000})");
    try {
        fromText("a = [1,");
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()).rfind("error while parsing", 0), 0u) << e.what();
    }
}
