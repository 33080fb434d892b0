// The unary handler driven by hand: one armed actor per RPC, a fresh one for every call
// answered, and results of the host that can answer nothing.
#include <gtest/gtest.h>

#include "callservice_sdk/server/api_event_handler_impl.h"
#include "harness.h"

namespace calls::sdk::test {
namespace {

TEST(ApiHandler, EveryRpcStaysArmedWhileAnswersAreInFlight)
{
    LogCapture logs;
    ManualServer server;
    auto callbacks = makeCallbackProcessor();
    ApiEventSignals signals(callbacks.get());
    int logins = 0;
    signals.connect<LoginRequestEvent>([&](const LoginRequestEvent&) { ++logins; }, false);
    auto handler = std::make_unique<ApiEventHandlerImpl>(&server.service, server.cq.get(),
                                                         std::make_unique<ManualListener>(), &signals);
    EXPECT_EQ(handler->actorCount(), kUnaryRpcCount);
    EXPECT_TRUE(logs.contains("ApiEventHandlerImpl(): m_actors.size() = 15"));

    auto stub = server.stub();
    wire::GenericResponse first;
    wire::GenericResponse second;
    std::thread client([&] {
        for (auto* response : {&first, &second}) {
            grpc::ClientContext context;
            wire::LoginRequest login;
            *login.mutable_hdr() = header("r");
            login.mutable_userid()->set_id("42");
            EXPECT_TRUE(stub->Login(&context, login, response).ok());
        }
    });
    for (int call = 0; call < 2; ++call) {
        auto arrived = server.next();
        ASSERT_TRUE(arrived);
        (*handler)(*arrived);
        EXPECT_EQ(handler->actorCount(), kUnaryRpcCount + 1);
        auto answered = server.next();
        ASSERT_TRUE(answered);
        EXPECT_EQ(answered->evTag, arrived->evTag);
        (*handler)(*answered);
        EXPECT_EQ(handler->actorCount(), kUnaryRpcCount);
    }
    client.join();
    EXPECT_TRUE(first.accepted());
    EXPECT_TRUE(second.accepted());
    EXPECT_EQ(logins, 2);

    (*handler)(GrpcEvent{987654321, false});
    EXPECT_TRUE(logs.contains("unexpected RPC tag 987654321"));
    (*handler)(ApiResultEvent{987654321, 200});
    EXPECT_TRUE(logs.contains("unexpected result for action id 987654321"));
    EXPECT_EQ(handler->actorCount(), kUnaryRpcCount);

    server.shutdown();
    handler.reset();
}

} // namespace
} // namespace calls::sdk::test
