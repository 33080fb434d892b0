// The runtime's building blocks: the log facility, bounded queues and processors, the
// completion-queue listener and the host-callback dispatch.
#include <gtest/gtest.h>

#include <grpcpp/alarm.h>

#include "callservice_sdk/runtime/event_processor.h"
#include "callservice_sdk/runtime/event_signals.h"
#include "callservice_sdk/runtime/grpc_listener.h"
#include "harness.h"

namespace calls::sdk::test {
namespace {

TEST(SdkLog, ThresholdWriterAndExceptions)
{
    {
        LogCapture logs;
        SDK_TRACE("ServerImpl");
        SDK_LOG(Debug, "worker") << "evTag = " << uint64_t(5) << ", isFailure = " << true;
        setLogLevel(LogLevel::Error);
        SDK_LOG(Info, "start") << "not written";
        try {
            throw std::runtime_error("boom");
        } catch (...) {
            logException("failed to handle an event");
        }
        try {
            throw 7;
        } catch (...) {
            logException("failed to start a thread");
        }
        setLogLevel(LogLevel(-1));
        try {
            throw 7;
        } catch (...) {
            logException("silent");
        }
        const auto lines = logs.lines();
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[0], std::make_pair(LogLevel::Debug, std::string("worker(): evTag = 5, isFailure = 1")));
        EXPECT_EQ(lines[1],
                  std::make_pair(LogLevel::Error,
                                 std::string("logException(): failed to handle an event because of boom")));
        EXPECT_EQ(lines[2].second, "logException(): failed to start a thread because of unknown exception");
    }
    // Without a writer lines go to standard output, each followed by a line end.
    testing::internal::CaptureStdout();
    SDK_LOG(Info, "start") << "CallAgent service is starting...";
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "start(): CallAgent service is starting...\n");
}

TEST(EventQueue, BoundShutdownAndOrder)
{
    EventQueueImpl<int, std::string> queue;
    for (uint64_t i = 0; i < kEventQueueCapacity; ++i)
        ASSERT_TRUE(queue.push(int(i)));
    EXPECT_FALSE(queue.push(std::string("one too many")));
    EXPECT_EQ(queue.size(), kEventQueueCapacity);
    EXPECT_EQ(std::get<int>(*queue.tryToPop()), 0);
    queue.shutdown();
    queue.shutdown();
    EXPECT_FALSE(queue.push(1));
    uint64_t drained = 0;
    while (auto event = queue.waitForEventToPop())
        EXPECT_EQ(std::get<int>(*event), int(++drained));
    EXPECT_EQ(drained, kEventQueueCapacity - 1);
    EXPECT_FALSE(queue.waitForEventToPop().has_value());
    EXPECT_FALSE(queue.tryToPop().has_value());
    EXPECT_TRUE(queue.isEmpty());
}

TEST(EventQueue, WaitingPushTakesTheNextFreePlaceAndEndsOnShutdown)
{
    EventQueueImpl<int> queue(2);
    ASSERT_TRUE(queue.push(0));
    ASSERT_TRUE(queue.push(1));
    std::thread producer([&] {
        for (int i = 2; i < 6; ++i)
            EXPECT_TRUE(queue.pushWaitingForRoom(int(i)));
    });
    for (int expected = 0; expected < 6; ++expected) {
        EXPECT_LE(queue.size(), 2u);
        auto event = queue.waitForEventToPop();
        ASSERT_TRUE(event.has_value());
        EXPECT_EQ(std::get<int>(*event), expected);
    }
    producer.join();

    // A producer waiting on a full queue is released with false when the queue shuts down.
    ASSERT_TRUE(queue.push(6));
    ASSERT_TRUE(queue.push(7));
    std::thread waiting([&] { EXPECT_FALSE(queue.pushWaitingForRoom(8)); });
    queue.shutdown();
    waiting.join();
    EXPECT_EQ(queue.size(), 2u);
}

class RecordingHandler final : public IEventHandler<int, std::string> {
public:
    explicit RecordingHandler(std::vector<std::string>& log) : m_log(log) {}
    void operator()(int value) override
    {
        if (value < 0)
            throw std::runtime_error("negative");
        m_log.push_back("int " + std::to_string(value));
    }
    void operator()(std::string value) override { m_log.push_back("text " + value); }
    void start() override { m_log.push_back("start"); }
    void stop() override { m_log.push_back("stop"); }

private:
    std::vector<std::string>& m_log;
};

TEST(EventProcessor, HandlesInOrderSurvivesThrowsAndDrainsOnStop)
{
    LogCapture logs;
    std::vector<std::string> log;
    {
        EventProcessorImpl<int, std::string> processor(std::make_unique<EventQueueImpl<int, std::string>>(),
                                                       std::make_unique<RecordingHandler>(log));
        // Events pushed before start wait and are handled once the worker runs.
        EXPECT_TRUE(processor.push(1));
        EXPECT_TRUE(processor.push(-1));
        EXPECT_TRUE(processor.push(std::string("two")));
        processor.start();
        processor.start();
        for (int i = 3; i < 100; ++i)
            processor.push(i);
        processor.stop();
        processor.stop();
        EXPECT_FALSE(processor.push(1000));
        ASSERT_EQ(log.size(), 101u);
        EXPECT_EQ(log[0], "start");
        EXPECT_EQ(log[1], "int 1");
        EXPECT_EQ(log[2], "text two");
        EXPECT_EQ(log[99], "int 99");
        EXPECT_EQ(log[100], "stop");
        EXPECT_TRUE(logs.contains("logException(): failed to handle an event because of negative"));
        EXPECT_TRUE(logs.contains("stopInternal(): thread stopped"));

        // A stopped processor is not reused: its worker ends at once.
        processor.start();
        processor.stop();
        EXPECT_EQ(log.back(), "stop");
    }
    // Destroying a started processor stops it first.
    std::vector<std::string> second;
    {
        EventProcessorImpl<int, std::string> processor(std::make_unique<EventQueueImpl<int, std::string>>(),
                                                       std::make_unique<RecordingHandler>(second));
        processor.start();
        processor.push(5);
    }
    EXPECT_EQ(second, (std::vector<std::string>{"start", "int 5", "stop"}));
}

