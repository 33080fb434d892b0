// The status handler driven by hand over a real gRPC server: full and delta reports, one write
// in flight per stream with merged pending updates, and call subscriptions.
#include <gtest/gtest.h>

#include "callservice_sdk/server/status_event_handler_impl.h"
#include "harness.h"

namespace calls::sdk::test {
namespace {

class StatusHandlerTest : public ::testing::Test {
protected:
    StatusHandlerTest()
        : handler(std::make_unique<StatusEventHandlerImpl>(&server.service, server.cq.get(),
                                                           std::make_unique<ManualListener>())),
          stub(server.stub())
    {
    }
    ~StatusHandlerTest() override
    {
        server.shutdown();
        handler.reset();
    }

    // Hands the next completion of the queue to the handler.
    void deliver()
    {
        auto event = server.next();
        ASSERT_TRUE(event.has_value()) << "no completion arrived";
        (*handler)(*event);
    }
    void expectNoCompletion() { EXPECT_FALSE(server.next(150ms).has_value()); }

    std::unique_ptr<StreamCollector<wire::StatusReport>> subscribeStatus()
    {
        return std::make_unique<StreamCollector<wire::StatusReport>>([this](grpc::ClientContext& context) {
            return stub->SubscribeToStatusNotifications(&context, wire::Empty());
        });
    }
    std::unique_ptr<StreamCollector<wire::CallEvent>> subscribeCall(const wire::CallInfoRequest& request)
    {
        return std::make_unique<StreamCollector<wire::CallEvent>>([this, request](grpc::ClientContext& context) {
            return stub->SubscribeToCallNotifications(&context, request);
        });
    }

