// The send queue: priorities and the two lines with their limits, one request per method name
// and line at a time, the hold after "too fast", the lock, clearing, and the retry bookkeeping
// it keeps on each request.

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/configuration/features.h"
#include "core/tests/wim_request_support.h"
#include "core/wim/wim_packet.h"
#include "core/wim/wim_send_thread.h"

using namespace core::wim;
using core::testing::wait_until;
using wim_testing::run_on_core;

namespace
{
    // What the fake requests did: the order they started in and the results their callers heard.
    struct journal
    {
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<std::string> started;
        std::map<std::string, bool> released;
        std::vector<std::pair<std::string, int32_t>> completed;
        int running = 0;
        bool release_all = false;

        void release(const std::string& name)
        {
            std::lock_guard lock(mutex);
            released[name] = true;
            changed.notify_all();
        }

        std::vector<std::string> started_now()
        {
            std::lock_guard lock(mutex);
            return started;
        }

        // What has started, in name order: requests on different workers start in any order.
        std::vector<std::string> started_set()
        {
            auto names = started_now();
            std::sort(names.begin(), names.end());
            return names;
        }

        std::vector<std::pair<std::string, int32_t>> completed_now()
        {
            std::lock_guard lock(mutex);
            return completed;
        }

        bool wait_started(size_t count)
        {
            return wait_until([&] { return started_now().size() >= count; });
        }

        bool wait_completed(size_t count)
        {
            return wait_until([&] { return completed_now().size() >= count; });
        }
    };

    // A request that runs until the test releases it (by its name) and then gives `result`.
    class fake_packet : public wim_packet
    {
    public:
        fake_packet(journal& j, std::string name, std::string method, int32_t priority, int32_t result = 0,
                    wim_packet_params params = wim_testing::session_params())
            : wim_packet(std::move(params), default_policy())
            , journal_(j)
            , name_(std::move(name))
            , method_(std::move(method))
            , priority_(priority)
            , result_(result)
        {
        }

        int32_t execute() override
        {
            std::unique_lock lock(journal_.mutex);
            journal_.started.push_back(name_);
            ++journal_.running;
            journal_.changed.wait(lock, [&] { return journal_.release_all || journal_.released[name_]; });
            --journal_.running;
            return result_;
        }

        std::string_view get_method() const override { return method_; }
        int32_t get_min_api_version() const override { return min_version; }
        int32_t get_priority() const override { return priority_; }

        int32_t min_version = 71;

    private:
        journal& journal_;
        std::string name_;
        std::string method_;
        int32_t priority_;
        int32_t result_;
    };

    class wim_send_queue_test : public wim_testing::core_fixture
    {
    protected:
        void SetUp() override
        {
            core_fixture::SetUp();
            run_on_core([&] {
                queue_ = std::make_shared<wim_send_thread>();
                queue_->set_queue_limits(10);
            });
        }

        void TearDown() override
        {
            // Let every request end before the queue and the core go.
            {
                std::lock_guard lock(journal_.mutex);
                journal_.release_all = true;
                journal_.changed.notify_all();
            }
            run_on_core([&] { queue_.reset(); });
            core_fixture::TearDown();
        }

        std::shared_ptr<fake_packet> make(std::string name, std::string method, int32_t priority, int32_t result = 0)
        {
            return std::make_shared<fake_packet>(journal_, std::move(name), std::move(method), priority, result);
        }

        void post(std::shared_ptr<wim_packet> packet, const std::string& name)
        {
            run_on_core([&] {
                queue_->post_packet(std::move(packet), [this, name](int32_t result) {
                    std::lock_guard lock(journal_.mutex);
                    journal_.completed.emplace_back(name, result);
                });
            });
        }

        journal journal_;
        std::shared_ptr<wim_send_thread> queue_;
    };
}

