// The library as its host program sees it: only the six C functions, in one process.
#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tls_proxy/capi/tunnix.h"

namespace {

using namespace std::chrono_literals;

std::mutex logMu;
std::vector<std::string> logLines;

void CollectLine(char* line) {
    std::lock_guard lock(logMu);
    logLines.emplace_back(line);
}

std::atomic<int> readyCalls{0};
std::atomic<bool> readyOnCallerThread{false};
std::thread::id callerThread;
void OnReady() {
    ++readyCalls;
    if (std::this_thread::get_id() == callerThread) readyOnCallerThread = true;
}

char* C(const std::string& s) { return const_cast<char*>(s.c_str()); }

class CInterface : public ::testing::Test {
protected:
    void SetUp() override {
        {
            std::lock_guard lock(logMu);
            logLines.clear();
        }
        c_setLogWriter(CollectLine, false);
        std::string base = std::filesystem::temp_directory_path() / "tunnix-capi-XXXXXX";
        dir = ::mkdtemp(base.data());
        std::filesystem::create_directories(dir + "/cache");
    }
    void TearDown() override {
        c_setLogWriter(nullptr, true);
        std::filesystem::remove_all(dir);
    }

    std::vector<std::string> lines() {
        std::lock_guard lock(logMu);
        return logLines;
    }
    bool waitFor(const std::string& text, std::chrono::milliseconds timeout = 3s) {
        auto end = std::chrono::steady_clock::now() + timeout;
        do {
            for (const auto& l : lines())
                if (l.find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(5ms);
        } while (std::chrono::steady_clock::now() < end);
        return false;
    }
    int startedPort() {
        std::regex field(R"(msg="Started tcp server" .* port=(\d+))");
        for (int i = 0; i < 600; ++i) {
            for (const auto& l : lines()) {
                std::smatch m;
                if (std::regex_search(l, m, field)) return std::stoi(m[1]);
            }
            std::this_thread::sleep_for(5ms);
        }
        return 0;
    }
    void makeRoot() {
        cert = dir + "/root.pem";
        key = dir + "/root.key";
        c_generateRootTLSCert(2048, C(cert), C(key), nullptr);
    }
    // The state that follows a stop lasts 100 ms.
    static void settle() { std::this_thread::sleep_for(150ms); }

    static bool Connects(int port) {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        ::close(fd);
        return ok;
    }

    // The synchronous stop waits 100 ms for the server to notice; on a loaded machine it can
    // miss that and leave the server running, so the caller asks again.
    bool stopServer() {
        for (int i = 0; i < 50; ++i) {
            c_stopTunnixServerSync();
            if (waitFor("msg=\"Tunnix server stopped\"", 0ms)) return true;
        }
        return false;
    }

    std::string dir, cert, key;
};

TEST_F(CInterface, StopWithoutServerTimesOutAndLinesReachTheWriter) {
    auto begin = std::chrono::steady_clock::now();
    c_stopTunnixServerSync();
    EXPECT_GE(std::chrono::steady_clock::now() - begin, 95ms);
    auto got = lines();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].rfind("level=warning msg=\"Timeout waiting for server to stop\" file=", 0), 0u) << got[0];
    EXPECT_EQ(got[0].back(), '\n');

    c_setLogWriter(CollectLine, true);
    c_stopTunnixServerSync();
    EXPECT_EQ(lines().back().rfind("time=", 0), 0u);

    c_setLogWriter(nullptr, false);
    ::testing::internal::CaptureStdout();
    c_stopTunnixServerSync();
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.rfind("level=warning msg=\"Timeout waiting for server to stop\"", 0), 0u) << out;
    EXPECT_EQ(lines().size(), 2u);
}