TEST(GrpcListener, PublishesCompletionsAndStopsAfterTwoTimeouts)
{
    LogCapture logs;
    auto cq = std::make_shared<CompletionQueueWrapperImplBase<grpc::CompletionQueue>>(
        std::make_unique<grpc::CompletionQueue>());
    std::mutex mutex;
    std::vector<std::pair<uint64_t, bool>> events;
    GrpcListenerImpl listener{std::weak_ptr<ICompletionQueue>(cq)};
    listener.stop(); // never started: nothing happens
    listener.setGrpcEventPublisherAndStart([&](GrpcEvent event) {
        std::lock_guard lock(mutex);
        events.emplace_back(event.evTag, event.isFailure);
    });

    grpc::Alarm fired;
    fired.Set(cq->getCompletionQueue(), std::chrono::system_clock::now(), toTag(7));
    grpc::Alarm cancelled;
    cancelled.Set(cq->getCompletionQueue(), std::chrono::system_clock::now() + 10s, toTag(8));
    cancelled.Cancel();
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard lock(mutex);
        return events.size() == 2;
    }));
    std::sort(events.begin(), events.end());
    EXPECT_EQ(events[0], std::make_pair(uint64_t(7), false));
    EXPECT_EQ(events[1], std::make_pair(uint64_t(8), true));
    EXPECT_FALSE(logs.contains("CQ timeout"));

    listener.stop();
    EXPECT_EQ(logs.count("worker(): CQ timeout"), 2u);
    EXPECT_TRUE(logs.contains("stop(): thread stopped"));

    // A queue shut down while the listener runs ends its thread.
    listener.setGrpcEventPublisherAndStart([](GrpcEvent) {});
    cq->getCompletionQueue()->Shutdown();
    ASSERT_TRUE(waitFor([&] { return logs.contains("CQ is shutdown and fully drained"); }));
    listener.stop();
}

TEST(GrpcListener, EndsWhenItsQueueIsGone)
{
    LogCapture logs;
    auto cq = std::make_shared<CompletionQueueWrapperImplBase<grpc::CompletionQueue>>(
        std::make_unique<grpc::CompletionQueue>());
    GrpcListenerImpl listener{std::weak_ptr<ICompletionQueue>(cq)};
    listener.setGrpcEventPublisherAndStart([](GrpcEvent) {});
    cq->shutdownAndFlush();
    cq.reset();
    ASSERT_TRUE(waitFor([&] {
        return logs.contains("CQ is already deleted, break the listening loop") ||
               logs.contains("CQ is shutdown and fully drained");
    }));
    listener.stop();
}

TEST(CallbackDispatch, HostCallbacksRunInOrderOnOneThreadShieldedFromThrows)
{
    LogCapture logs;
    auto processor = makeCallbackProcessor();
    ApiEventSignals hub(processor.get());
    std::vector<std::string> calls;
    std::set<std::thread::id> threads;
    const LoginRequestEvent* first = nullptr;
    const LoginRequestEvent* second = nullptr;
    int syncCalls = 0;
    hub.connect<NewCallRequestEvent>([&](const NewCallRequestEvent&) { ++syncCalls; }, false);
    hub.connect<LoginRequestEvent>(
        [&, count = 0](const LoginRequestEvent& e) mutable {
            first = &e;
            threads.insert(std::this_thread::get_id());
            // Each dispatch runs a fresh copy of the subscribed callable.
            calls.push_back("a" + std::to_string(++count) + " " + e.reqId);
        },
        true);
    hub.connect<LoginRequestEvent>(
        [&](const LoginRequestEvent& e) {
            second = &e;
            threads.insert(std::this_thread::get_id());
            calls.push_back("b " + e.reqId);
        },
        true);
    hub.connect<LogoutRequestEvent>([](const LogoutRequestEvent&) { throw 42; }, true);
    hub.connect<ConfigEvent>(Callback<ConfigEvent>(), true);

    hub.emit(NewCallRequestEvent{"n"});
    EXPECT_EQ(syncCalls, 1); // synchronous slots run on the emitting thread
    processor->start();
    hub.emit(LoginRequestEvent{"1", "u", std::nullopt});
    hub.emit(LogoutRequestEvent{"2", "u"});
    hub.emit(ConfigEvent{"3", "{}"});
    hub.emit(LoginRequestEvent{"4", "u", std::nullopt});
    processor->stop();

    EXPECT_EQ(calls, (std::vector<std::string>{"a1 1", "b 1", "a1 4", "b 4"}));
    EXPECT_EQ(first, second);
    EXPECT_EQ(threads.size(), 1u);
    EXPECT_NE(*threads.begin(), std::this_thread::get_id());
    EXPECT_TRUE(logs.contains("operator ()(): calls::sdk::LogoutRequestEvent callback failed"));
    EXPECT_TRUE(logs.contains("failed to dispatch a callback async. because of unknown exception"));
    EXPECT_TRUE(logs.contains("operator ()(): calls::sdk::ConfigEvent callback failed"));

    // After the callback processor stopped, events reach no callback.
    hub.emit(LoginRequestEvent{"5", "u", std::nullopt});
    EXPECT_EQ(calls.size(), 4u);
}

} // namespace
} // namespace calls::sdk::test