TEST_F(wim_send_queue_test, limits_split_the_total_between_the_two_lines)
{
    run_on_core([&] { queue_->set_queue_limits(11); });
    EXPECT_TRUE(logs_.contains(QStringLiteral("Applying new packet queue limits: hi = 6, low = 5")));
    run_on_core([&] { queue_->set_queue_limits(10); });
    EXPECT_TRUE(logs_.contains(QStringLiteral("Applying new packet queue limits: hi = 5, low = 5")));

    transport_testing::set_remote_config(R"({"wim_parallel_packets_count":0})");
    EXPECT_EQ(core::get_wim_parallel_packets_count(), 10);

    // With one request per line, a second one of the hi line waits while the low line still runs.
    run_on_core([&] { queue_->set_queue_limits(2); });
    post(make("hi-1", "a", 45), "hi-1");
    post(make("hi-2", "b", 45), "hi-2");
    post(make("low-1", "c", 2), "low-1");
    ASSERT_TRUE(journal_.wait_started(2));
    EXPECT_EQ(journal_.started_set(), (std::vector<std::string>{ "hi-1", "low-1" }));

    journal_.release("hi-1");
    ASSERT_TRUE(journal_.wait_started(3));
    EXPECT_EQ(journal_.started_now().back(), "hi-2");
}

TEST_F(wim_send_queue_test, one_request_per_method_and_line_at_a_time)
{
    post(make("first", "same", 45), "first");
    post(make("second", "same", 45), "second");
    post(make("other-line", "same", 1), "other-line");
    // The same name in the other line runs beside the first.
    ASSERT_TRUE(journal_.wait_started(2));
    EXPECT_EQ(journal_.started_set(), (std::vector<std::string>{ "first", "other-line" }));

    journal_.release("first");
    ASSERT_TRUE(journal_.wait_started(3));
    EXPECT_EQ(journal_.started_now().back(), "second");
    // The caller heard the first result before the second started.
    EXPECT_EQ(journal_.completed_now().front(), (std::pair<std::string, int32_t>{ "first", 0 }));
}

TEST_F(wim_send_queue_test, waiting_requests_leave_by_priority_then_arrival)
{
    run_on_core([&] {
        queue_->set_queue_limits(2); // one in flight per line
        queue_->lock();
    });
    post(make("late-45", "m1", 45), "late-45");
    post(make("later-45", "m2", 45), "later-45");
    post(make("urgent-40", "m3", 40), "urgent-40");
    post(make("urgent-35", "m4", 35), "urgent-35");
    EXPECT_TRUE(logs_.contains(QStringLiteral("failed to send next packet: sending locked")));
    EXPECT_TRUE(journal_.started_now().empty());

    run_on_core([&] { queue_->unlock(); });
    size_t step = 0;
    for (const char* name : { "urgent-35", "urgent-40", "late-45", "later-45" })
    {
        ++step;
        ASSERT_TRUE(journal_.wait_started(step)) << name;
        EXPECT_EQ(journal_.started_now().size(), step);
        EXPECT_EQ(journal_.started_now().back(), name);
        journal_.release(name);
        ASSERT_TRUE(journal_.wait_completed(step));
    }
}

TEST_F(wim_send_queue_test, a_completion_can_post_the_next_request_of_its_name)
{
    auto second = make("second", "repeat", 45);
    run_on_core([&] {
        queue_->post_packet(make("first", "repeat", 45), [&](int32_t) {
            queue_->post_packet(second, [&](int32_t result) {
                std::lock_guard lock(journal_.mutex);
                journal_.completed.emplace_back("second", result);
            });
        });
    });
    journal_.release("first");
    ASSERT_TRUE(journal_.wait_started(2));
    EXPECT_EQ(journal_.started_now().back(), "second");
}

