// Helpers for the enhancement tests: temporary folders, files and child processes.
#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>

namespace enh_test {

inline std::filesystem::path tempDir(const std::string& name) {
    const char* tmp = std::getenv("TMPDIR");
    auto dir = std::filesystem::path(tmp ? tmp : "/tmp") /
               ("lumora-" + name + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

inline void writeFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs `body` in a forked child with the given environment; returns the child's exit status.
// Loggers are created once per process, so each environment needs its own process.
inline int runInChild(const std::map<std::string, std::string>& env, const std::function<int()>& body) {
    pid_t pid = ::fork();
    if (pid == 0) {
        for (const auto& [k, v] : env) ::setenv(k.c_str(), v.c_str(), 1);
        int rc = 1;
        try {
            rc = body();
        } catch (...) {
            rc = 99;
        }
        std::fflush(nullptr);
        ::_exit(rc);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Expects `statement` to throw a std::exception whose text is exactly `expected`.
#define EXPECT_THROW_TEXT(statement, expected)                        \
    do {                                                              \
        try {                                                         \
            statement;                                                \
            ADD_FAILURE() << "no exception from " #statement;         \
        } catch (const std::exception& e) {                           \
            EXPECT_EQ(std::string(e.what()), std::string(expected));  \
        }                                                             \
    } while (0)

}  // namespace enh_test
