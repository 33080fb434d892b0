// The party stream of a server with party notifications enabled.
#include <gtest/gtest.h>

#include "callservice_sdk/sdk/server.h"
#include "harness.h"

namespace calls::sdk::test {
namespace {

std::set<std::string> ids(const google::protobuf::RepeatedPtrField<wire::PartyState>& parties)
{
    std::set<std::string> result;
    for (const auto& party : parties)
        result.insert(party.userid().id());
    return result;
}

TEST(PartyStream, JoinsAndLeavesUntilTheCallEnds)
{
    LogCapture logs;
    Config config;
    config.host = "127.0.0.1";
    config.insecure = true;
    config.roomsEnabled = true;
    Server server(config);
    server.start();
    auto stub = stubFor(server.getPort());

    server.setJoinedParties("j0", "c1", {"host"});
    wire::PartyInfoRequest request;
    *request.mutable_hdr() = header("sub", "c1");
    {
        StreamCollector<wire::PartyChanged> stream(
            [&](grpc::ClientContext& context) { return stub->SubscribeToPartyNotifications(&context, request); });
        ASSERT_TRUE(stream.waitForCount(1));
        EXPECT_EQ(ids(stream.messages()[0].updated()), std::set<std::string>{"host"});
        EXPECT_EQ(stream.messages()[0].hdr().callid(), "c1");

        server.setJoinedParties("j1", "c1", {"a", "b", "host"});
        ASSERT_TRUE(stream.waitForCount(2));
        EXPECT_EQ(ids(stream.messages()[1].updated()), (std::set<std::string>{"a", "b"}));
        EXPECT_EQ(stream.messages()[1].hdr().reqid(), "j1");
        server.setLeftParties("l1", "c1", {"a", "nobody"});
        ASSERT_TRUE(stream.waitForCount(3));
        ASSERT_EQ(stream.messages()[2].removed_size(), 1);
        EXPECT_EQ(stream.messages()[2].removed(0).id(), "a");

        server.setCallEnded(std::nullopt, "c1", CallTerminationSide::Client);
        ASSERT_TRUE(stream.waitForEnd());
        EXPECT_EQ(stream.size(), 3u);
        EXPECT_EQ(stream.status()->error_code(), grpc::StatusCode::ABORTED);
    }
    {
        wire::PartyInfoRequest noCall;
        *noCall.mutable_hdr() = header("sub2");
        StreamCollector<wire::PartyChanged> stream(
            [&](grpc::ClientContext& context) { return stub->SubscribeToPartyNotifications(&context, noCall); });
        ASSERT_TRUE(stream.waitForEnd());
        EXPECT_EQ(stream.size(), 0u);
        EXPECT_EQ(stream.status()->error_code(), grpc::StatusCode::ABORTED);
    }
    server.stop();
}

} // namespace
} // namespace calls::sdk::test
