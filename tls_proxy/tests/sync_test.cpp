#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "tls_proxy/asyncutil/state_flow.h"
#include "tls_proxy/channel/latest_value_channel.h"
#include "tls_proxy/netutil/upstream.h"

namespace tunnix {
namespace {

using namespace std::chrono_literals;

TEST(LatestValueChannel, SignalIsReleasedOnlyByAChange) {
    channel::LatestValueChannel ch;
    auto [v0, s0] = ch.Get();
    EXPECT_FALSE(v0);
    ch.Set(false);  // no value present yet: this is a change
    EXPECT_TRUE(s0->Released());

    auto [v1, s1] = ch.Get();
    ch.Set(false);  // same value present: nothing happens
    EXPECT_FALSE(s1->Released());
    ch.Set(true);
    EXPECT_TRUE(s1->Released());
    EXPECT_TRUE(ch.Get().first);

    auto [v2, s2] = ch.Get();
    ch.Reset();  // replaces the signal without releasing it
    EXPECT_FALSE(s2->Released());
    EXPECT_FALSE(ch.Get().first);
    auto [v3, s3] = ch.Get();
    ch.Set(false);
    EXPECT_TRUE(s3->Released());
}

TEST(LatestValueChannel, WaiterWakesOnChangeFromAnotherThread) {
    channel::LatestValueChannel ch;
    auto waiter = std::async(std::launch::async, [&] {
        for (;;) {
            auto [value, signal] = ch.Get();
            if (value) return true;
            if (!signal->WaitFor(5s)) return false;
        }
    });
    std::this_thread::sleep_for(10ms);
    ch.Set(true);
    EXPECT_TRUE(waiter.get());
}

TEST(CountingStateFlow, SubscriberSeesNewestCount) {
    asyncutil::CountingStateFlowImpl flow;
    for (int i = 0; i < 5; ++i) ASSERT_FALSE(flow.Increment());
    auto sub = flow.Collect();
    EXPECT_EQ(sub->Receive(), 5u);
    ASSERT_FALSE(flow.Increment());
    ASSERT_FALSE(flow.Increment());
    EXPECT_EQ(sub->Receive(), 7u);  // 6 was replaced in the one-slot mailbox
    flow.Unsubscribe(sub);
    EXPECT_TRUE(sub->Closed());
    EXPECT_EQ(sub->Receive(), std::nullopt);
}

TEST(CountingStateFlow, CloseEndsSubscriptionsAndRefusesIncrements) {
    asyncutil::CountingStateFlowImpl flow;
    auto sub = flow.Collect();
    EXPECT_EQ(sub->Receive(), 0u);
    auto blocked = std::async(std::launch::async, [&] { return sub->Receive(); });
    std::this_thread::sleep_for(10ms);
    flow.Close();
    EXPECT_EQ(blocked.get(), std::nullopt);
    flow.Close();  // twice does nothing
    Error err = flow.Increment();
    ASSERT_TRUE(err);
    EXPECT_EQ(err.text(), "trying to emit value to closed StateFlow");
    auto late = flow.Collect();
    EXPECT_TRUE(late->Closed());
    EXPECT_EQ(late->Receive(), std::nullopt);
}

TEST(LimitedWaitGroup, CountStaysWithinLimit) {
    netutil::limitedWaitGroup wg(1);
    wg.Done();
    wg.Done();
    EXPECT_EQ(wg.value(), 0);
    wg.Wait();  // returns at once at 0
    wg.increment();
    wg.increment();
    EXPECT_EQ(wg.value(), 1);
    auto waiter = std::async(std::launch::async, [&] { wg.Wait(); });
    EXPECT_EQ(waiter.wait_for(20ms), std::future_status::timeout);
    wg.Done();
    EXPECT_EQ(waiter.wait_for(5s), std::future_status::ready);
}

}  // namespace
}  // namespace tunnix
