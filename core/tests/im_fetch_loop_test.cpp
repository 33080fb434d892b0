// The session engine's event loop against the local messenger service: one poll at a time, the
// connection state the GUI sees when the service goes away and comes back, what the loop does
// with each kind of answer (a session the service ended, another session or another user in the
// next address, a server clock that moved, hot-start data still coming, an empty address), and
// poll timings from the service beyond what the client takes.

#include <QFile>
#include <QRegularExpression>

#include "core/tests/im_test_support.h"
#include "core/tests/wim_request_support.h"
#include "core/tools/storage_key.h"

using namespace core::wim;
using core::coll_helper;
using core::testing::wait_until;
using im_testing::on_core;

namespace
{
    const QString alice = QStringLiteral("alice@tessary.test");

    // Where the engine keeps the account's session record.
    class loop_engine : public im_testing::open_engine
    {
    public:
        using open_engine::open_engine;
        using im::auth_file_path;
        using im::fetch_file_path;
    };

    class im_fetch_loop_test : public wim_testing::service_fixture
    {
    protected:
        void SetUp() override
        {
            service_fixture::SetUp();
            core::tools::set_master_key("session engine test key");
            ASSERT_NO_FATAL_FAILURE(sign_in());
        }

        void TearDown() override
        {
            im_testing::release_engine(engine_);
            service_fixture::TearDown();
        }

        // A new engine that signs alice in and runs its loop.
        void sign_in()
        {
            im_testing::release_engine(engine_);
            gui_.clear();
            engine_ = im_testing::make_engine<loop_engine>();
            on_core([&] {
                engine_->set_timings(fast_retry());
                engine_->login(1, im_testing::password_login(QStringLiteral("alice"), QStringLiteral("alice-demo")));
            });
            ASSERT_TRUE(gui_.wait_for("im/created"));
            ASSERT_TRUE(wait_until([&] { return service_->waiting_polls() == 1; }));
        }

        // The program starts again with the stored account: its first poll asks for hot-start data.
        void resume()
        {
            const auto files = on_core([&] { return QStringList{ engine_->auth_file_path(), engine_->fetch_file_path() }; });
            ASSERT_TRUE(wait_until([&] { return QFile::exists(files[0]) && QFile::exists(files[1]); }));
            const auto id = on_core([&] { return engine_->get_login_id().id; });
            im_testing::release_engine(engine_);
            // The released engine's poll breaks off instead of waiting at the service.
            service_->drop_polls();
            gui_.clear();
            engine_ = im_testing::make_engine<loop_engine>(id);
            on_core([&] {
                engine_->set_timings(fast_retry());
                engine_->connect();
            });
        }

        static im::timings fast_retry()
        {
            im::timings t;
            t.poll_retry = std::chrono::milliseconds(200);
            return t;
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

        int polls_started() { return logs_.count(QStringLiteral("start fetch #")); }

        // The most polls that were started and not yet finished at one time, from the log's order.
        int most_polls_at_once()
        {
            static const QRegularExpression started(QStringLiteral("start fetch #"));
            static const QRegularExpression ended(QStringLiteral("fetch #\\d+ (finished|failed)"));
            int open = 0;
            int most = 0;
            for (const auto& line : logs_.lines())
            {
                if (started.match(line).hasMatch())
                    most = std::max(most, ++open);
                else if (ended.match(line).hasMatch())
                    --open;
            }
            return most;
        }

        std::shared_ptr<loop_engine> engine_;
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
            engine_ = im_testing::make_engine<im_testing::open_engine>();
        }

        void TearDown() override
        {
            im_testing::release_engine(engine_);
            service_fixture::TearDown();
        }

        std::shared_ptr<im_testing::open_engine> engine_;
    };
}

