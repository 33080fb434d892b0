#include "enhancement/enh/core/utils/file_stream.h"
#include "enhancement/enh/core/utils/scoped_log.h"
#include "enhancement/enh/core/utils/shared_library.h"
#include "enhancement/tests/test_support.h"

#include <thread>

using namespace ulo::enh;
using enh_test::readFile;
using enh_test::runInChild;

TEST(LogNames, LevelsAndVerbositiesAreExactNames) {
    EXPECT_EQ(logLevelFromName("kTrace"), LogLevel::kTrace);
    EXPECT_EQ(logLevelFromName("kOff"), LogLevel::kOff);
    EXPECT_EQ(logLevelFromName("_kUndefined"), LogLevel::_kUndefined);
    EXPECT_EQ(logVerbosityFromName("kMin"), LogVerbosity::kMin);
    for (const char* bad : {"debug", "kdebug", "kDebug ", ""}) {
        EXPECT_THROW_TEXT(logLevelFromName(bad), "Cant create enum from ");
    }
}

TEST(ScopedLogEnv, RecordsFollowVerbosityAndLevel) {
    auto dir = enh_test::tempDir("log");
    struct Case {
        std::string level, verbosity, expectPrefix;
        bool written;
    };
    const Case cases[] = {
        {"kInfo", "kMin", "[ulo_enh] [scope] [I] : hello\r\n", true},
        {"kDebug", "kMedium", "[ulo_enh] [", true},
        {"kError", "kMin", "", false},        // info is below the level
        {"_kUndefined", "kMin", "", false},   // admits nothing
    };
    int i = 0;
    for (const auto& c : cases) {
        auto file = dir / ("log" + std::to_string(i++) + ".txt");
        int rc = runInChild({{"ULO_ENH_LOG_LEVEL", c.level}, {"ULO_ENH_LOG_VERBOSITY", c.verbosity},
                             {"ULO_ENH_LOG_FSTREAM", file.string()}},
                            [] {
                                FastScopedLog log("scope");
                                ENH_LOG_INFO(log, "enh/test", "hello");
                                return 0;
                            });
        ASSERT_EQ(rc, 0);
        std::string text = readFile(file);
        if (!c.written) {
            EXPECT_EQ(text, "") << c.level;
            continue;
        }
        EXPECT_EQ(text.rfind(c.expectPrefix, 0), 0u) << text;
        if (c.verbosity == "kMedium") {
            EXPECT_NE(text.find("] [scope] [I] [fn "), std::string::npos) << text;
            EXPECT_NE(text.find("]: hello\r\n"), std::string::npos) << text;
        }
    }
}

TEST(ScopedLogEnv, MaxVerbosityCarriesThreadAndSource) {
    auto file = enh_test::tempDir("logmax") / "log.txt";
    int rc = runInChild({{"ULO_ENH_LOG_LEVEL", "kDebug"}, {"ULO_ENH_LOG_VERBOSITY", "kMax"},
                         {"ULO_ENH_LOG_FSTREAM", file.string()}},
                        [] {
                            FastScopedLog log("maxscope");
                            ENH_LOG_DEBUG(log, "enh/test", "msg");
                            return 0;
                        });
    ASSERT_EQ(rc, 0);
    std::string text = readFile(file);
    EXPECT_NE(text.find("[thread 0x"), std::string::npos) << text;
    EXPECT_NE(text.find("[source enh/test:"), std::string::npos) << text;
    EXPECT_NE(text.find("[maxscope] [D] [fn "), std::string::npos) << text;
}

TEST(ScopedLogEnv, NoEnvironmentMeansOffAndNoFile) {
    int rc = runInChild({}, [] {
        ::unsetenv("ULO_ENH_LOG_LEVEL");
        FastScopedLog log("quiet");
        return log->level() == LogLevel::kOff && !log->admits(LogLevel::kCritical) ? 0 : 1;
    });
    EXPECT_EQ(rc, 0);
}

TEST(ScopedLogEnv, BadLevelFailsEveryAttemptAndLeavesNothingRegistered) {
    int rc = runInChild({{"ULO_ENH_LOG_LEVEL", "debug"}}, [] {
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                FastScopedLog log("config");
                return 1;
            } catch (const std::runtime_error& e) {
                if (std::string(e.what()) != "Cant create enum from ") return 2;
            }
        }
        ::setenv("ULO_ENH_LOG_LEVEL", "kInfo", 1);
        FastScopedLog log("config");  // the name was not left behind
        return log->level() == LogLevel::kInfo ? 0 : 3;
    });
    EXPECT_EQ(rc, 0);
}

TEST(ScopedLog, HandlesShareOneLoggerAcrossThreads) {
    ScopedLog* pa = nullptr;
    ScopedLog* pb = nullptr;
    std::thread t1([&] { pa = &*FastScopedLog("shared_scope"); });
    std::thread t2([&] { pb = &*FastScopedLog("shared_scope"); });
    t1.join();
    t2.join();
    EXPECT_EQ(pa, pb);
    EXPECT_THROW_TEXT(ScopedLog("shared_scope"),
                      "You can't create two ScopedLog instances with the same scope name.Consider using "
                      "'FastScopedLog' or 'static ScopedLog'");
}

TEST(SharedLibrary, LoadsResolvesAndReportsFailures) {
    SharedLibrary libc("libc.so.6");
    EXPECT_TRUE(libc.loaded());
    EXPECT_NE(libc.symbol("strlen"), nullptr);
    EXPECT_EQ(libc.symbol("no_such_entry_point"), nullptr);
    libc.unload();
    EXPECT_EQ(libc.symbol("strlen"), nullptr);

    try {
        SharedLibrary missing("/nonexistent/libnothing.so");
        FAIL() << "loaded a missing library";
    } catch (const std::runtime_error& e) {
        std::string text = e.what();
        EXPECT_EQ(text.rfind("Can't load library from ' /nonexistent/libnothing.so :  ", 0), 0u) << text;
        EXPECT_NE(text.find("(code"), std::string::npos) << text;
    }
}

TEST(FileStream, ReadsWhatRemainsAndFailsOnMissingFiles) {
    auto path = enh_test::tempDir("fs") / "bytes.bin";
    enh_test::writeFile(path, "abcdef");
    FileStream stream(path.string());
    EXPECT_EQ(stream.read(4), (std::vector<uint8_t>{'a', 'b', 'c', 'd'}));
    EXPECT_EQ(stream.read(10), (std::vector<uint8_t>{'e', 'f'}));
    EXPECT_TRUE(stream.read(3).empty());
    FileStream whole(path.string());
    EXPECT_EQ(whole.readAll().size(), 6u);
    EXPECT_THROW_TEXT(FileStream("/nonexistent/model.bin"), "Stream is bad for path: /nonexistent/model.bin");
}
