#include <gtest/gtest.h>

#include <pthread.h>

#include <future>
#include <latch>

#include "core/async_task.h"
#include "core/core_dispatcher.h"
#include "core/core_gui_settings.h"
#include "core/main_thread.h"
#include "core/scheduler.h"
#include "core/tools/threadpool.h"
#include "test_support.h"

using namespace std::chrono_literals;
using core::testing::linked_core;
using core::testing::log_capture;
using core::testing::wait_until;

namespace
{
    std::string current_thread_name()
    {
        char name[32] = {};
        pthread_getname_np(pthread_self(), name, sizeof(name));
        return name;
    }

    // Runs `f` on "core main" and waits for it.
    void on_core_main(std::function<void()> f)
    {
        std::promise<void> done;
        core::g_core->execute_core_context([&] {
            f();
            done.set_value();
        });
        done.get_future().wait();
    }
}

TEST(ThreadPool, RunsInQueueOrderSkipsEmptyAndCancelledWork)
{
    std::vector<std::string> events;
    std::mutex m;
    auto record = [&](std::string e) {
        std::lock_guard lock(m);
        events.push_back(std::move(e));
    };
    {
        std::latch hold(1);
        core::tools::threadpool pool("pool test", 1);
        pool.set_duration_callback([&](std::chrono::milliseconds, const QString& name) { record("done " + name.toStdString()); });
        pool.push_back([&] { hold.wait(); }, -1, "blocker");
        pool.push_back({}, -1, "empty");
        pool.push_back([&] { record("ran cancelled"); }, -1, "cancelled", [] { return true; });
        pool.push_back([&] { record("ran a"); }, -1, "a");
        pool.push_back([&] { record("ran b"); }, -1, "b");
        hold.count_down();
    }
    const std::vector<std::string> expected = { "done blocker", "done cancelled", "ran a", "done a", "ran b", "done b" };
    EXPECT_EQ(events, expected);
}

TEST(ThreadPool, RaiseTaskMovesOnlyTheFirstMatchToTheHead)
{
    struct raise_case
    {
        int64_t raise;
        std::string expected;
    };
    const raise_case cases[] = {
        { -1, "1234" },  // no id: nothing moves
        { 99, "1234" },  // not queued
        { 1, "1234" },   // already at the head
        { 3, "3124" },   // the first of the two tasks with id 3
    };
    for (const auto& c : cases)
    {
        std::string order;
        {
            std::latch hold(1);
            core::tools::threadpool pool("raise test", 1);
            pool.push_back([&] { hold.wait(); });
            pool.push_back([&] { order += '1'; }, 1);
            pool.push_back([&] { order += '2'; }, 2);
            pool.push_back([&] { order += '3'; }, 3);
            pool.push_back([&] { order += '4'; }, 3);
            pool.raise_task(c.raise);
            hold.count_down();
        }
        EXPECT_EQ(order, c.expected) << "raise " << c.raise;
    }
}

TEST(ThreadPool, DestructorDrainsQueueAndRefusesLateWork)
{
    std::atomic<bool> refused = false;
    std::atomic<bool> later_ran = false;
    auto pool = std::make_unique<core::tools::threadpool>("drain test", 1);
    auto* raw = pool.get();
    pool->push_back([&, raw] {
        // Keeps queueing until the destructor has set the stop flag.
        while (raw->push_back({}))
            std::this_thread::sleep_for(1ms);
        refused = true;
    });
    pool->push_back([&] { later_ran = true; });
    pool.reset();
    EXPECT_TRUE(refused);
    EXPECT_TRUE(later_ran);
}

TEST(ThreadPool, APoolReleasedByItsOwnTaskRunsWhatIsQueuedAndStops)
{
    // The last owner of a pool can be a task of that pool: an archive whose last user lets go
    // inside one of its own tasks. The pool then ends on its own worker thread.
    for (int round = 0; round < 50; ++round)
    {
        auto pool = std::make_shared<core::tools::threadpool>("self release", 1, core::tools::threadpool::thread_exit_function{}, true);
        std::atomic<int> ran = 0;
        std::promise<void> released;
        std::latch queued(1);
        pool->push_back([&ran, &queued, owner = pool] {
            queued.wait();
            ++ran;
        });
        for (int i = 0; i < 20; ++i)
            pool->push_back([&ran] { ++ran; });
        // The task above now holds the last reference; it drops it when it ends.
        std::weak_ptr<core::tools::threadpool> weak = pool;
        pool->push_back([&released, weak] {
            while (!weak.expired())
                std::this_thread::yield();
            released.set_value();
        });
        pool.reset();
        queued.count_down();
        ASSERT_EQ(released.get_future().wait_for(10s), std::future_status::ready);
        EXPECT_EQ(ran, 21);
    }
}

TEST(ThreadPool, TimingLinesAndThreadNames)
{
    log_capture logs;
    std::string name;
    {
        core::tools::threadpool pool("a_very_long_pool_name", 1, {}, true);
        pool.push_back([&] { name = current_thread_name(); }, -1, "timed");
        pool.push_back([] {}, -1, "skipped", [] { return true; });
    }
    EXPECT_EQ(name, "a_very_long_poo");
    EXPECT_TRUE(logs.contains("async_task<timed>: waited "));
    EXPECT_TRUE(logs.contains("async_task<timed>: executed "));
    EXPECT_TRUE(logs.contains("async_task<skipped>: executed "));
}

