// The session engine's request posting: the stop check that ties requests to a session, and
// the recovery every result passes before it reaches the operation (parking on network
// failures, resends, stale session ids, "too fast", federation errors).

#include <optional>

#include "core/tests/im_test_support.h"
#include "core/tests/wim_request_support.h"

using namespace core::wim;
using core::testing::wait_until;
using im_testing::make_engine;
using im_testing::on_core;
using im_testing::open_engine;
using im_testing::scripted_packet;

namespace
{
    class im_requests_test : public wim_testing::core_fixture
    {
    protected:
        void SetUp() override
        {
            core_fixture::SetUp();
            engine_ = make_engine();
            im::timings t;
            t.too_fast_resume = std::chrono::milliseconds(50);
            on_core([&] {
                engine_->set_timings(t);
                engine_->auth().aimsid = QStringLiteral("001.111.222:user@tessary.test");
            });
        }

        void TearDown() override
        {
            if (engine_)
                im_testing::release_engine(engine_);
            core_fixture::TearDown();
        }

        // Posts a scripted request; its final result lands in `result`.
        std::shared_ptr<scripted_packet> post(std::deque<int32_t> codes, bool resendable, int32_t max_attempts = 0)
        {
            return on_core([&] {
                auto packet = std::make_shared<scripted_packet>(engine_->make_wim_params(), std::move(codes), resendable, max_attempts);
                engine_->post_packet(packet)->on_result_ = [this](int32_t code) {
                    ++completions_;
                    result_ = code;
                };
                return packet;
            });
        }

        std::optional<int32_t> result() const { return completions_ > 0 ? std::optional<int32_t>(result_.load()) : std::nullopt; }

        std::shared_ptr<open_engine> engine_;
        std::atomic<int> completions_ = 0;
        std::atomic<int32_t> result_ = -100;
    };
}

TEST_F(im_requests_test, requests_of_an_ended_session_answer_their_stop_check)
{
    const auto before = on_core([&] { return engine_->make_wim_params(); });
    EXPECT_FALSE(before.stop_handler());

    on_core([&] { engine_->cancel_requests(false); });
    EXPECT_TRUE(before.stop_handler());
    EXPECT_TRUE(logs_.contains(QStringLiteral("cancel requests, new active_session_id=1")));

    const auto after = on_core([&] { return engine_->make_wim_params(); });
    EXPECT_FALSE(after.stop_handler());
    EXPECT_EQ(after.aimsid, QStringLiteral("001.111.222:user@tessary.test"));

    // Once the engine is gone every request it made is stopped.
    im_testing::release_engine(engine_);
    EXPECT_TRUE(after.stop_handler());
    EXPECT_TRUE(logs_.contains(QStringLiteral("im -1 start dtor")));
    EXPECT_TRUE(logs_.contains(QStringLiteral("im -1 end dtor")));
}

TEST_F(im_requests_test, final_results_by_code_and_request_kind)
{
    struct
    {
        std::deque<int32_t> codes;
        bool resendable;
        int32_t max_attempts;
        int32_t expected;
        int runs;
    } cases[] = {
        // Success and ordinary errors reach the operation at once.
        { { 0 }, true, 0, 0, 1 },
        { { wpie_http_error }, true, 0, wpie_http_error, 1 },
        // A request that may not be resent hears a server error at once.
        { { wpie_server_error }, false, 0, wpie_server_error, 1 },
        // A resendable one goes again until it succeeds...
        { { wpie_server_error, wpie_error_internal_server }, true, 0, 0, 3 },
        // ...or its attempts are used up.
        { { wpie_error_internal_server, wpie_error_internal_server, wpie_error_internal_server }, true, 2, wpie_error_internal_server, 2 },
    };
    for (auto& c : cases)
    {
        completions_ = 0;
        const auto packet = post(c.codes, c.resendable, c.max_attempts);
        ASSERT_TRUE(wait_until([&] { return result().has_value(); })) << c.expected;
        EXPECT_EQ(*result(), c.expected);
        EXPECT_EQ(packet->runs.load(), c.runs) << c.expected;
    }
    EXPECT_TRUE(logs_.contains(QStringLiteral("scripted packet resend limit reached: attempt count 2")));
    EXPECT_EQ(completions_.load(), 1);
}

TEST_F(im_requests_test, network_failures_park_until_resumed_or_cancelled)
{
    // Parked: nothing reaches the operation, nothing is retried on its own.
    const auto resumed = post({ wpie_network_error }, true);
    ASSERT_TRUE(wait_until([&] { return on_core([&] { return engine_->get_failed_network_requests_count(); }) == 1; }));
    EXPECT_EQ(resumed->runs.load(), 1);
    EXPECT_FALSE(result());

    // The network is back: the request goes again with the parameters of now.
    on_core([&] { engine_->auth().aimsid = QStringLiteral("001.111.333:user@tessary.test"); });
    on_core([&] { engine_->resume_failed_network_requests(); });
    ASSERT_TRUE(wait_until([&] { return result().has_value(); }));
    EXPECT_EQ(*result(), 0);
    EXPECT_EQ(resumed->ran_with().back(), QStringLiteral("001.111.333:user@tessary.test"));

    // A time-out parks too; a cancel that completes the parked requests hands back their code.
    completions_ = 0;
    const auto cancelled = post({ wpie_network_timeout }, true);
    ASSERT_TRUE(wait_until([&] { return on_core([&] { return engine_->get_failed_network_requests_count(); }) == 1; }));
    EXPECT_FALSE(result());
    on_core([&] { engine_->cancel_requests(true); });
    ASSERT_TRUE(result());
    EXPECT_EQ(*result(), wpie_network_timeout);
    EXPECT_EQ(cancelled->runs.load(), 1);
}

