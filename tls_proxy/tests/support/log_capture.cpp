#include "tls_proxy/tests/support/log_capture.h"

#include <regex>
#include <thread>

#include "tls_proxy/logger/logger.h"

namespace tunnix::testing {

LogCapture::LogCapture() {
    logger::SetWriterFunc([this](std::string_view line) {
        std::lock_guard lock(mu_);
        lines_.emplace_back(line);
    }, false);
}

LogCapture::~LogCapture() { logger::SetWriterFunc(nullptr, true); }

std::vector<std::string> LogCapture::lines() const {
    std::lock_guard lock(mu_);
    return lines_;
}

size_t LogCapture::size() const {
    std::lock_guard lock(mu_);
    return lines_.size();
}

void LogCapture::clear() {
    std::lock_guard lock(mu_);
    lines_.clear();
}

bool LogCapture::waitFor(const std::string& text, std::chrono::milliseconds timeout) const {
    auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        {
            std::lock_guard lock(mu_);
            for (const auto& l : lines_)
                if (l.find(text) != std::string::npos) return true;
        }
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

int LogCapture::startedPort(size_t since, std::chrono::milliseconds timeout) const {
    static const std::regex field(R"(msg="Started tcp server" .* port=(\d+))");
    auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        {
            std::lock_guard lock(mu_);
            for (size_t k = since; k < lines_.size(); ++k) {
                std::smatch m;
                if (std::regex_search(lines_[k], m, field)) return std::stoi(m[1]);
            }
        }
        if (std::chrono::steady_clock::now() > end) return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace tunnix::testing
