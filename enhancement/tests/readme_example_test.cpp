// The README's first program and its two configurations, taken from the README as written,
// compiled as C against the installed header and run against the built library.
#include "enhancement/tests/model_configs.h"
#include "enhancement/tests/test_support.h"

#include <cstdio>
#include <regex>

namespace {

// The fenced blocks of the given language, in order.
std::vector<std::string> fencedBlocks(const std::string& text, const std::string& language) {
    std::vector<std::string> blocks;
    const std::string open = "```" + language + "\n";
    for (size_t at = text.find(open); at != std::string::npos; at = text.find(open, at)) {
        const size_t start = at + open.size();
        const size_t end = text.find("```\n", start);
        if (end == std::string::npos) break;
        blocks.push_back(text.substr(start, end - start));
        at = end;
    }
    return blocks;
}

// Runs a shell command; returns its exit status and puts its standard output in `output`.
int runCommand(const std::string& command, std::string& output) {
    output.clear();
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return -1;
    char chunk[512];
    while (size_t n = std::fread(chunk, 1, sizeof chunk, pipe)) output.append(chunk, n);
    const int status = ::pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST(Readme, FirstProgramRunsBothExampleConfigurations) {
    const std::string readme = enh_test::readFile(std::string(LUMORA_SOURCE_ROOT) + "/enhancement/README.md");
    const auto programs = fencedBlocks(readme, "c");
    const auto configurations = fencedBlocks(readme, "ucl");
    ASSERT_EQ(programs.size(), 1u);
    ASSERT_EQ(configurations.size(), 2u);

    const auto dir = enh_test::tempDir("readme");
    enh_test::writeFile(dir / "lumora_example.c", programs[0]);
    std::string output;
    const std::string compile = "cc -std=c11 -Wall -Wextra -Werror -I" + std::string(LUMORA_SOURCE_ROOT) + " " +
                                (dir / "lumora_example.c").string() + " -L" TESSARY_BIN_DIR " -llumora -Wl,-rpath," +
                                TESSARY_BIN_DIR " -lm -o " + (dir / "lumora_example").string();
    ASSERT_EQ(runCommand(compile, output), 0) << output;

    struct Case {
        std::string file, modelDir;
        int minPeak, maxPeak;
    };
    const Case cases[] = {
        {"gain-control.conf", ".", 11000, 12500},  // 3000 raised by 12 dB
        {"noise-suppression.conf", enh_test::kModels, 2900, 3000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // Each configuration names its file in its first line.
        const auto it = std::find_if(configurations.begin(), configurations.end(),
                                     [&](const std::string& text) { return text.rfind("# " + c.file + ":", 0) == 0; });
        ASSERT_NE(it, configurations.end());
        enh_test::writeFile(dir / c.file, *it);
        ASSERT_EQ(runCommand("cd " + dir.string() + " && ./lumora_example " + c.file + " " + c.modelDir, output), 0)
            << output;
        std::smatch m;
        ASSERT_TRUE(std::regex_search(output, m, std::regex("pushed 48000 samples, got 48000 back, peak (\\d+)")))
            << output;
        const int peak = std::stoi(m[1]);
        EXPECT_GE(peak, c.minPeak);
        EXPECT_LE(peak, c.maxPeak);
    }
}