TEST_F(im_requests_test, stale_session_id_is_resent_with_the_current_one)
{
    // The session id changes before the answer comes back to "core main".
    const auto packet = on_core([&] {
        auto p = std::make_shared<scripted_packet>(engine_->make_wim_params(), std::deque<int32_t>{ wpie_error_need_relogin }, false);
        engine_->post_packet(p)->on_result_ = [this](int32_t code) {
            ++completions_;
            result_ = code;
        };
        engine_->auth().aimsid = QStringLiteral("001.111.444:user@tessary.test");
        return p;
    });
    ASSERT_TRUE(wait_until([&] { return result().has_value(); }));
    EXPECT_EQ(*result(), 0);
    const auto sent = packet->ran_with();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1], QStringLiteral("001.111.444:user@tessary.test"));
    EXPECT_TRUE(logs_.contains(QStringLiteral("packet was sent with deprecated aimsid: retry with the current aimsid")));
    EXPECT_FALSE(logs_.contains(QStringLiteral("start session, is_login")));
}

TEST_F(im_requests_test, too_fast_completes_at_once_and_resumes_parked_requests_later)
{
    const auto parked = post({ wpie_network_error }, true);
    ASSERT_TRUE(wait_until([&] { return on_core([&] { return engine_->get_failed_network_requests_count(); }) == 1; }));

    std::atomic<int32_t> too_fast_result = -100;
    on_core([&] {
        auto packet = std::make_shared<scripted_packet>(engine_->make_wim_params(), std::deque<int32_t>{ wpie_error_too_fast_sending }, false);
        engine_->post_packet(packet)->on_result_ = [&](int32_t code) { too_fast_result = code; };
    });
    ASSERT_TRUE(wait_until([&] { return too_fast_result != -100; }));
    EXPECT_EQ(too_fast_result.load(), wpie_error_too_fast_sending);

    // The parked request goes again once the (shortened) wait is over and the send queue's
    // own hold has passed.
    ASSERT_TRUE(wait_until([&] { return result().has_value(); }, std::chrono::seconds(20)));
    EXPECT_GE(parked->runs.load(), 2);
}

TEST_F(im_requests_test, federation_errors_tell_the_gui_and_the_operation)
{
    post({ wpie_federation_receiver_not_allowed }, false);
    ASSERT_TRUE(wait_until([&] { return result().has_value(); }));
    EXPECT_EQ(*result(), wpie_federation_receiver_not_allowed);
    ASSERT_TRUE(gui_.wait_for("federation/error"));
    const auto message = gui_.find("federation/error");
    EXPECT_EQ(message.seq, 0);
    EXPECT_EQ(core::coll_helper(message.collection, false).get_value_as_int("error"), wpie_federation_receiver_not_allowed);
}

TEST_F(im_requests_test, destroying_the_engine_hands_back_parked_requests)
{
    const auto packet = post({ wpie_network_error }, true);
    ASSERT_TRUE(wait_until([&] { return on_core([&] { return engine_->get_failed_network_requests_count(); }) == 1; }));
    im_testing::release_engine(engine_);
    ASSERT_TRUE(result());
    EXPECT_EQ(*result(), wpie_network_error);
    EXPECT_EQ(packet->runs.load(), 1);
}

TEST_F(im_requests_test, token_codes_hold_the_request_or_end_the_account)
{
    // A refused access token holds the request for a new token. This account has no token of
    // the authentication service to refresh, so nothing is refreshed and nothing answers yet.
    const auto held = post({ wpie_invalid_access_token }, true);
    ASSERT_TRUE(logs_.wait_for(QStringLiteral("wpie_invalid_access_token: need refresh token, packet auth token was")));
    ASSERT_TRUE(logs_.wait_for(QStringLiteral("empty superapp token: token will not be refreshed")));
    EXPECT_FALSE(result());
    EXPECT_EQ(held->runs.load(), 1);

    // A refused refresh token ends the account, keeping its data; the operation hears the code.
    gui_.clear();
    post({ wpie_invalid_refresh_token }, false);
    ASSERT_TRUE(wait_until([&] { return result().has_value(); }));
    EXPECT_EQ(*result(), wpie_invalid_refresh_token);
    ASSERT_TRUE(gui_.wait_for("force_logout"));
    EXPECT_FALSE(core::coll_helper(gui_.find("force_logout").collection, false).get_value_as_bool("clear_data"));
    EXPECT_TRUE(logs_.contains(QStringLiteral("force logout: Invalid refresh token")));
}
