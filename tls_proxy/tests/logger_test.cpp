#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tls_proxy/logger/logger.h"

namespace tunnix::logger {
namespace {

struct CapturedLines {
    std::mutex mu;
    std::vector<std::string> lines;
    void install(bool timestamps) {
        SetWriterFunc([this](std::string_view line) {
            std::lock_guard lock(mu);
            lines.emplace_back(line);
        }, timestamps);
    }
};

class LoggerTest : public ::testing::Test {
protected:
    void TearDown() override { SetWriterFunc(nullptr, true); }
    CapturedLines captured;
};

TEST(LoggerFormat, LevelTextsFromEnvironmentValue) {
    struct Case { const char* text; Level level; } cases[] = {
        {"debug", Level::Debug}, {"DEBUG", Level::Debug}, {"WARN", Level::Warning},
        {"warn", Level::Warning}, {"warning", Level::Info}, {"error", Level::Error},
        {"Fatal", Level::Fatal}, {"info", Level::Info}, {"trace", Level::Info},
        {"panic", Level::Info}, {"", Level::Info}, {"verbose", Level::Info},
    };
    for (const auto& c : cases) EXPECT_EQ(parseLogLevel(c.text), c.level) << c.text;
}

TEST(LoggerFormat, ValuesAreBareOrQuoted) {
    struct Case { std::string in, out; } cases[] = {
        {"8080", "8080"},
        {"a-b.c_d/e@f^g+h", "a-b.c_d/e@f^g+h"},
        {"", ""},
        {"two words", "\"two words\""},
        {"127.0.0.1:443", "\"127.0.0.1:443\""},
        {"say \"hi\"\\", "\"say \\\"hi\\\"\\\\\""},
        {"CONNECT a:1 HTTP/1.1\r\n\r\n", "\"CONNECT a:1 HTTP/1.1\\r\\n\\r\\n\""},
        {std::string("\x01", 1), "\"\\x01\""},
        {"привет", "\"привет\""},
    };
    for (const auto& c : cases) EXPECT_EQ(QuoteValue(c.in), c.out) << c.in;
}

TEST(LoggerFormat, FieldsFollowFileSortedByKey) {
    std::string line = FormatLine(Level::Error, "failed", "/src/tls_proxy/tunnix/server.cpp", 42,
                                  {{"error", "boom"}, {"appName", "ferrin"}, {"connectionId", "7"}},
                                  false, {});
    EXPECT_EQ(line, "level=error msg=failed file=\"server.cpp:42\" appName=ferrin connectionId=7 error=boom\n");
    // An empty message is left out.
    EXPECT_EQ(FormatLine(Level::Info, "", "x.cpp", 1, {}, false, {}), "level=info file=\"x.cpp:1\"\n");
}

TEST(LoggerFormat, TimestampComesFirstInRfc3339) {
    std::string line = FormatLine(Level::Info, "m", "x.cpp", 1, {}, true, std::chrono::system_clock::now());
    EXPECT_TRUE(std::regex_search(line, std::regex(R"(^time=\"?\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(Z|[+-]\d\d:\d\d)\"? level=info )")))
        << line;
}

TEST_F(LoggerTest, RecordReachesWriterAsOneLine) {
    captured.install(false);
    int line = __LINE__ + 1;
    ContextLogger().With("port", 8080).Info("Started tcp server");
    ASSERT_EQ(captured.lines.size(), 1u);
    std::string app = std::filesystem::read_symlink("/proc/self/exe").filename().string();
    EXPECT_EQ(captured.lines[0], "level=info msg=\"Started tcp server\" file=\"logger_test.cpp:" +
                                     std::to_string(line) + "\" appName=" + app + " port=8080\n");
}

TEST_F(LoggerTest, ErrorFieldsAndTimestampSwitch) {
    captured.install(true);
    ContextLogger().With("error", Error::New("boom")).Error("failed");
    captured.install(false);
    ContextLogger().Warning("careful");
    ContextLogger().Debug("dropped at the default level");
    ASSERT_EQ(captured.lines.size(), 2u);
    EXPECT_EQ(captured.lines[0].rfind("time=", 0), 0u);
    EXPECT_NE(captured.lines[0].find(" error=boom\n"), std::string::npos);
    EXPECT_EQ(captured.lines[1].rfind("level=warning msg=careful ", 0), 0u);
}

TEST_F(LoggerTest, WriterCallsNeverOverlap) {
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    std::atomic<int> calls{0};
    SetWriterFunc([&](std::string_view) {
        if (inside.fetch_add(1) != 0) overlapped = true;
        std::this_thread::yield();
        inside.fetch_sub(1);
        ++calls;
    }, false);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([] { for (int i = 0; i < 200; ++i) ContextLogger().Info("x"); });
    for (auto& t : threads) t.join();
    EXPECT_FALSE(overlapped);
    EXPECT_EQ(calls, 1600);
}

TEST_F(LoggerTest, NoWriterSendsLinesToStandardOutputAgain) {
    captured.install(false);
    SetWriterFunc(nullptr, false);
    ::testing::internal::CaptureStdout();
    ContextLogger().Info("to stdout");
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(captured.lines.empty());
    EXPECT_EQ(out.rfind("level=info msg=\"to stdout\" ", 0), 0u) << out;
}

}  // namespace
}  // namespace tunnix::logger