TEST_F(im_fetch_loop_test, one_poll_at_a_time_and_each_reply_leads_to_the_next)
{
    for (int i = 0; i < 5; ++i)
    {
        const int before = polls_started();
        service_->push_event(alice, QStringLiteral("typing"), QJsonObject{ { QStringLiteral("aimId"), QStringLiteral("bob@tessary.test") } });
        ASSERT_TRUE(wait_until([&] { return polls_started() > before && service_->waiting_polls() == 1; })) << i;
        // Exactly one new poll for each answer.
        EXPECT_EQ(polls_started(), before + 1) << i;
    }
    EXPECT_EQ(most_polls_at_once(), 1);
    EXPECT_EQ(last_state(), "online");
}

TEST_F(im_fetch_loop_test, the_loop_rides_out_a_service_restart)
{
    const quint16 port = service_->port();
    gui_.clear();
    service_->stop();

    // The dropped poll shows "connecting" and the loop keeps trying on its retry timing, each
    // try counted as one more network failure.
    ASSERT_TRUE(wait_until([&] { return last_state() == "connecting"; }));
    ASSERT_TRUE(logs_.wait_for(QStringLiteral("reason=1, network_errors=2")));
    EXPECT_TRUE(logs_.contains(QStringLiteral("reason=1, network_errors=1")));
    EXPECT_FALSE(logs_.contains(QStringLiteral("retrying fetch in 5 seconds"))) << "a network failure is not an error of the request";

    ASSERT_EQ(service_->start(port), port);
    ASSERT_TRUE(wait_until([&] { return last_state() == "online"; }, std::chrono::seconds(20)));
    ASSERT_TRUE(wait_until([&] { return service_->waiting_polls() == 1; }));
    // The GUI heard the outage first, then the recovery; the poll after the recovery counts no failures.
    const auto states = gui_.find_all("connection/state");
    ASSERT_GE(states.size(), 2u);
    EXPECT_EQ(coll_helper(states.front().collection, false).get_value_as_string("state"), std::string("connecting"));
    EXPECT_EQ(coll_helper(states.back().collection, false).get_value_as_string("state"), std::string("online"));
    ASSERT_TRUE(logs_.wait_for(QStringLiteral("is_first=0, reason=0, network_errors=0")));
    EXPECT_EQ(most_polls_at_once(), 1);
}

