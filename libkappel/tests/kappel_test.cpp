// The remote configuration client against a scripted service: answers, cache, queue and reset.
// The client is one object per process, so the tests share it and re-initialise it each time.

#include "libkappel/src/kappel.h"
#include "libkappel/src/kappel_impl/kappel_impl.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>

using namespace std::chrono_literals;

namespace
{
    // What the send helper answers, in order; a held answer waits until released.
    struct fake_service
    {
        struct answer
        {
            bool sent = true;
            int32_t status = 200;
            std::string body;
        };

        std::mutex mutex;
        std::condition_variable cv;
        std::deque<answer> answers;
        std::vector<std::string> urls;
        bool hold = false;
        bool holding = false;

        std::vector<std::string> saved;
        std::vector<std::string> updates;
        std::string cache; // what the load helper returns

        bool send(const std::string& url, std::string& body, int32_t& status)
        {
            std::unique_lock lock(mutex);
            urls.push_back(url);
            holding = true;
            cv.notify_all();
            cv.wait(lock, [this] { return !hold; });
            holding = false;
            if (answers.empty())
                return false;
            answer a = answers.front();
            answers.pop_front();
            body = a.body;
            status = a.status;
            return a.sent;
        }

        void wait_holding()
        {
            std::unique_lock lock(mutex);
            ASSERT_TRUE(cv.wait_for(lock, 5s, [this] { return holding; }));
        }

        void release()
        {
            std::lock_guard lock(mutex);
            hold = false;
            cv.notify_all();
        }

        std::string last_url()
        {
            std::lock_guard lock(mutex);
            return urls.empty() ? std::string() : urls.back();
        }
    };

    fake_service* service = nullptr;

    kappellib::kappel_config make_config(bool with_send_helper = true)
    {
        kappellib::kappel_config config("https://kappel.example/v1", "9A8B-key", 2);
        if (with_send_helper)
            config.set_send_helper([](const std::string& url, std::string& body, int32_t& status) { return service->send(url, body, status); });
        config.set_update_callback([](const std::string& json) {
            std::lock_guard lock(service->mutex);
            service->updates.push_back(json);
        });
        config.set_save_helper([](const std::wstring&, const std::string& text) {
            std::lock_guard lock(service->mutex);
            service->saved.push_back(text);
            return true;
        });
        config.set_load_helper([](const std::wstring&) { return service->cache; });
        return config;
    }

    int update_and_wait()
    {
        std::promise<int> done;
        auto result = done.get_future();
        kappellib::update_data([&done](int code) { done.set_value(code); });
        if (result.wait_for(5s) != std::future_status::ready)
            return -1;
        // The update thread still holds the promise while it sets it: it ends before the promise goes.
        EXPECT_TRUE(kappellib::wait_for_updates(5s));
        return result.get();
    }

    const std::string good_answer = R"({"config_v":7,"cond_s":"c1","segments":{"exp":"a b","grp":"x&y","empty":""},)"
                                    R"("config":{"flag":true,"count":5,"big":4294967296,"ratio":0.5,"name":"kappel","obj":{"k":[1, 2]}}})";

    class kappel_test : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            service = &fake;
            kappellib::reset(false);
            kappellib::init(make_config(), L"");
            std::lock_guard lock(fake.mutex);
            fake.updates.clear();
        }

        void TearDown() override
        {
            fake.release();
            kappellib::reset(false);
            // No update thread of this test reaches the next one or its destroyed fake.
            EXPECT_TRUE(kappellib::wait_for_updates(30s));
        }

        fake_service fake;
    };
}

// Runs first: the process-wide client has never been initialised.
TEST(kappel_before_init, updates_fail_and_getters_give_defaults)
{
    fake_service fake;
    service = &fake;
    EXPECT_EQ(update_and_wait(), kappellib::no_configuration);
    EXPECT_TRUE(kappellib::get_bool("flag", true));
    EXPECT_EQ(kappellib::get_int("count", 3), 3);
    EXPECT_TRUE(kappellib::get_segments().isEmpty());
}