    LogCapture logs;
    ManualServer server;
    std::unique_ptr<StatusEventHandlerImpl> handler;
    std::unique_ptr<wire::CallAgent::Stub> stub;
};

TEST_F(StatusHandlerTest, FreshGetStatusIsAFullReportEchoingTheRequestId)
{
    EXPECT_EQ(handler->actorCount(), 3u);
    wire::StatusReport report;
    std::thread client([&] {
        grpc::ClientContext context;
        wire::StatusRequest request;
        *request.mutable_hdr() = header("17");
        EXPECT_TRUE(stub->GetStatus(&context, request, &report).ok());
    });
    deliver(); // the call arrives and is answered
    deliver(); // the answer has been sent
    client.join();
    EXPECT_EQ(report.hdr().reqid(), "17");
    EXPECT_NE(report.hdr().timestamp(), 0);
    EXPECT_FALSE(report.hdr().has_callid());
    ASSERT_TRUE(report.has_healthy());
    EXPECT_FALSE(report.healthy());
    ASSERT_TRUE(report.has_internalparams());
    EXPECT_EQ(report.internalparams(), "");
    ASSERT_TRUE(report.has_speakervolume());
    EXPECT_EQ(report.speakervolume().ByteSizeLong(), 0u);
    EXPECT_FALSE(report.has_diagnosticsreportresult());
    EXPECT_FALSE(report.has_allusersloggedout());
    EXPECT_EQ(report.userids_size() + report.callids_size() + report.microphones_v2_size(), 0);
    EXPECT_EQ(handler->actorCount(), 3u);
}

TEST_F(StatusHandlerTest, ChangesDuringAWriteAreMergedIntoOneMessage)
{
    auto stream = subscribeStatus();
    deliver(); // arrival: the full report is being written
    (*handler)(HealthEvent{true});
    (*handler)(InternalParamsEvent{"{\"protocolVersion\":5}"});
    (*handler)(UserLoggedIn{"r3", "alice"});
    deliver(); // first write done: one delta with everything
    ASSERT_TRUE(stream->waitForCount(2));
    deliver(); // delta written
    expectNoCompletion();

    auto messages = stream->messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_FALSE(messages[0].healthy());
    const wire::StatusReport& delta = messages[1];
    EXPECT_EQ(delta.hdr().reqid(), "r3");
    EXPECT_TRUE(delta.healthy());
    EXPECT_EQ(delta.internalparams(), "{\"protocolVersion\":5}");
    ASSERT_EQ(delta.userids_size(), 1);
    EXPECT_EQ(delta.userids(0).id(), "alice");
    EXPECT_FALSE(delta.has_speakervolume());

    // A change undone before the write completes sends nothing more.
    (*handler)(SpeakerVolumeUpdated{{0, 100, 40, false}});
    (*handler)(SpeakerVolumeUpdated{{0, 100, 50, false}});
    (*handler)(SpeakerVolumeUpdated{{0, 100, 40, false}});
    deliver();
    expectNoCompletion();
    ASSERT_TRUE(stream->waitForCount(3));
    EXPECT_EQ(stream->messages()[2].speakervolume().currval(), 40u);
    EXPECT_EQ(stream->size(), 3u);
}

TEST_F(StatusHandlerTest, DeviceListsAreSentWholeOrAsDisconnectedFlag)
{
    auto stream = subscribeStatus();
    deliver();
    deliver();
    ASSERT_TRUE(stream->waitForCount(1));

    const MediaDeviceInfo mic{"default", "Built-in", false, true};
    (*handler)(MediaDeviceAdded{MediaDeviceType::Microphone, mic});
    deliver();
    (*handler)(MediaDeviceAdded{MediaDeviceType::Microphone, mic}); // same id: nothing
    (*handler)(MediaDeviceAdded{MediaDeviceType::Screencast, {"s", "Screen", false, false}}); // not kept
    (*handler)(MediaDeviceRemoved{MediaDeviceType::Camera, "none"});                          // not listed
    expectNoCompletion();
    (*handler)(MediaDeviceRemoved{MediaDeviceType::Microphone, "default"});
    deliver();
    ASSERT_TRUE(stream->waitForCount(3));

    auto messages = stream->messages();
    ASSERT_EQ(messages[1].microphones_size(), 1);
    EXPECT_EQ(messages[1].microphones(0), "Built-in");
    ASSERT_EQ(messages[1].microphones_v2_size(), 1);
    EXPECT_EQ(messages[1].microphones_v2(0).id(), "default");
    EXPECT_TRUE(messages[1].microphones_v2(0).ispreferred());
    EXPECT_FALSE(messages[1].has_allmicrophonesdisconnected());
    EXPECT_TRUE(messages[2].allmicrophonesdisconnected());
    EXPECT_EQ(messages[2].microphones_size() + messages[2].microphones_v2_size(), 0);
    EXPECT_EQ(messages[2].hdr().reqid(), "");
}

TEST_F(StatusHandlerTest, DiagnosticsResultIsDeliveredOnceByTheStream)
{
    (*handler)(DiagnosticsReportCompleted{"d1", DiagnosticsReportError(9), "Failed to compose report"});
    EXPECT_TRUE(handler->model().status().diagnosticsReportResult.has_value());
    auto stream = subscribeStatus();
    deliver();
    ASSERT_TRUE(stream->waitForCount(1));
    const auto first = stream->messages()[0];
    EXPECT_EQ(first.diagnosticsreportresult().origreqid(), "d1");
    EXPECT_EQ(first.diagnosticsreportresult().resultcode(), wire::DRE_GENERIC_ERROR);
    EXPECT_EQ(first.diagnosticsreportresult().msg(), "Failed to compose report");
    deliver(); // written: the result leaves the cached state
    EXPECT_FALSE(handler->model().status().diagnosticsReportResult.has_value());
}

TEST_F(StatusHandlerTest, CallSubscriptionFollowsTheRequestUntilTheCallEnds)
{
    (*handler)(CallRequested{"n1", std::nullopt});
    wire::CallInfoRequest request;
    *request.mutable_hdr() = header("s1");
    request.set_origreqid("n1");
    auto stream = subscribeCall(request);
    deliver(); // arrival: settingUp
    deliver();
    ASSERT_TRUE(stream->waitForCount(1));
    EXPECT_TRUE(stream->messages()[0].has_settingup());
    EXPECT_EQ(stream->messages()[0].hdr().reqid(), "s1");
    EXPECT_EQ(stream->messages()[0].origreqid(), "n1");

    (*handler)(CallStarted{{"n1", "c1"}, CallSessionState::MainCall});
    deliver();
    ASSERT_TRUE(stream->waitForCount(2));
    const wire::CallEvent started = stream->messages()[1];
    EXPECT_EQ(started.hdr().reqid(), "n1");
    EXPECT_EQ(started.hdr().callid(), "c1");
    ASSERT_TRUE(started.has_state());
    EXPECT_EQ(started.state().sessionstate(), wire::CONNECTED);
    EXPECT_TRUE(started.state().has_media());
    EXPECT_TRUE(started.state().has_link());
    EXPECT_FALSE(started.state().has_errorcode());

    // An open-chat request that waits behind a state change goes out after it, on its own.
    (*handler)(CallJoinLinkChanged{{std::nullopt, "c1"}, "https://call/1"});
    (*handler)(CallOpenChat{"c1"});
    (*handler)(CallMediaStateChanged{{std::nullopt, "c1"}, MediaDeviceType::Camera, true});
    deliver();
    deliver();
    deliver();
    ASSERT_TRUE(stream->waitForCount(5));
    auto messages = stream->messages();
    EXPECT_EQ(messages[2].state().link(), "https://call/1");
    EXPECT_FALSE(messages[2].state().has_media());
    ASSERT_TRUE(messages[3].has_state());
    EXPECT_TRUE(messages[3].state().media().camera_on());
    EXPECT_FALSE(messages[3].state().has_link());
    EXPECT_FALSE(messages[3].state().has_sessionstate());
    EXPECT_TRUE(messages[4].has_openchat());
    expectNoCompletion();

    (*handler)(CallFinished{{"e1", "c1"}, CallTerminationSide::Client, std::nullopt});
    deliver(); // ended written
    deliver(); // stream finished
    ASSERT_TRUE(stream->waitForEnd());
    EXPECT_TRUE(stream->messages().back().has_ended());
    EXPECT_TRUE(stream->messages().back().ended().byagent());
    EXPECT_EQ(stream->messages().back().hdr().reqid(), "e1");
    EXPECT_EQ(stream->status()->error_code(), grpc::StatusCode::ABORTED);
}

TEST_F(StatusHandlerTest, UnknownCallIsNotFoundAndTheStreamEnds)
{
    wire::CallInfoRequest request;
    *request.mutable_hdr() = header("s1", "");
    request.set_origreqid("n1"); // an empty call id still is the key
    auto stream = subscribeCall(request);
    deliver();
    deliver();
    deliver();
    ASSERT_TRUE(stream->waitForEnd());
    ASSERT_EQ(stream->messages().size(), 1u);
    EXPECT_TRUE(stream->messages()[0].has_notfound());
    EXPECT_EQ(stream->status()->error_code(), grpc::StatusCode::ABORTED);
}

TEST_F(StatusHandlerTest, StopCancelsOpenStreamsAndKeepsTheActors)
{
    auto stream = subscribeStatus();
    deliver();
    deliver();
    ASSERT_TRUE(stream->waitForCount(1));
    const size_t actors = handler->actorCount();
    handler->stop();
    ASSERT_TRUE(stream->waitForEnd());
    EXPECT_EQ(stream->status()->error_code(), grpc::StatusCode::CANCELLED);
    EXPECT_EQ(handler->actorCount(), actors);
}

} // namespace
} // namespace calls::sdk::test