TEST_F(im_fetch_loop_test, each_kind_of_answer_ends_or_continues_the_loop)
{
    enum class outcome
    {
        logged_out,      // "force_logout" and no further poll
        loop_ends,       // no further poll and no logout
        continues,       // the next poll follows
        new_session,     // the session starts again and its loop runs
    };
    struct
    {
        const char* name;
        bool hotstart; // the first poll of a resumed account
        QJsonObject answer;
        outcome expected;
        QString log; // a line the loop writes for this answer ("" for none)
        bool clear_data = false;
        std::string state = "online"; // "updating" when the GUI hears it
        int next_reason = 0;
    } cases[] = {
        { "session ended", false,
          { { "events", QJsonArray{ QJsonObject{ { "type", "sessionEnded" }, { "eventData", QJsonObject{} } } } } }, outcome::logged_out,
          QStringLiteral("force logout: packet need relogin, request status code \"200\"") },
        { "session ended for good", false,
          { { "events", QJsonArray{ QJsonObject{ { "type", "sessionEnded" }, { "eventData", QJsonObject{ { "endCode", 143 } } } } } } },
          outcome::logged_out, QStringLiteral("force logout: packet need relogin"), true },
        { "another session of the user", false, { { "aimsid", "001.99.another:alice@tessary.test" } }, outcome::loop_ends,
          QStringLiteral("active_session not changed") },
        { "another user", false, { { "aimsid", "001.99.another:mallory@tessary.test" } }, outcome::logged_out,
          QStringLiteral("force logout: fetch from other user detected") },
        { "clock 300 s behind", false, { { "tsShift", -300 } }, outcome::continues, {} },
        { "clock 301 s behind", false, { { "tsShift", -301 } }, outcome::continues, {} },
        { "hot start with more to come", true, { { "hotstartDataComplete", false } }, outcome::continues, {}, false, "updating", 2 },
        { "hot start complete", true, { { "hotstartDataComplete", true } }, outcome::continues, {}, false, "online", 0 },
        { "empty fetch address", false, { { "fetchBaseURL", "" } }, outcome::new_session,
          QStringLiteral("invalid fetch params: start_session_internal") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(sign_in());
        const auto from = logs_.lines().size();
        const auto since = [&](const QString& text) { return logs_.lines().mid(from).filter(text); };
        const auto old_offset = on_core([&] { return engine_->get_auth_parameters().time_offset; });
        const auto sessions_before = service_->sessions(alice).size();
        service_->alter_polls(alice, c.answer);
        if (c.hotstart)
            ASSERT_NO_FATAL_FAILURE(resume());
        else
            service_->push_event(alice, QStringLiteral("typing"), QJsonObject{ { QStringLiteral("aimId"), QStringLiteral("bob@tessary.test") } });
        // The poll that gets the altered answer.
        const int answered = c.hotstart ? 1 : 0;

        switch (c.expected)
        {
            case outcome::logged_out:
            case outcome::loop_ends:
            {
                if (c.expected == outcome::logged_out)
                {
                    ASSERT_TRUE(gui_.wait_for("force_logout"));
                }
                ASSERT_TRUE(wait_until([&] { return !since(c.log).isEmpty(); }));
                // A next poll would have started in the same turn of core main as the decision.
                on_core([] {});
                EXPECT_EQ(since(QStringLiteral("start fetch #")).size(), answered) << "the loop went on";
                EXPECT_EQ(service_->waiting_polls(), 0);
                if (c.expected == outcome::logged_out)
                {
                    EXPECT_EQ(coll_helper(gui_.find("force_logout").collection, false).get_value_as_bool("clear_data"), c.clear_data);
                }
                else
                {
                    EXPECT_TRUE(gui_.find_all("force_logout").empty()) << "another session of the same user is no logout";
                }
                break;
            }
            case outcome::continues:
            {
                ASSERT_TRUE(wait_until([&] { return since(QStringLiteral("start fetch #")).size() > answered; })) << logs_.lines().mid(from).join("\n").toStdString();
                const auto next = since(QStringLiteral("start fetch #")).at(answered);
                EXPECT_TRUE(next.contains(QStringLiteral("is_first=0, reason=%1, network_errors=0").arg(c.next_reason))) << next.toStdString();
                bool updating = false;
                for (const auto& state : gui_.find_all("connection/state"))
                    updating = updating || coll_helper(state.collection, false).get_value_as_string("state") == std::string("updating");
                EXPECT_EQ(updating, c.state == "updating");
                EXPECT_TRUE(gui_.find_all("force_logout").empty());
                if (c.answer.contains(QLatin1String("tsShift")))
                {
                    // The offset follows the server's clock; only a change of more than 300 s is
                    // logged, stored and sent to the server as the time zone.
                    const auto offset = on_core([&] { return engine_->get_auth_parameters().time_offset; });
                    const auto change = std::abs(offset - old_offset);
                    EXPECT_LE(std::abs(change + c.answer.value(QLatin1String("tsShift")).toInteger()), 1) << change;
                    EXPECT_EQ(!since(QStringLiteral("fetch packet: start execute: ")).isEmpty(), change > 300) << change;
                }
                break;
            }
            case outcome::new_session:
            {
                ASSERT_TRUE(wait_until([&] { return !since(c.log).isEmpty(); }));
                ASSERT_TRUE(wait_until([&] { return service_->sessions(alice).size() > sessions_before; }));
                ASSERT_TRUE(wait_until([&] { return service_->waiting_polls() == 1; }));
                // The new session's loop starts with a first poll.
                EXPECT_EQ(since(QStringLiteral("start fetch #")).filter(QStringLiteral("is_first=1")).size(), 1);
                break;
            }
        }
    }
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