TEST(MainThread, WatchdogReportsTasksOverTwoHundredMilliseconds)
{
    log_capture logs;
    std::thread::id worker;
    {
        core::main_thread thread;
        thread.execute_core_context([&] { worker = std::this_thread::get_id(); });
        thread.execute_core_context([] { std::this_thread::sleep_for(260ms); });
        thread.execute_core_context([] {});
        ASSERT_TRUE(wait_until([&] { return logs.contains("CORE LOCKED"); }));
        EXPECT_EQ(thread.get_core_thread_id(), worker);
    }
    EXPECT_EQ(logs.count("CORE LOCKED for "), 1);
    EXPECT_TRUE(logs.contains("ms by []"));
}

TEST(AsyncExecuter, ResultsComeBackOnCoreMain)
{
    linked_core core;
    log_capture logs;

    std::unique_ptr<core::async_executer> executer;
    on_core_main([&] { executer = std::make_unique<core::async_executer>("fetch", 1); });
    EXPECT_TRUE(logs.contains("async_executer[fetch] pool size = 1"));

    std::promise<std::pair<int32_t, bool>> delivered;
    std::string worker_name;
    on_core_main([&] {
        auto handlers = executer->run_async_function([&] {
            worker_name = current_thread_name();
            return -1;
        });
        handlers->on_result_ = [&](int32_t result) { delivered.set_value({ result, core::g_core->is_core_thread() }); };
    });
    const auto [result, on_core] = delivered.get_future().get();
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(on_core);
    EXPECT_EQ(worker_name, "ae_fetch");

    // A task object outlives the caller's pointer until it has run; a typed result arrives too.
    struct counting_task : core::async_task
    {
        explicit counting_task(std::atomic<int>& alive) : alive_(alive) { ++alive_; }
        ~counting_task() override { --alive_; }
        int32_t execute() override { return alive_.load(); }
        std::atomic<int>& alive_;
    };
    std::atomic<int> alive = 0;
    std::promise<int32_t> task_result;
    std::promise<QString> text_result;
    on_core_main([&] {
        executer->run_async_task(std::make_shared<counting_task>(alive))->on_result_ = [&](int32_t r) { task_result.set_value(r); };
        executer->run_t_async_function<QString>([] { return QStringLiteral("text"); })->on_result_ = [&](QString t) {
            text_result.set_value(t);
        };
        executer->run_async_function([] { return 5; }); // nobody listens: no call, no error
    });
    EXPECT_EQ(task_result.get_future().get(), 1);
    EXPECT_EQ(text_result.get_future().get(), QStringLiteral("text"));
    EXPECT_TRUE(wait_until([&] { return alive == 0; }));

    // From another thread than "core main" the handler goes in with the function: every quick
    // result still finds it, on "core main".
    std::atomic<int> on_main = 0;
    for (int i = 0; i < 20; ++i)
        executer->run_async_function_with_handler([] { return 7; }, [&](int32_t r) {
            if (r == 7 && core::g_core->is_core_thread())
                ++on_main;
        });
    EXPECT_TRUE(wait_until([&] { return on_main == 20; }));

    on_core_main([&] { executer.reset(); });
}

TEST(Scheduler, SingleShotAndPeriodicTimersPostInRegistrationOrder)
{
    std::mutex m;
    std::vector<std::string> posts;
    const auto started = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration single_shot_delay{};

    core::scheduler sched([&](std::function<void()> f) {
        std::lock_guard lock(m);
        f();
    });
    auto post_count = [&](const std::string& what) {
        std::lock_guard lock(m);
        return std::count(posts.begin(), posts.end(), what);
    };

    const auto once = sched.add_single_shot_timer(
        [&] {
            single_shot_delay = std::chrono::steady_clock::now() - started;
            posts.push_back("once");
        },
        250ms);
    const auto a = sched.add_timer([&] { posts.push_back("a"); }, 0ms);
    const auto b = sched.add_timer([&] { posts.push_back("b"); }, 0ms);
    EXPECT_LT(once, a);
    EXPECT_LT(a, b);

    ASSERT_TRUE(wait_until([&] { return post_count("once") == 1 && post_count("b") >= 5; }));
    sched.stop_timer(once); // already gone: no effect
    sched.stop_timer(a);
    sched.stop_timer(b);
    std::this_thread::sleep_for(300ms);

    std::lock_guard lock(m);
    EXPECT_GE(single_shot_delay, 250ms);
    EXPECT_EQ(std::count(posts.begin(), posts.end(), "once"), 1);
    // Every tick posts a before b.
    std::vector<std::string> ab;
    std::copy_if(posts.begin(), posts.end(), std::back_inserter(ab), [](const std::string& s) { return s != "once"; });
    ASSERT_EQ(ab.size() % 2, 0u);
    for (size_t i = 0; i < ab.size(); i += 2)
    {
        EXPECT_EQ(ab[i], "a");
        EXPECT_EQ(ab[i + 1], "b");
    }
}

TEST(Scheduler, DispatcherTimersRunOnCoreMain)
{
    linked_core core;
    std::promise<bool> fired;
    int32_t id = 0;
    on_core_main([&] { id = core::g_core->add_single_shot_timer([&] { fired.set_value(core::g_core->is_core_thread()); }, 100ms); });
    EXPECT_GT(id, 0);
    EXPECT_TRUE(fired.get_future().get());
}
