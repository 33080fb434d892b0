#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace calls::sdk {

// Settings of the library's server and client facades; read during construction only.
struct Config {
    std::string host;
    uint16_t port = 0;      // 0 lets the system choose a free port
    bool insecure = false;  // true: plaintext transport; false: TLS with client certificates
    bool roomsEnabled = false;
    // Lifetimes (seconds) of the client's status, call/party and data streams.
    std::optional<uint64_t> clientOption1;
    std::optional<uint64_t> clientOption2;
    std::optional<uint64_t> clientOption3;
    std::optional<std::string> rootCertificates;
    std::optional<std::string> certificateChain;
    std::optional<std::string> privateKey;
};

} // namespace calls::sdk
