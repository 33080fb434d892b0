#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>

#include "tls_proxy/tests/support/log_capture.h"
#include "tls_proxy/tests/support/temp_dir.h"
#include "tls_proxy/tunnix/replace_map.h"

namespace tunnix {
namespace {

using tunnix::testing::TempDir;

bool StartsWith(const std::string& s, const std::string& p) { return s.rfind(p, 0) == 0; }

class ReplaceMapTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir.write("index.html", "<html>local</html>");
        dir.write("app.js", "console.log(1)");
        dir.write("empty.txt", "");
        std::filesystem::create_directories(dir.file("sub"));
        dir.write("sub/data.json", "{}");
    }
    std::string base() const { return dir.path().string(); }
    ReplaceMap parse(const std::string& yaml) {
        auto [map, err] = ParseTunnixReplaceMap(yaml);
        EXPECT_FALSE(err) << err.text();
        return map;
    }
    std::string parseError(const std::string& yaml) {
        auto [map, err] = ParseTunnixReplaceMap(yaml);
        EXPECT_TRUE(map.empty());
        return err.text();
    }
    std::vector<std::string> captureLog() { return capture->lines(); }
    void startCapture() { capture = std::make_unique<testing::LogCapture>(); }
    TempDir dir;
    std::unique_ptr<testing::LogCapture> capture;
};

TEST_F(ReplaceMapTest, ParsesEntriesInFileOrder) {
    ReplaceMap map = parse(
        "- domain_regexp: '^api\\.example\\.test$'\n"
        "  base_path: " + base() + "\n"
        "  unknown_key: ignored\n"
        "  replacements:\n"
        "    - path_regexp: '^/skip'\n"
        "      body_file: index.html\n"
        "      mode: passthrough\n"
        "    - path_regexp: '^/'\n"
        "      body_file: sub/../index.html\n"
        "      headers: ['Content-Type: text/html', 'X-Local: 1']\n"
        "- domain_regexp: example\n"
        "  replacements:\n"
        "    - path_regexp: js$\n"
        "      body_file: " + dir.file("app.js") + "\n");
    ASSERT_EQ(map.size(), 2u);
    const auto& rules = map[0]->Replacements();
    ASSERT_EQ(rules.size(), 2u);
    EXPECT_EQ(rules[0].Mode, kModePassthrough);
    EXPECT_EQ(rules[1].Mode, kModeFsResponse);
    EXPECT_EQ(rules[1].FilePath, dir.file("index.html"));
    EXPECT_EQ(rules[1].Headers, (std::vector<std::string>{"Content-Type: text/html", "X-Local: 1"}));
    EXPECT_EQ(map[1]->Replacements()[0].FilePath, dir.file("app.js"));

    // Hosts: the first entry in file order that matches anywhere in the host.
    EXPECT_EQ(GetReplacementsForDomain(map, "api.example.test"), map[0]);
    EXPECT_EQ(GetReplacementsForDomain(map, "cdn.example.test"), map[1]);
    EXPECT_EQ(GetReplacementsForDomain(map, "other.test"), nullptr);
    // Targets: the first rule that matches, query included; a passthrough rule exempts.
    EXPECT_EQ(map[0]->FindRuleForPath("/skip/this?q=1"), &rules[0]);
    EXPECT_EQ(map[0]->FindRuleForPath("/index?x=1"), &rules[1]);
    EXPECT_EQ(map[1]->FindRuleForPath("/a.js?v=2"), nullptr);
    EXPECT_NE(map[1]->FindRuleForPath("/a.js"), nullptr);
}

TEST_F(ReplaceMapTest, EmptyTextAndEmptyPatterns) {
    EXPECT_TRUE(parse("").empty());
    EXPECT_TRUE(parse("\n# nothing\n").empty());
    ReplaceMap map = parse("- domain_regexp: ''\n");
    ASSERT_EQ(map.size(), 1u);
    EXPECT_EQ(GetReplacementsForDomain(map, "any.host"), map[0]);
    EXPECT_EQ(map[0]->FindRuleForPath("/"), nullptr);
}

