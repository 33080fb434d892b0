#include "enhancement/enh/core/common/factories.h"
#include "enhancement/enh/core/common/registry.h"
#include "enhancement/tests/test_support.h"

using namespace ulo::enh;

namespace {

struct Widget {
    virtual ~Widget() = default;
    virtual std::string kind() const = 0;
};

struct Round : Widget {
    explicit Round(const Config& c) : size(c.getFieldInt("size", 1)) {}
    std::string kind() const override { return "round"; }
    int64_t size;
};

struct Square : Widget {
    explicit Square(const Config&) {}
    std::string kind() const override { return "square"; }
};

const bool kRound = ConfigRegistry<Widget>::registerClass(
    "round", [](const Config& c) -> std::shared_ptr<Widget> { return std::make_shared<Round>(c); });

Config fromText(const std::string& text) { return Config(ConfigInput(text, false, "")); }

}  // namespace

TEST(RegistryTest, CreatesByExactNameAndListsTheKnownOnes) {
    ASSERT_TRUE(kRound);
    auto w = createFromConfig<Widget>(fromText(R"(algorithm_name = "round"; size = 4)"));
    EXPECT_EQ(w->kind(), "round");
    EXPECT_EQ(static_cast<Round&>(*w).size, 4);
    EXPECT_THROW_TEXT(createFromConfig<Widget>(fromText(R"(algorithm_name = "ROUND")")),
                      "Class ROUND not present in registry. Existing classes: round ");
    EXPECT_THROW_TEXT(createFromConfig<Widget>(fromText("size = 1")),
                      "No such field 'algorithm_name' present in config");
}

TEST(RegistryTest, LaterRegistrationReplacesTheEarlierOne) {
    using R = Registry<std::string, std::shared_ptr<Widget>(const Config&)>;
    R::registerClass("shape", [](const Config& c) -> std::shared_ptr<Widget> { return std::make_shared<Round>(c); });
    R::registerClass("shape", [](const Config& c) -> std::shared_ptr<Widget> { return std::make_shared<Square>(c); });
    EXPECT_EQ(R::createClass("shape", fromText(""))->kind(), "square");
    EXPECT_EQ(R::map().count("shape"), 1u);
}

TEST(RegistryTest, FactoriesOfEmptyFamiliesListNothing) {
    const Config c = fromText(R"(algorithm_name = "anything")");
    const std::string expected = "Class anything not present in registry. Existing classes: ";
    EXPECT_THROW_TEXT(KWSFactory::createAlgorithm(c), expected);
    EXPECT_THROW_TEXT(EffectFactory::createAlgorithm(c), expected);
    EXPECT_THROW_TEXT(CodecFactory::createAlgorithm(c), expected);
    EXPECT_THROW_TEXT(ProfanityFactory::createAlgorithm(c), expected);
    EXPECT_THROW_TEXT(PunctFactory::createAlgorithm(c), expected);
    EXPECT_THROW_TEXT(ASRFactory::createAlgorithm(c), expected);
    EXPECT_THROW_TEXT(DiarizationEngineFactory::createAlgorithm(c), expected);
}

TEST(RegistryTest, ModelBytesInDebugRecordsAreCutAfter500) {
    std::ostringstream whole, cut;
    registry_detail::writeArg(whole, std::vector<uint8_t>(500, 'a'));
    std::vector<uint8_t> big(501, 'b');
    big.front() = 'F';
    big.back() = 'L';
    registry_detail::writeArg(cut, big);
    EXPECT_EQ(whole.str().size(), std::string("size = 500, [").size() + 500 + 499 * 2 + 1);
    const std::string text = cut.str();
    EXPECT_EQ(text.rfind("size = 501, [F, b", 0), 0u);
    EXPECT_NE(text.find("b, (first 250 end) ... (last 250 start), b"), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 4), ", L]");
}