TEST_F(kappel_test, accepted_answer_is_saved_announced_and_read_through_getters)
{
    fake.answers.push_back({true, 200, good_answer});
    EXPECT_EQ(update_and_wait(), kappellib::success);

    ASSERT_EQ(fake.saved.size(), 1u);
    EXPECT_EQ(fake.saved[0], good_answer); // the whole answer, as received
    ASSERT_EQ(fake.updates.size(), 1u);
    EXPECT_EQ(fake.updates[0], R"({"flag":true,"count":5,"big":4294967296,"ratio":0.5,"name":"kappel","obj":{"k":[1,2]}})");

    EXPECT_TRUE(kappellib::get_bool("flag", false));
    EXPECT_EQ(kappellib::get_int("count", 0), 5);
    EXPECT_EQ(kappellib::get_int("big", -1), -1);
    EXPECT_EQ(kappellib::get_uint("big", 9u), 9u);
    EXPECT_EQ(kappellib::get_int64("big", 0), 4294967296LL);
    EXPECT_EQ(kappellib::get_double("ratio", 0), 0.5);
    EXPECT_EQ(kappellib::get_double("count", 1.25), 1.25); // an integer literal is no double
    EXPECT_EQ(kappellib::get_bool("count", false), false); // 5 is no bool
    EXPECT_EQ(kappellib::get_string("name", "x"), "kappel");
    EXPECT_EQ(kappellib::get_qstring("name", QStringLiteral("x")), QStringLiteral("kappel"));
    EXPECT_EQ(kappellib::get_qstring("count", QStringLiteral("x")), QStringLiteral("x"));
    EXPECT_EQ(kappellib::get_json("obj", "none"), R"({"k":[1,2]})");
    EXPECT_EQ(kappellib::get_json("name", "none"), "none");
    EXPECT_EQ(kappellib::get_string("missing", std::string("d")), "d");

    const auto segments = kappellib::get_segments();
    EXPECT_EQ(segments.size(), 2); // the empty value is skipped
    EXPECT_EQ(segments.value("exp").toString(), QStringLiteral("a b"));

    // The next request carries the version, the condition string and the encoded segments.
    fake.answers.push_back({true, 304, ""});
    kappellib::add_parameter("account", "Jürgen & co");
    EXPECT_EQ(update_and_wait(), kappellib::success);
    EXPECT_EQ(fake.last_url(), "https://kappel.example/v1?kelvo_id=9A8B-key&app_env=Release&config_v=7&cond_s=c1"
                               "&account=J%C3%BCrgen%20%26%20co&segments=a%20b,x%26y");
}

TEST_F(kappel_test, not_modified_or_failed_requests_keep_the_configuration)
{
    fake.answers.push_back({true, 200, good_answer});
    ASSERT_EQ(update_and_wait(), kappellib::success);
    fake.saved.clear();
    fake.updates.clear();

    struct
    {
        fake_service::answer answer;
        int expected;
    } cases[] = {
        {{true, 304, ""}, kappellib::success},
        {{true, 500, good_answer}, kappellib::request_failed},
        {{false, 200, good_answer}, kappellib::request_failed},
        {{true, 200, R"({"config_v":"8","cond_s":"c","config":{}})"}, kappellib::wrong_data},
        {{true, 200, R"({"config_v":8,"config":{}})"}, kappellib::wrong_data},
        {{true, 200, R"({"config_v":8,"cond_s":"c"})"}, kappellib::wrong_data},
        {{true, 200, R"({"config_v":8,"cond_s":"c","segments":[],"config":{}})"}, kappellib::wrong_data},
        {{true, 200, R"({"config_v":2147483648,"cond_s":"c","config":{}})"}, kappellib::wrong_data},
        {{true, 200, "not json"}, kappellib::wrong_data},
        {{true, 200, ""}, kappellib::wrong_data},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer.body + " status " + std::to_string(c.answer.status));
        fake.answers.push_back(c.answer);
        EXPECT_EQ(update_and_wait(), c.expected);
        EXPECT_EQ(kappellib::get_int("count", 0), 5);
    }
    EXPECT_TRUE(fake.saved.empty());
    EXPECT_TRUE(fake.updates.empty());
    EXPECT_NE(fake.last_url().find("config_v=7&cond_s=c1"), std::string::npos);
}

TEST_F(kappel_test, answer_without_segments_drops_them_from_the_next_request)
{
    fake.answers.push_back({true, 200, good_answer});
    ASSERT_EQ(update_and_wait(), kappellib::success);
    fake.answers.push_back({true, 200, R"({"config_v":8,"cond_s":"c2","config":{"count":6}})"});
    ASSERT_EQ(update_and_wait(), kappellib::success);
    EXPECT_EQ(kappellib::get_int("count", 0), 6);
    EXPECT_FALSE(kappellib::get_bool("flag", false)); // the whole object was replaced
    EXPECT_TRUE(kappellib::get_segments().isEmpty());
    fake.answers.push_back({true, 304, ""});
    ASSERT_EQ(update_and_wait(), kappellib::success);
    EXPECT_EQ(fake.last_url().find("segments"), std::string::npos);
}