TEST_F(ReplaceMapTest, FailuresStopTheWholeParse) {
    std::string b = base();
    struct Case { std::string yaml, expected; bool prefix; } cases[] = {
        {"domain_regexp: x\n", "failed to unmarshal YAML: yaml: unmarshal errors:\n  line 1: cannot unmarshal !!map", true},
        {"- domain_regexp: [a, b]\n", "failed to unmarshal YAML: yaml: unmarshal errors:\n  line 1: cannot unmarshal !!seq into string", false},
        {"- replacements: {a: 1}\n", "failed to unmarshal YAML: yaml: unmarshal errors:\n  line 1: cannot unmarshal !!map into []replacement", false},
        {"- [a, b\n", "failed to unmarshal YAML: yaml: line", true},
        {"- domain_regexp: ok\n- domain_regexp: '(a'\n", "invalid domain regexp at index 1: error parsing regexp: missing ): (a: `(a`", false},
        {"- domain_regexp: ok\n  base_path: " + b + "\n  replacements:\n    - path_regexp: a\n      body_file: index.html\n    - path_regexp: '[z'\n      body_file: index.html\n",
         "invalid path regexp at index 0,1: error parsing regexp: missing ]: [z: `[z`", false},
        {"- domain_regexp: ok\n  replacements:\n    - path_regexp: a\n      body_file: index.html\n", "invalid base path in YAML entry", false},
        {"- domain_regexp: ok\n  base_path: rel/dir\n  replacements:\n    - path_regexp: a\n      body_file: index.html\n", "base path is not absolute in YAML entry", false},
        {"- domain_regexp: ok\n  base_path: " + b + "\n  replacements:\n    - path_regexp: a\n      body_file: index.html\n    - path_regexp: b\n      body_file: missing.txt\n",
         "failed to read body file at index 1 ('missing.txt'): stat " + b + "/missing.txt: ", true},
        {"- domain_regexp: ok\n  base_path: " + b + "\n  replacements:\n    - path_regexp: a\n      body_file: index.html\n      mode: FS_RESPONSE\n",
         "invalid mode 'FS_RESPONSE' for replacement at index 0, expected 'fs_response' or 'passthrough'", false},
        {"- domain_regexp: ok\n  base_path: " + b + "/sub\n  replacements:\n    - path_regexp: a\n      body_file: ../index.html\n",
         "body file at index 0 ('../index.html') leaves the base path", false},
        {"- domain_regexp: ok\n  base_path: " + b + "/sub\n  replacements:\n    - path_regexp: a\n      body_file: ../../../../../../etc/passwd\n",
         "body file at index 0 ('../../../../../../etc/passwd') leaves the base path", false},
    };
    for (const auto& c : cases) {
        std::string err = parseError(c.yaml);
        if (c.prefix)
            EXPECT_TRUE(StartsWith(err, c.expected)) << c.yaml << "\n=> " << err;
        else
            EXPECT_EQ(err, c.expected) << c.yaml;
    }
}

TEST_F(ReplaceMapTest, ContentIsReadOnceAndCached) {
    ReplaceMap map = parse(
        "- domain_regexp: x\n"
        "  base_path: " + base() + "\n"
        "  replacements:\n"
        "    - {path_regexp: '^/a', body_file: index.html, headers: ['H: 1']}\n"
        "    - {path_regexp: '^/a', body_file: app.js}\n"
        "    - {path_regexp: '^/e', body_file: empty.txt}\n");
    startCapture();
    auto& entry = *map[0];
    const auto& rules = entry.Replacements();
    auto [first, e1] = entry.FindReplacementForPath(rules[0], logger::ContextLogger());
    ASSERT_FALSE(e1);
    EXPECT_EQ(first.Body, "<html>local</html>");
    EXPECT_EQ(first.Headers, std::vector<std::string>{"H: 1"});
    // The same pattern text shares one cache slot: the file read first is served for both.
    auto [second, e2] = entry.FindReplacementForPath(rules[1], logger::ContextLogger());
    EXPECT_EQ(second.Body, "<html>local</html>");
    // A changed file is not noticed while cached.
    dir.write("index.html", "changed");
    EXPECT_EQ(entry.FindReplacementForPath(rules[0], logger::ContextLogger()).first.Body, "<html>local</html>");
    // An empty body never counts as cached.
    entry.FindReplacementForPath(rules[2], logger::ContextLogger());
    entry.FindReplacementForPath(rules[2], logger::ContextLogger());
    auto log = captureLog();
    ASSERT_EQ(log.size(), 5u);
    EXPECT_NE(log[0].find("msg=\"Path replacing regexp matched\""), std::string::npos);
    EXPECT_NE(log[0].find("domainRegexp=x fromCache=false pathRegexp=^/a\n"), std::string::npos) << log[0];
    EXPECT_NE(log[1].find("fromCache=true"), std::string::npos);
    EXPECT_NE(log[3].find("fromCache=false"), std::string::npos);
    EXPECT_NE(log[4].find("fromCache=false"), std::string::npos);
}

TEST_F(ReplaceMapTest, BodyFileRemovedAfterParseFails) {
    ReplaceMap map = parse("- domain_regexp: x\n  base_path: " + base() +
                           "\n  replacements:\n    - {path_regexp: js, body_file: app.js}\n");
    std::filesystem::remove(dir.file("app.js"));
    auto [content, err] = map[0]->FindReplacementForPath(map[0]->Replacements()[0], logger::ContextLogger());
    ASSERT_TRUE(err);
    EXPECT_TRUE(StartsWith(err.text(), "cannot read path replacement file. domaingRegexp: x, pathRegexp: js, filePath: " +
                                           dir.file("app.js") + ", err: open "))
        << err.text();
}

TEST_F(ReplaceMapTest, ReadingFromFile) {
    startCapture();
    auto [none, noneErr] = ReadTunnixReplaceMap(dir.file("absent.yaml"), logger::ContextLogger());
    EXPECT_FALSE(noneErr);
    EXPECT_TRUE(none.empty());
    auto log = captureLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_TRUE(StartsWith(log[0], "level=warning msg=\"Replacement config file doesn't exist\""));
    EXPECT_NE(log[0].find(" path=" + dir.file("absent.yaml")), std::string::npos) << log[0];

    std::string path = dir.write("map.yaml", "- domain_regexp: x\n");
    auto [map, err] = ReadTunnixReplaceMap(path, logger::ContextLogger());
    EXPECT_FALSE(err);
    EXPECT_EQ(map.size(), 1u);
    auto [dirMap, dirErr] = ReadTunnixReplaceMap(base(), logger::ContextLogger());
    ASSERT_TRUE(dirErr);
    EXPECT_TRUE(StartsWith(dirErr.text(), "failed to read YAML file: ")) << dirErr.text();
}

}  // namespace
}  // namespace tunnix
