// A separate client process of the call-service API, built from the protocol file alone: asks
// for the status until the service is healthy, then logs a user in twice (valid, invalid).
#include <chrono>
#include <iostream>
#include <string>
#include <thread>

#include <grpcpp/create_channel.h>

#include "ulo-call-service.grpc.pb.h"

namespace wire = com::ulo::calls::sdk::v1;

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    auto stub = wire::CallAgent::NewStub(
        grpc::CreateChannel(std::string("127.0.0.1:") + argv[1], grpc::InsecureChannelCredentials()));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    wire::StatusReport report;
    for (int attempt = 1;; ++attempt) {
        grpc::ClientContext context;
        wire::StatusRequest request;
        request.mutable_hdr()->set_timestamp(1);
        request.mutable_hdr()->set_reqid(std::to_string(attempt));
        if (!stub->GetStatus(&context, request, &report).ok())
            return 3;
        if (report.healthy() || std::chrono::steady_clock::now() > deadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::cout << "healthy=" << report.healthy() << " params=" << report.internalparams() << "\n";
    for (const std::string user : {"42", ""}) {
        grpc::ClientContext context;
        wire::LoginRequest login;
        login.mutable_hdr()->set_timestamp(1);
        login.mutable_hdr()->set_reqid("login-" + user);
        login.mutable_userid()->set_id(user);
        wire::GenericResponse response;
        if (!stub->Login(&context, login, &response).ok())
            return 4;
        std::cout << "accepted=" << response.accepted() << " error=" << response.errorcode()
                  << " reqId=" << response.hdr().reqid() << "\n";
    }
    return 0;
}
