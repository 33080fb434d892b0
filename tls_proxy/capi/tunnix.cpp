// The library's C interface: copies what crosses it and calls the server code.

#include "tls_proxy/capi/tunnix.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "tls_proxy/logger/logger.h"
#include "tls_proxy/tunnix/replace_map.h"
#include "tls_proxy/tunnix/server.h"

namespace {

// The only two places where the library calls back into C.
void cwriter_helper(cwriter writer, char* line) { writer(line); }
void invoke_server_ready_callback(server_ready_callback_fn callback) { callback(); }

std::string Text(const char* s) { return s ? std::string(s) : std::string(); }
std::string Bytes(const char* data, int len) {
    return data && len > 0 ? std::string(data, static_cast<size_t>(len)) : std::string();
}

void LogReplacementError(const tunnix::Error& err) {
    tunnix::logger::ContextLogger().With("error", err).Error("Cannot read paths replacement configuration");
}

}  // namespace

extern "C" {

bool c_startTunnixServerWithCertFile(char* certPath, char* keyPath, int port, char* upstreamHost, int upstreamPort,
                                     char* cacheDir, char* replacementYaml) {
    try {
        auto [map, err] = tunnix::ParseTunnixReplaceMap(Text(replacementYaml));
        if (err) {
            LogReplacementError(err);
            return false;
        }
        return tunnix::StartTunnixServerWithCertFile(Text(certPath), Text(keyPath), port, Text(upstreamHost),
                                                     upstreamPort, Text(cacheDir), std::move(map));
    } catch (const std::exception& e) {
        tunnix::logger::ContextLogger().With("error", e.what()).Error("Failed to start tunnix server");
        return false;
    }
}

void c_startTunnixServer(char* certPem, int certLen, char* keyPem, int keyLen, int port, char* upstreamHost,
                         int upstreamPort, char* cacheDir, char* replacementFile, server_ready_callback_fn ready) {
    try {
        auto [map, err] = tunnix::ReadTunnixReplaceMap(Text(replacementFile), tunnix::logger::ContextLogger());
        if (err) {
            LogReplacementError(err);
            return;
        }
        tunnix::ReadyCallback callback;
        if (ready) callback = [ready] { invoke_server_ready_callback(ready); };
        tunnix::StartTunnixServerWithCertData(Bytes(certPem, certLen), Bytes(keyPem, keyLen), port, Text(upstreamHost),
                                              upstreamPort, Text(cacheDir), std::move(map), std::move(callback));
    } catch (const std::exception& e) {
        tunnix::logger::ContextLogger().With("error", e.what()).Error("Failed to start tunnix server");
    }
}

void c_stopTunnixServer(void) { tunnix::StopTunnixServer(); }

void c_stopTunnixServerSync(void) { tunnix::StopTunnixServerSync(); }

void c_generateRootTLSCert(int bits, char* certPath, char* keyPath, char* commonName) {
    try {
        tunnix::GenerateRootTLSCert(bits, Text(certPath), Text(keyPath), commonName ? commonName : "UloWorks");
    } catch (const std::exception& e) {
        tunnix::logger::ContextLogger().Error(tunnix::Format("failed to create cert factory: %v", e.what()));
    }
}

void c_setLogWriter(cwriter writer, bool timestamps) {
    if (!writer) {
        tunnix::logger::SetWriterFunc(nullptr, timestamps);
        return;
    }
    tunnix::logger::SetWriterFunc(
        [writer](std::string_view line) {
            char* copy = static_cast<char*>(std::malloc(line.size() + 1));
            if (!copy) return;
            std::memcpy(copy, line.data(), line.size());
            copy[line.size()] = '\0';
            cwriter_helper(writer, copy);
            std::free(copy);
        },
        timestamps);
}

}  // extern "C"
