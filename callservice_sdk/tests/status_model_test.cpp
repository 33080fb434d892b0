// The cached call state: how reports move a call through its phases, what a subscriber sees of
// it, and how many finished calls are remembered.
#include <gtest/gtest.h>

#include "callservice_sdk/server/status_records.h"
#include "harness.h"

namespace calls::sdk::test {
namespace {

CallSubscriptionKey byRequest(const std::string& reqId)
{
    return CallSubscriptionKey{false, reqId, std::nullopt};
}

CallSubscriptionKey byCall(const std::string& callId)
{
    return CallSubscriptionKey{true, callId, std::nullopt};
}

void startCall(StatusModel& model, const std::string& reqId, const std::string& callId)
{
    model.apply(CallRequested{reqId, std::nullopt});
    model.apply(CallStarted{{reqId, callId}, CallSessionState::MainCall});
}

TEST(StatusModel, OutcomesOfTheTenLatestFinishedCallsAreRemembered)
{
    LogCapture logs;
    StatusModel model;
    for (int i = 0; i < 11; ++i) {
        const std::string n = std::to_string(i);
        startCall(model, "r" + n, "c" + n);
        ASSERT_TRUE(model.apply(CallFinished{{std::nullopt, "c" + n}, CallTerminationSide::Client, 486}));
    }
    EXPECT_EQ(model.computeCallView(byRequest("r0")).phase, CallPhase::NotFound);
    const CallRecord tenth = model.computeCallView(byRequest("r1"));
    EXPECT_EQ(tenth.phase, CallPhase::Ended);
    EXPECT_EQ(tenth.errorCode, 486);
    EXPECT_EQ(model.computeCallView(byCall("c10")).phase, CallPhase::Ended);
    EXPECT_EQ(model.computeCallView(byCall("c0")).phase, CallPhase::NotFound);
    EXPECT_TRUE(model.status().callIds.empty());

    // A call started without its request id leaves no outcome.
    model.apply(CallStarted{{std::nullopt, "anon"}, CallSessionState::Prepared});
    model.apply(CallFinished{{std::nullopt, "anon"}, CallTerminationSide::Client, std::nullopt});
    EXPECT_EQ(model.computeCallView(byCall("anon")).phase, CallPhase::NotFound);
    EXPECT_TRUE(logs.contains("logCacheSize(): cache size: "));
}

TEST(StatusModel, PostmortemPhasesEndOrFail)
{
    LogCapture logs;
    StatusModel model;
    startCall(model, "r1", "c1");
    ASSERT_TRUE(model.apply(CallFinishedWithPostmortem{{std::nullopt, "c1"}, CallTerminationSide::Client, 17}));
    CallRecord view = model.computeCallView(byRequest("r1"));
    EXPECT_EQ(view.phase, CallPhase::Postmortem);
    wire::CallEvent event;
    model.fillCallEvent(byRequest("r1"), view, event);
    EXPECT_EQ(event.state().sessionstate(), wire::POSTMORTEM);
    EXPECT_EQ(event.state().errorcode(), 17);
    EXPECT_FALSE(event.state().has_media());
    EXPECT_EQ(event.hdr().callid(), "c1");

    ASSERT_TRUE(model.apply(CallPostmortemCompleted{{"c1", true}, PostCallAction::OpenChat}));
    view = model.computeCallView(byRequest("r1"));
    EXPECT_EQ(view.phase, CallPhase::Ended);
    wire::CallEvent ended;
    model.fillCallEvent(byRequest("r1"), view, ended);
    EXPECT_TRUE(ended.ended().byagent());
    EXPECT_EQ(ended.ended().errorcode(), 17);
    EXPECT_EQ(ended.ended().action(), wire::OPEN_CHAT);

    // Completing a call that is in no post-call phase changes nothing.
    startCall(model, "r2", "c2");
    EXPECT_FALSE(model.apply(CallPostmortemCompleted{{"c2", true}, std::nullopt}));
    EXPECT_TRUE(logs.contains("postmortem completed for an unexpected call ID"));

    // A call in the post-call phase by its session state ends with side 1 and no error code.
    model.apply(CallSessionStateChanged{{std::nullopt, "c2"}, CallSessionState::Postmortem});
    model.apply(CallPostmortemCompleted{{"c2", true}, std::nullopt});
    view = model.computeCallView(byCall("c2"));
    EXPECT_EQ(view.phase, CallPhase::Ended);
    EXPECT_EQ(view.endingSide, CallTerminationSide::Server);
    EXPECT_FALSE(view.errorCode.has_value());

    // A failed request with a post-call phase reads as ended once completed; without, as failed.
    model.apply(CallRequested{"r3", std::nullopt});
    model.apply(CallDroppedWithPostmortem{"r3", 401});
    EXPECT_EQ(model.computeCallView(byRequest("r3")).phase, CallPhase::Postmortem);
    model.apply(CallPostmortemCompleted{{"r3", false}, std::nullopt});
    EXPECT_EQ(model.computeCallView(byRequest("r3")).phase, CallPhase::Ended);
    model.apply(CallRequested{"r4", std::string("c4")});
    model.apply(CallDropped{"r4", 500});
    view = model.computeCallView(byCall("c4"));
    EXPECT_EQ(view.phase, CallPhase::Failed);
    EXPECT_EQ(view.errorCode, 500);
    EXPECT_FALSE(model.apply(CallDropped{std::nullopt, 1}));
    EXPECT_TRUE(model.apply(CallPostmortemCompleted{{"unknown", false}, std::nullopt}));
    EXPECT_TRUE(logs.contains("postmortem completed for an unexpected request ID"));
}

TEST(StatusModel, ReportsThatChangeNothingNotifyNobody)
{
    LogCapture logs;
    StatusModel model;
    startCall(model, "r1", "c1");
    EXPECT_TRUE(model.apply(CallAccepted{{std::nullopt, "c1"}}));
    EXPECT_FALSE(model.apply(CallAccepted{{std::nullopt, "c1"}}));
    EXPECT_FALSE(model.apply(CallAccepted{{std::nullopt, "nope"}}));
    EXPECT_TRUE(logs.contains("accepted call is not found, race condition"));
    EXPECT_FALSE(model.apply(CallMediaStateChanged{{std::nullopt, "c1"}, MediaDeviceType::Speaker, true}));
    EXPECT_FALSE(model.apply(CallSessionStateChanged{{std::nullopt, "c1"}, CallSessionState(7)}));
    EXPECT_TRUE(model.apply(CallOnHold{{std::nullopt, "c1"}, true}));
    EXPECT_FALSE(model.apply(CallOnHold{{std::nullopt, "c1"}, false}));
    EXPECT_TRUE(model.apply(CallResumed{{std::nullopt, "c1"}}));
    EXPECT_FALSE(model.apply(UserLoggedOut{"x", "nobody"}));
    EXPECT_TRUE(model.apply(HealthEvent{false}));
    EXPECT_FALSE(model.apply(MediaDeviceState{MediaDeviceType::Camera, {}}));
    EXPECT_TRUE(model.apply(MediaDeviceState{MediaDeviceType::Camera, {{"a", "A"}, {"b", "B"}}}));
    EXPECT_TRUE(model.apply(MediaDeviceState{MediaDeviceType::Camera, {{"b", "B"}, {"a", "A"}}}));

    // A second start of a live call is a session-state change without the start's request id.
    EXPECT_FALSE(model.apply(CallStarted{{"late", "c1"}, CallSessionState::MainCall}));
    EXPECT_TRUE(model.apply(CallStarted{{"late", "c1"}, CallSessionState::WaitingHall}).value().reqId == std::nullopt);

    // An incoming call already live is a pickup and changes nothing.
    model.apply(CallRequested{"i2", std::string("c1")});
    EXPECT_TRUE(logs.contains("callId = c1 is being processed, seems like it's a pickup of a warmed up incoming call"));
    EXPECT_EQ(model.computeCallView(byRequest("i2")).phase, CallPhase::NotFound);
}

TEST(StatusModel, SignalsAreDeliveredOneAtATimeChatFirst)
{
    LogCapture logs;
    StatusModel model;
    startCall(model, "r1", "c1");
    CallSubscriptionKey subscriber = byCall("c1");
    subscriber.lastNotified = model.computeCallView(subscriber);
    model.apply(CallOpenProfile{"c1", "u1"});
    model.apply(CallOpenProfile{"c1", "u2"});
    model.apply(CallOpenChat{"c1"});
    EXPECT_TRUE(logs.contains("re-write a target profile to open: u1 --> u2"));

    CallRecord* live = model.findLiveCall(subscriber);
    ASSERT_NE(live, nullptr);
    wire::CallEvent first;
    EXPECT_FALSE(model.fillCallEventDelta(subscriber, *live, first));
    EXPECT_TRUE(first.has_openchat());
    wire::CallEvent second;
    EXPECT_TRUE(model.fillCallEventDelta(subscriber, *live, second));
    EXPECT_EQ(second.openprofile().userid().id(), "u2");

    // In a phase without partial states only the header goes out.
    model.apply(CallStarted{{std::nullopt, "c2"}, CallSessionState::Prepared});
    CallSubscriptionKey prepared = byCall("c2");
    prepared.lastNotified = model.computeCallView(prepared);
    model.apply(CallMediaStateChanged{{std::nullopt, "c2"}, MediaDeviceType::Microphone, true});
    CallRecord view = model.computeCallView(prepared);
    EXPECT_TRUE(differs(view, *prepared.lastNotified));
    wire::CallEvent headerOnly;
    model.fillCallEventDelta(prepared, view, headerOnly);
    EXPECT_EQ(headerOnly.payload_case(), wire::CallEvent::PAYLOAD_NOT_SET);
    EXPECT_FALSE(headerOnly.has_origreqid());
}

} // namespace
} // namespace calls::sdk::test