TEST_F(kappel_test, condition_string_from_the_answer_is_encoded_in_the_next_request)
{
    // The service's condition string is opaque text: its "&", "=", "#" and blanks must not add
    // query parameters of their own or cut the address.
    fake.answers.push_back({true, 200, R"({"config_v":3,"cond_s":"a b&kelvo_id=x#frag/ü","config":{}})"});
    ASSERT_EQ(update_and_wait(), kappellib::success);
    fake.answers.push_back({true, 304, ""});
    ASSERT_EQ(update_and_wait(), kappellib::success);
    EXPECT_EQ(fake.last_url(), "https://kappel.example/v1?kelvo_id=9A8B-key&app_env=Release&config_v=3"
                               "&cond_s=a%20b%26kelvo_id%3Dx%23frag%2F%C3%BC");
}

TEST_F(kappel_test, missing_send_helper_is_reported)
{
    kappellib::init(make_config(false), L"");
    EXPECT_EQ(update_and_wait(), kappellib::no_send_helper);
}

TEST_F(kappel_test, reset_cancels_queued_and_running_updates_and_removes_the_cache)
{
    fake.answers.push_back({true, 200, good_answer});
    ASSERT_EQ(update_and_wait(), kappellib::success);

    const QString cache_file = QDir::tempPath() + "/kappel-test-" + QString::number(QCoreApplication::applicationPid()) + ".stg";
    {
        QFile f(cache_file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("cached");
    }
    kappellib::init(make_config(), cache_file.toStdWString()); // cache does not parse: ignored
    fake.updates.clear();

    {
        std::lock_guard lock(fake.mutex);
        fake.hold = true;
    }
    fake.answers.push_back({true, 200, good_answer});
    std::promise<int> running, queued;
    kappellib::update_data([&running](int code) { running.set_value(code); });
    kappellib::update_data([&queued](int code) { queued.set_value(code); });
    fake.wait_holding();

    kappellib::reset(true);
    auto queued_result = queued.get_future();
    ASSERT_EQ(queued_result.wait_for(0s), std::future_status::ready); // told at once
    EXPECT_EQ(queued_result.get(), kappellib::cancelled);
    EXPECT_FALSE(QFile::exists(cache_file));
    ASSERT_FALSE(fake.updates.empty());
    EXPECT_EQ(fake.updates.back(), "");
    EXPECT_EQ(kappellib::get_int("count", 0), 0);

    fake.release();
    auto running_result = running.get_future();
    ASSERT_EQ(running_result.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(running_result.get(), kappellib::cancelled); // its answer is dropped
    EXPECT_EQ(kappellib::get_int("count", 0), 0);

    fake.answers.push_back({true, 304, ""});
    ASSERT_EQ(update_and_wait(), kappellib::success);
    EXPECT_EQ(fake.last_url().find("config_v"), std::string::npos);
    EXPECT_EQ(fake.last_url().find("cond_s"), std::string::npos);
}

TEST_F(kappel_test, waiting_for_updates_returns_once_the_running_update_has_ended)
{
    EXPECT_TRUE(kappellib::wait_for_updates(0s)); // none runs

    {
        std::lock_guard lock(fake.mutex);
        fake.hold = true;
    }
    fake.answers.push_back({true, 200, good_answer});
    std::atomic<int> code{-1};
    kappellib::update_data([&code](int c) { code = c; });
    fake.wait_holding();
    kappellib::reset(false);
    EXPECT_FALSE(kappellib::wait_for_updates(0s)); // its request is still under way

    auto waiting = std::async(std::launch::async, [] { return kappellib::wait_for_updates(30s); });
    fake.release();
    ASSERT_EQ(waiting.wait_for(30s), std::future_status::ready);
    EXPECT_TRUE(waiting.get());
    EXPECT_EQ(code, kappellib::cancelled); // its callback ran before the wait ended
}

TEST_F(kappel_test, init_takes_the_cached_answer_at_once)
{
    fake.cache = good_answer;
    kappellib::init(make_config(), L"kappel.stg");
    EXPECT_EQ(kappellib::get_int("count", 0), 5);
    ASSERT_EQ(fake.updates.size(), 1u);

    kappellib::reset(false);
    fake.updates.clear();
    fake.cache.clear();
    kappellib::init(make_config(), L"kappel.stg"); // nothing cached: nothing announced
    EXPECT_TRUE(fake.updates.empty());
    EXPECT_EQ(kappellib::get_int("count", 0), 0);
}

TEST(kappel_names, environment_names_and_query_encoding)
{
    EXPECT_EQ(kappellib::env_name(0), "Develop");
    EXPECT_EQ(kappellib::env_name(1), "Beta");
    EXPECT_EQ(kappellib::env_name(2), "Release");
    EXPECT_EQ(kappellib::env_name(7), "Unknown");
    EXPECT_EQ(kappellib::url_encode("aZ09-._~ /&%\"ü"), "aZ09-._~%20%2F%26%25%22%C3%BC");
}