TEST_F(CInterface, RootCertificateWithDefaultCommonName) {
    makeRoot();
    FILE* f = std::fopen(cert.c_str(), "r");
    ASSERT_NE(f, nullptr);
    X509* x = PEM_read_X509(f, nullptr, nullptr, nullptr);
    std::fclose(f);
    ASSERT_NE(x, nullptr);
    char cn[64] = {};
    X509_NAME_get_text_by_NID(X509_get_subject_name(x), NID_commonName, cn, sizeof cn);
    X509_free(x);
    EXPECT_STREQ(cn, "UloWorks");
    struct stat st{};
    ::stat(key.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    c_generateRootTLSCert(1024, C(dir + "/missing/c.pem"), C(dir + "/missing/k.pem"), C("X"));
    EXPECT_TRUE(waitFor("msg=\"failed to create cert factory: failed to create cert file: open " + dir + "/missing/c.pem"));
}

TEST_F(CInterface, StartBindStopAndStopAgain) {
    makeRoot();
    ASSERT_TRUE(c_startTunnixServerWithCertFile(C(cert), C(key), 0, C("localhost"), 1, C(dir + "/cache"), C("")));
    int port = startedPort();
    ASSERT_GT(port, 0);
    EXPECT_TRUE(Connects(port));
    // A second server on the same port cannot bind it.
    EXPECT_FALSE(c_startTunnixServerWithCertFile(C(cert), C(key), port, C("localhost"), 1, C(dir + "/cache"), C("")));
    EXPECT_TRUE(waitFor("msg=\"Failed to listen port: "));

    EXPECT_TRUE(stopServer());
    EXPECT_TRUE(waitFor("msg=\"Stopping TCP server\""));
    const auto timeouts = [&] {
        const auto all = lines();
        return std::count_if(all.begin(), all.end(), [](const std::string& l) {
            return l.find("Timeout waiting for server to stop") != std::string::npos;
        });
    };
    const auto timeoutsBefore = timeouts();
    c_stopTunnixServerSync();
    EXPECT_TRUE(waitFor("msg=\"Tunnix server already stopped\""));
    // It returned at once: a stop that waited for the stopped server would end with the time-out line.
    EXPECT_EQ(timeouts(), timeoutsBefore);
    EXPECT_FALSE(Connects(port));
    settle();
}

TEST_F(CInterface, BadReplacementMapOrRootFailsBeforeBinding) {
    makeRoot();
    EXPECT_FALSE(c_startTunnixServerWithCertFile(C(cert), C(key), 0, C("localhost"), 1, C(dir + "/cache"),
                                                 C("- domain_regexp: [unclosed\n")));
    EXPECT_TRUE(waitFor("level=error msg=\"Cannot read paths replacement configuration\""));
    EXPECT_FALSE(c_startTunnixServerWithCertFile(C(dir + "/none.pem"), C(key), 0, C("localhost"), 1, C(dir + "/cache"),
                                                 nullptr));
    EXPECT_TRUE(waitFor("msg=\"failed to load root cert and key: failed to read cert file " + dir + "/none.pem"));
    std::this_thread::sleep_for(50ms);
    for (const auto& l : lines()) EXPECT_EQ(l.find("Started tcp server"), std::string::npos);
}

TEST_F(CInterface, EarlierStopRequestEndsTheNextServer) {
    makeRoot();
    c_stopTunnixServer();
    ASSERT_TRUE(c_startTunnixServerWithCertFile(C(cert), C(key), 0, C("localhost"), 1, C(dir + "/cache"), C("")));
    EXPECT_TRUE(waitFor("msg=\"Started tcp server\""));
    EXPECT_TRUE(waitFor("msg=\"Stopping TCP server\""));
    settle();
}

TEST_F(CInterface, StartWithDataCallsReadyOnceOnALibraryThread) {
    makeRoot();
    std::ifstream c(cert), k(key);
    std::string certPem((std::istreambuf_iterator<char>(c)), {}), keyPem((std::istreambuf_iterator<char>(k)), {});
    callerThread = std::this_thread::get_id();
    readyCalls = 0;
    c_startTunnixServer(C(certPem), static_cast<int>(certPem.size()), C(keyPem), static_cast<int>(keyPem.size()), 0,
                        C("localhost"), 1, C(dir + "/cache"), C(dir + "/absent.yaml"), OnReady);
    for (int i = 0; i < 600 && readyCalls == 0; ++i) std::this_thread::sleep_for(5ms);
    EXPECT_EQ(readyCalls, 1);
    EXPECT_FALSE(readyOnCallerThread);
    EXPECT_TRUE(waitFor("msg=\"Replacement config file doesn't exist\""));
    EXPECT_TRUE(Connects(startedPort()));
    EXPECT_TRUE(stopServer());
    settle();

    // A root that cannot be parsed, or a map file that cannot be read: no callback.
    readyCalls = 0;
    c_startTunnixServer(C("junk"), 4, C(keyPem), static_cast<int>(keyPem.size()), 0, C("localhost"), 1,
                        C(dir + "/cache"), nullptr, OnReady);
    EXPECT_TRUE(waitFor("msg=\"failed to load root cert and key: failed to parse cert/key: "));
    std::ofstream(dir + "/bad.yaml") << "key: value\n";
    c_startTunnixServer(C(certPem), static_cast<int>(certPem.size()), C(keyPem), static_cast<int>(keyPem.size()), 0,
                        C("localhost"), 1, C(dir + "/cache"), C(dir + "/bad.yaml"), OnReady);
    EXPECT_TRUE(waitFor("msg=\"Cannot read paths replacement configuration\""));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(readyCalls, 0);
}

}  // namespace
