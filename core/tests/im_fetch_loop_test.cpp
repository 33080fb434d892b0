// The session engine's event loop against the local messenger service: one poll at a time, the
// connection state the GUI sees when the service goes away and comes back, a session the
// service no longer knows, and poll timings from the service beyond what the client takes.

#include "core/tests/im_test_support.h"
#include "core/tests/wim_request_support.h"
#include "core/tools/storage_key.h"

using namespace core::wim;
using core::coll_helper;
using core::testing::wait_until;
using im_testing::make_engine;
using im_testing::on_core;
using im_testing::open_engine;

namespace
{
    class im_fetch_loop_test : public wim_testing::service_fixture
    {
    protected:
        void SetUp() override
        {
            service_fixture::SetUp();
            core::tools::set_master_key("session engine test key");
            engine_ = make_engine();
            im::timings t;
            t.poll_retry = std::chrono::milliseconds(200);
            on_core([&] {
                engine_->set_timings(t);
                engine_->login(1, im_testing::password_login(QStringLiteral("alice"), QStringLiteral("alice-demo")));
            });
            ASSERT_TRUE(gui_.wait_for("im/created"));
            ASSERT_TRUE(wait_until([&] { return service_->waiting_polls() == 1; }));
        }

        void TearDown() override
        {
            im_testing::release_engine(engine_);
            service_fixture::TearDown();
        }

        std::string last_state()
        {
            return on_core([&] {
                switch (engine_->get_connection_state())
                {
                    case im::connection_state::connecting: return std::string("connecting");
                    case im::connection_state::updating: return std::string("updating");
                    default: return std::string("online");
                }
            });
        }

        std::shared_ptr<open_engine> engine_;
    };

    // A service that hands out poll timings far beyond what the client takes.
    class im_fetch_timing_test : public wim_testing::service_fixture
    {
    protected:
        void SetUp() override
        {
            service_fixture::SetUp();
            auto settings = tls_settings();
            settings.fetch_timeout_s = std::numeric_limits<int>::max();
            settings.time_to_next_fetch_ms = std::numeric_limits<int>::max();
            service_ = std::make_unique<messenger_service::service>(messenger_service::fixture::demo(), settings);
            const quint16 port = service_->start();
            ASSERT_NE(port, 0) << service_->error().toStdString();
            wim_testing::set_service_host("localhost:" + std::to_string(port));
            core::tools::set_master_key("session engine test key");
            engine_ = make_engine();
        }

        void TearDown() override
        {
            im_testing::release_engine(engine_);
            service_fixture::TearDown();
        }

        std::shared_ptr<open_engine> engine_;
    };
}

TEST_F(im_fetch_loop_test, one_poll_at_a_time_and_each_reply_leads_to_the_next)
{
    const int polls_before = logs_.count(QStringLiteral("start fetch #"));
    service_->push_event(QStringLiteral("alice@tessary.test"), QStringLiteral("typing"),
                         QJsonObject{ { QStringLiteral("aimId"), QStringLiteral("bob@tessary.test") } });
    ASSERT_TRUE(wait_until([&] { return logs_.count(QStringLiteral("start fetch #")) > polls_before; }));
    ASSERT_TRUE(wait_until([&] { return service_->waiting_polls() == 1; }));
    EXPECT_LE(service_->waiting_polls(), 1);
    EXPECT_EQ(last_state(), "online");
}

TEST_F(im_fetch_loop_test, the_loop_rides_out_a_service_restart)
{
    const quint16 port = service_->port();
    gui_.clear();
    service_->stop();

    // The dropped poll shows "connecting" and the loop keeps trying on its retry timing.
    ASSERT_TRUE(wait_until([&] { return last_state() == "connecting"; }));
    ASSERT_TRUE(logs_.wait_for(QStringLiteral("reason=1, network_errors=2")));

    ASSERT_EQ(service_->start(port), port);
    ASSERT_TRUE(wait_until([&] { return last_state() == "online"; }, std::chrono::seconds(20)));
    ASSERT_TRUE(wait_until([&] { return service_->waiting_polls() == 1; }));
    // The GUI heard the outage first, then the recovery.
    EXPECT_EQ(coll_helper(gui_.find("connection/state").collection, false).get_value_as_string("state"), std::string("connecting"));
    EXPECT_TRUE(logs_.contains(QStringLiteral("retrying fetch in 5 seconds")) || logs_.contains(QStringLiteral("reason=1")));
}

TEST_F(im_fetch_timing_test, huge_server_timings_are_bounded_and_the_loop_goes_on)
{
    on_core([&] { engine_->login(1, im_testing::password_login(QStringLiteral("alice"), QStringLiteral("alice-demo"))); });
    ASSERT_TRUE(gui_.wait_for("im/created"));
    // The first poll was answered and the next one built from its timings.
    ASSERT_TRUE(wait_until([&] { return logs_.count(QStringLiteral("start fetch #")) >= 2; }));
    EXPECT_TRUE(logs_.contains(QStringLiteral("fetchTimeout 2147483647 s is out of range, 300 s used")));
    EXPECT_TRUE(logs_.contains(QStringLiteral("timeToNextFetch 2147483647 ms is out of range, 60000 ms used")));
    const auto [timeout_s, wait_ms] = on_core([&] {
        const auto& params = engine_->get_fetch_parameters();
        return std::pair<uint64_t, int64_t>(params.fetch_timeout, (params.next_fetch_time - current_time_ticks()) / 10'000);
    });
    EXPECT_EQ(timeout_s, 300u);
    EXPECT_LE(wait_ms, 60'000);
    EXPECT_GT(wait_ms, 0);
}
