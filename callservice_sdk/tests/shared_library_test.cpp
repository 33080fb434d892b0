// The shared library as a host program sees it: only the calls::sdk interface, serving a client
// that runs in a process of its own.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>

#include "callservice_sdk/sdk/server.h"

namespace {

std::string run(const std::string& command)
{
    std::string output;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    char buffer[256];
    while (pipe && fgets(buffer, sizeof buffer, pipe.get()))
        output += buffer;
    return output;
}

TEST(SharedLibrary, ServesAClientProcessAndHidesItsInternals)
{
    calls::sdk::setLogLevel(calls::sdk::LogLevel::Warning);
    calls::sdk::Config config;
    config.host = "127.0.0.1";
    config.insecure = true;
    calls::sdk::Server server(config);
    std::atomic<int> logins = 0;
    server.subscribe([&](const calls::sdk::LoginRequestEvent& event) {
        EXPECT_EQ(event.userId, "42");
        ++logins;
    });
    server.start();
    server.setInternalParams("{\"protocolVersion\":5}");
    server.setHealthy(true);

    const std::string output =
        run(std::string(TESSARY_BIN_DIR) + "/quennet_status_client " + std::to_string(server.getPort()));
    EXPECT_EQ(output, "healthy=1 params={\"protocolVersion\":5}\n"
                      "accepted=1 error=0 reqId=login-42\n"
                      "accepted=0 error=400 reqId=login-\n");
    server.stop();
    EXPECT_EQ(logins.load(), 1);

    // The generated protocol classes and the runtime stay inside the library.
    EXPECT_EQ(dlsym(RTLD_DEFAULT, "_ZN3com3ulo5calls3sdk2v16HeaderC1Ev"), nullptr);
    EXPECT_EQ(dlsym(RTLD_DEFAULT, "_ZN5calls3sdk10ServerImpl5startEv"), nullptr);
    EXPECT_NE(dlsym(RTLD_DEFAULT, "_ZN5calls3sdk6Server5startEv"), nullptr);
}

} // namespace