TEST_F(wim_send_queue_test, too_fast_holds_new_requests_and_failures_grow_the_wait)
{
    auto network = make("network", "net", 45, wpie_network_error);
    auto server = make("server", "srv", 45, wpie_server_error);
    auto too_fast = make("too-fast", "fast", 45, wpie_error_too_fast_sending);
    post(network, "network");
    post(server, "server");
    post(too_fast, "too-fast");
    for (const char* name : { "network", "server", "too-fast" })
        journal_.release(name);
    ASSERT_TRUE(journal_.wait_completed(3));

    // A network failure of a live session costs no attempt and no wait; other failures grow it.
    EXPECT_EQ(network->get_retry_timeout(), 0);
    EXPECT_TRUE(logs_.contains(QStringLiteral("failed to send packet[net]: network error")));
    EXPECT_EQ(server->get_retry_timeout(), 1000);
    EXPECT_EQ(too_fast->get_retry_timeout(), 1000);
    EXPECT_TRUE(logs_.contains(QStringLiteral("send packet error 39, packet srv")));

    // For the next ten seconds nothing is sent: the callers hear 19.
    auto held = make("held", "held", 2);
    post(held, "held");
    ASSERT_TRUE(journal_.wait_completed(4));
    EXPECT_EQ(journal_.completed_now().back(), (std::pair<std::string, int32_t>{ "held", wpie_postponed }));
    EXPECT_EQ(journal_.started_now().size(), 3u);
    const auto lines = logs_.lines().filter(QStringLiteral("post_packet[held] postponed. Timeout remaining: "));
    ASSERT_EQ(lines.size(), 1);
    const int remaining = lines.front().section(QLatin1Char(' '), -2, -2).toInt();
    EXPECT_GT(remaining, 9000);
    EXPECT_LE(remaining, 10000);

    // A network failure of an ended session counts like any other failure.
    auto params = wim_testing::session_params();
    params.stop_handler = [] { return true; };
    auto stopped = std::make_shared<fake_packet>(journal_, "stopped", "stopped", 45, wpie_network_timeout, params);
    auto queue2 = std::shared_ptr<wim_send_thread>();
    run_on_core([&] {
        queue2 = std::make_shared<wim_send_thread>();
        queue2->set_queue_limits(10);
        queue2->post_packet(stopped, [&](int32_t result) {
            std::lock_guard lock(journal_.mutex);
            journal_.completed.emplace_back("stopped", result);
        });
    });
    journal_.release("stopped");
    ASSERT_TRUE(journal_.wait_completed(5));
    EXPECT_EQ(stopped->get_retry_timeout(), 1000);
    run_on_core([&] { queue2.reset(); });
}

TEST_F(wim_send_queue_test, refused_requests_and_clearing)
{
    // No session id and no superapp token: dropped, and the caller hears it was not sent.
    auto invalid = std::make_shared<fake_packet>(journal_, "invalid", "invalid", 45, 0, wim_packet_params{});
    post(invalid, "invalid");
    auto too_new = make("too-new", "too-new", 45);
    too_new->min_version = 100000;
    post(too_new, "too-new");
    ASSERT_TRUE(journal_.wait_completed(2));
    EXPECT_EQ(journal_.completed_now()[0], (std::pair<std::string, int32_t>{ "invalid", wpie_invalid_request }));
    EXPECT_EQ(journal_.completed_now()[1], (std::pair<std::string, int32_t>{ "too-new", wpie_error_api_version_mismatch }));
    EXPECT_TRUE(logs_.contains(QStringLiteral("post_packet[invalid] failed. Invalid packet")));
    EXPECT_TRUE(logs_.contains(QStringLiteral("post_packet[too-new] failed: api version mismatch")));
    EXPECT_TRUE(journal_.started_now().empty());

    // Clearing drops what waits: it never goes out, and its caller hears a network error, so a
    // message waiting there is sent again rather than lost.
    run_on_core([&] { queue_->lock(); });
    post(make("dropped", "dropped", 45), "dropped");
    run_on_core([&] {
        queue_->clear();
        queue_->unlock();
    });
    ASSERT_TRUE(journal_.wait_completed(3));
    EXPECT_EQ(journal_.completed_now()[2], (std::pair<std::string, int32_t>{ "dropped", wpie_network_error }));
    post(make("after", "after", 45), "after");
    ASSERT_TRUE(journal_.wait_started(1));
    EXPECT_EQ(journal_.started_now(), std::vector<std::string>{ "after" });
    journal_.release("after");
    ASSERT_TRUE(journal_.wait_completed(4));
    EXPECT_EQ(journal_.completed_now().back().first, "after");

    // Requests already handed to the three workers, one of them still queued there, all run
    // to their end after a clearing, and their callers hear their results.
    for (const char* name : { "w1", "w2", "w3", "w4" })
        post(make(name, name, 45), name);
    ASSERT_TRUE(journal_.wait_started(4)); // "after" and three of the four
    run_on_core([&] { queue_->clear(); });
    {
        std::lock_guard lock(journal_.mutex);
        journal_.release_all = true;
        journal_.changed.notify_all();
    }
    ASSERT_TRUE(journal_.wait_completed(8));
    auto names = journal_.started_now();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{ "after", "w1", "w2", "w3", "w4" }));
}
