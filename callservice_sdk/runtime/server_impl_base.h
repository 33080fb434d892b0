#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <grpcpp/server.h>
#include <grpcpp/server_builder.h>

#include "callservice_sdk/sdk/config.h"

namespace calls::sdk {

// Opens the listening port of a gRPC server from a Config; base of the server and of the
// bootstrap server.
class ServerImplBase {
public:
    virtual ~ServerImplBase() = default;
    uint16_t getPort() const { return static_cast<uint16_t>(m_selectedPort & 0xffff); }

protected:
    void configureListeningPort(const Config& config, grpc::ServerBuilder& builder);
    void startListening(const Config& config, grpc::ServerBuilder& builder, std::unique_ptr<grpc::Server>& server);

    int32_t m_selectedPort = -1;
};

std::string listeningAddress(const Config& config);

} // namespace calls::sdk
