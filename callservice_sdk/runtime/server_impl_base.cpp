#include "callservice_sdk/runtime/server_impl_base.h"

#include <stdexcept>

#include <grpc/grpc_security_constants.h>
#include <grpcpp/security/server_credentials.h>

namespace calls::sdk {

std::string listeningAddress(const Config& config)
{
    return config.host + ":" + std::to_string(config.port);
}

void ServerImplBase::configureListeningPort(const Config& config, grpc::ServerBuilder& builder)
{
    std::shared_ptr<grpc::ServerCredentials> credentials;
    if (config.insecure) {
        credentials = grpc::InsecureServerCredentials();
    } else {
        grpc::SslServerCredentialsOptions options(GRPC_SSL_REQUEST_AND_REQUIRE_CLIENT_CERTIFICATE_AND_VERIFY);
        options.pem_root_certs = config.rootCertificates.value_or("\n\n    ");
        grpc::SslServerCredentialsOptions::PemKeyCertPair pair;
        if (config.certificateChain && config.privateKey) {
            pair.private_key = *config.privateKey;
            pair.cert_chain = *config.certificateChain;
        } else {
            // Placeholders that no TLS stack accepts: such a server cannot start.
            pair.private_key = "\ndummy_key\n    ";
            pair.cert_chain = "\ndummy_chain\n    ";
        }
        options.pem_key_cert_pairs.push_back(std::move(pair));
        options.force_client_auth = false;
        credentials = grpc::SslServerCredentials(options);
    }
    // gRPC shares a port between servers that both ask for SO_REUSEPORT; a port that another
    // server holds must count as taken, or both would serve it side by side.
    builder.AddChannelArgument(GRPC_ARG_ALLOW_REUSEPORT, 0);
    builder.AddListeningPort(listeningAddress(config), credentials, &m_selectedPort);
}

void ServerImplBase::startListening(const Config& config, grpc::ServerBuilder& builder,
                                    std::unique_ptr<grpc::Server>& server)
{
    server = builder.BuildAndStart();
    const bool bound = config.port != 0 ? m_selectedPort == int32_t(config.port)
                                        : (m_selectedPort >= 1 && m_selectedPort <= 65535);
    if (!server || !bound)
        throw std::runtime_error("failed to open a listening port");
}

} // namespace calls::sdk
