#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tls_proxy/logger/logger.h"

namespace tunnix::logger {
namespace {

// Runs with LOG_LEVEL=error in the environment.
TEST(LogLevelFromEnvironment, OnlyErrorRecordsReachTheWriter) {
    EXPECT_EQ(CurrentLevel(), Level::Error);
    std::vector<std::string> lines;
    SetWriterFunc([&](std::string_view line) { lines.emplace_back(line); }, false);
    ContextLogger().Info("info");
    ContextLogger().Warning("warning");
    ContextLogger().Error("error");
    SetWriterFunc(nullptr, true);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("level=error msg=error ", 0), 0u);
}

}  // namespace
}  // namespace tunnix::logger
