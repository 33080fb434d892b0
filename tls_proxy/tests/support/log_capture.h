#pragma once
// Collects the proxy library's log lines for a test and finds lines in them.

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

namespace tunnix::testing {

class LogCapture {
public:
    // Becomes the library's log writer (timestamps off) until destroyed.
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> lines() const;
    size_t size() const;
    void clear();
    // Waits until a line holds the text.
    bool waitFor(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(3)) const;
    // The port of the first "Started tcp server" line after line number `since`; 0 if none comes.
    int startedPort(size_t since = 0, std::chrono::milliseconds timeout = std::chrono::seconds(3)) const;

private:
    mutable std::mutex mu_;
    std::vector<std::string> lines_;
};

}  // namespace tunnix::testing
