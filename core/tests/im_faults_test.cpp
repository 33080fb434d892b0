// The session engine riding out the service's faults, with the product's own timings: a dropped
// long poll and a poll answered with a server error wait 5 s before the next one; a session the
// service forgot is started again with the stored token, a refused token logs the account out;
// a session start refused for the clock or by a server error is sent again. Messages sent
// meanwhile stay pending and arrive exactly once.

#include "core/tests/im_service_fixture.h"
#include "core/wim/auth_parameters.h"

using namespace core::wim;
using core::coll_helper;
using core::testing::wait_until;
using im_testing::alice_id;
using im_testing::bob_id;
using im_testing::on_core;

namespace
{
    constexpr int64_t ticks_per_ms = 10'000;

    class im_faults_test : public im_testing::service_engines
    {
    protected:
        // Signed in with the product's timings (the fixture shortens the poll retry).
        std::shared_ptr<im_testing::messaging_engine> product_timed(int32_t id, const QString& login, const QString& password,
                                                                    const QString& aimid)
        {
            auto e = signed_in(id, login, password, aimid);
            on_core([&] { e->set_timings(im::timings{}); });
            return e;
        }

        // How long until the engine's next poll may go out, in milliseconds.
        int64_t ms_to_next_poll(const std::shared_ptr<im_testing::messaging_engine>& e)
        {
            return on_core([&] { return (e->get_fetch_parameters().next_fetch_time - current_time_ticks()) / ticks_per_ms; });
        }

        // The texts the service stored in the dialog after its first `skip` messages.
        QStringList stored_after(const QString& viewer, const QString& sn, qsizetype skip)
        {
            return stored_on_service(viewer, sn).mid(skip);
        }
    };
}

TEST_F(im_faults_test, failed_polls_wait_five_seconds_and_nothing_sent_meanwhile_is_lost)
{
    auto alice = product_timed(11, QStringLiteral("alice"), QStringLiteral("alice-demo"), alice_id);
    auto bob = signed_in(12, QStringLiteral("bob"), QStringLiteral("bob-demo"), bob_id);
    ASSERT_TRUE(wait_until([&] { return service_->waiting_polls() == 2; }));

    struct
    {
        const char* name;
        std::function<void()> fault;
        QString failure;
        QString retry;
    } cases[] = {
        // The connection of the held poll breaks: a network failure, counted.
        { "dropped poll", [&] { service_->drop_polls(); }, QStringLiteral("failed with error 2"), QStringLiteral("reason=1, network_errors=1") },
        // The next poll hears a server error: retried without counting.
        { "server error",
          [&] {
              service_->fail_requests(1, 503);
              service_->push_event(alice_id, QStringLiteral("typing"), QJsonObject{ { QStringLiteral("aimId"), bob_id } });
          },
          QStringLiteral("failed with error 39"), QStringLiteral("reason=3, network_errors=0") },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Alice's own retry: Bob's poll may fail as well.
        const QString retry = QStringLiteral(":alice@tessary.test\", is_first=0, ") + c.retry;
        const int failures_before = logs_.count(c.failure);
        const int retries_before = logs_.count(retry);
        const auto to_alice = service_->messages(alice_id, bob_id).size();
        const auto to_bob = service_->messages(bob_id, alice_id).size();
        c.fault();
        ASSERT_TRUE(wait_until([&] { return logs_.count(c.failure) > failures_before; }));
        ASSERT_TRUE(wait_until([&] { return logs_.count(retry) > retries_before; }));
        // The next poll waits five seconds from the failure.
        const int64_t wait_ms = ms_to_next_poll(alice);
        EXPECT_GT(wait_ms, 2500);
        EXPECT_LE(wait_ms, 5000);

        // Meanwhile Bob writes to Alice and Alice to Bob.
        const QString from_bob = QStringLiteral("to alice after the %1").arg(QLatin1String(c.name));
        const QString from_alice = QStringLiteral("to bob after the %1").arg(QLatin1String(c.name));
        send(bob, alice_id, from_bob);
        send(alice, bob_id, from_alice);

        // Once the retry has polled, Alice has Bob's message, and Bob has hers; each once.
        ASSERT_TRUE(wait_until([&] { return archived(alice, bob_id).contains(from_bob); }, std::chrono::seconds(30)));
        ASSERT_TRUE(wait_until([&] { return archived(bob, alice_id).contains(from_alice); }, std::chrono::seconds(30)));
        ASSERT_TRUE(wait_until([&] { return pending_count(alice, bob_id) == 0; }));
        EXPECT_EQ(stored_after(alice_id, bob_id, qsizetype(to_alice)).count(from_bob), 1);
        EXPECT_EQ(stored_after(bob_id, alice_id, qsizetype(to_bob)).count(from_alice), 1);
        EXPECT_EQ(archived(alice, bob_id).count(from_bob), 1);
        EXPECT_EQ(archived(bob, alice_id).count(from_alice), 1);
        ASSERT_TRUE(wait_until([&] {
            return on_core([&] { return alice->get_connection_state(); }) == im::connection_state::online_poll;
        }, std::chrono::seconds(20)));
    }
}

TEST_F(im_faults_test, a_session_the_service_forgot_starts_again_with_the_stored_token)
{
    auto alice = signed_in(21, QStringLiteral("alice"), QStringLiteral("alice-demo"), alice_id);
    auto bob = signed_in(22, QStringLiteral("bob"), QStringLiteral("bob-demo"), bob_id);
    const auto [old_aimsid, token] = on_core([&] { return std::pair(alice->get_aimsid(), alice->get_auth_parameters().a_token); });
    const auto before = service_->messages(bob_id, alice_id).size();
    gui_.clear();

    // The session times out while a message is on its way: both the held poll and the send
    // hear 401 with the session id that is still the engine's own.
    service_->pause();
    service_->expire_sessions(alice_id);
    send(alice, bob_id, QStringLiteral("across the relogin"));
    ASSERT_TRUE(logs_.wait_for(QStringLiteral("for contact: bob@tessary.test")));
    service_->resume();

    ASSERT_TRUE(logs_.wait_for(QStringLiteral("wpie_error_need_relogin: start_session_internal")));
    ASSERT_TRUE(gui_.wait_for("session_started"));
    ASSERT_TRUE(wait_until([&] { return service_->sessions(alice_id).size() == 1; }));
    const QString new_aimsid = on_core([&] { return alice->get_aimsid(); });
    EXPECT_NE(new_aimsid, old_aimsid);
    EXPECT_EQ(service_->sessions(alice_id).front(), new_aimsid);
    // No new sign-in: the stored token opened the new session.
    EXPECT_TRUE(gui_.find("login_result").name.empty());
    EXPECT_TRUE(gui_.find("force_logout").name.empty());
    EXPECT_EQ(on_core([&] { return alice->get_auth_parameters().a_token; }), token);

    // The message went out once, with the new session.
    ASSERT_TRUE(wait_until([&] { return archived(bob, alice_id).endsWith(QStringLiteral("across the relogin")); }, std::chrono::seconds(30)));
    ASSERT_TRUE(wait_until([&] { return pending_count(alice, bob_id) == 0; }));
    EXPECT_EQ(stored_after(bob_id, alice_id, qsizetype(before)), QStringList{ QStringLiteral("across the relogin") });
    EXPECT_EQ(archived(bob, alice_id).count(QStringLiteral("across the relogin")), 1);

    // And the new session polls: Bob's answer reaches Alice.
    send(bob, alice_id, QStringLiteral("welcome back"));
    ASSERT_TRUE(wait_until([&] { return archived(alice, bob_id).endsWith(QStringLiteral("welcome back")); }, std::chrono::seconds(30)));
}

TEST_F(im_faults_test, an_expired_token_logs_the_account_out_and_keeps_its_pending_messages)
{
    auto alice = signed_in(31, QStringLiteral("alice"), QStringLiteral("alice-demo"), alice_id);
    gui_.clear();
    service_->pause();
    service_->expire_tokens(alice_id);
    service_->expire_sessions(alice_id);
    send(alice, bob_id, QStringLiteral("kept for later"));
    ASSERT_TRUE(logs_.wait_for(QStringLiteral("for contact: bob@tessary.test")));
    service_->resume();

    // The new session start is refused: without a token of the authentication service to
    // refresh, the account is logged out and the user signs in again.
    ASSERT_TRUE(logs_.wait_for(QStringLiteral("start session failed with error=9")));
    ASSERT_TRUE(gui_.wait_for("force_logout"));
    EXPECT_FALSE(coll_helper(gui_.find("force_logout").collection, false).get_value_as_bool("clear_data"));
    EXPECT_TRUE(logs_.contains(QStringLiteral("force logout: wim protocol internal error 9")));
    EXPECT_TRUE(service_->sessions(alice_id).isEmpty());
    // What was not sent stays in the pending store.
    EXPECT_EQ(pending_count(alice, bob_id), 1);
    EXPECT_FALSE(stored_on_service(bob_id, alice_id).contains(QStringLiteral("kept for later")));
}

TEST_F(im_faults_test, a_refused_session_start_is_sent_again)
{
    auto alice = signed_in(41, QStringLiteral("alice"), QStringLiteral("alice-demo"), alice_id);
    // The first poll's reply sets the clock offset; the next poll is held.
    ASSERT_TRUE(wait_until([&] { return service_->waiting_polls() == 1; }));
    struct
    {
        const char* name;
        std::function<void()> fault;
        QString retry;
    } cases[] = {
        // The engine's clock offset is off by an hour: the service answers with its time.
        { "clock", [&] { on_core([&] { alice->auth().time_offset += 3600; }); },
          QStringLiteral("start_session or get_silent_auth after time offset correction") },
        { "server error", [&] { service_->fail_requests(1, 500); }, QStringLiteral("start_session or get_silent_auth because of unhandled error") },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const QString before = on_core([&] { return alice->get_aimsid(); });
        const int retries = logs_.count(c.retry);
        gui_.clear();
        // The session times out while the poll waits; its successor's start meets the fault.
        service_->pause();
        service_->expire_sessions(alice_id);
        c.fault();
        service_->resume();
        ASSERT_TRUE(wait_until([&] { return logs_.count(c.retry) > retries; }));
        ASSERT_TRUE(gui_.wait_for("session_started"));
        EXPECT_NE(on_core([&] { return alice->get_aimsid(); }), before);
        EXPECT_LE(std::abs(on_core([&] { return alice->get_auth_parameters().time_offset; })), 5);
        ASSERT_TRUE(wait_until([&] { return service_->waiting_polls() == 1; }));
    }
    // Both went again after the request's delay.
    EXPECT_EQ(logs_.count(QStringLiteral("resend startSession request")), 2);
}

TEST_F(im_faults_test, a_send_dropped_by_a_session_restart_goes_out_with_the_new_session)
{
    auto alice = signed_in(51, QStringLiteral("alice"), QStringLiteral("alice-demo"), alice_id);
    auto bob = signed_in(52, QStringLiteral("bob"), QStringLiteral("bob-demo"), bob_id);
    const QString team = QStringLiteral("tessary-team@chat.sendrik");
    ASSERT_TRUE(wait_until([&] { return service_->waiting_polls() == 2; }));
    const auto to_bob = service_->messages(bob_id, alice_id).size();
    const auto to_team = service_->messages(alice_id, team).size();

    // The team chat's send is on its way; the send to Bob waits in the queue behind it.
    service_->pause();
    send(alice, team, QStringLiteral("to the team"));
    ASSERT_TRUE(logs_.wait_for(QStringLiteral("for contact: ") + team));
    send(alice, bob_id, QStringLiteral("to bob"));
    ASSERT_TRUE(logs_.wait_for(QStringLiteral("for contact: ") + bob_id));

    // The session starts again: the queue is emptied, the running send stopped.
    on_core([&] { alice->start_session_internal(QStringLiteral("needReloginError"), false); });
    service_->resume();
    ASSERT_TRUE(wait_until([&] { return service_->sessions(alice_id).size() == 2; }));

    // Both chats send again with the new session, each message once.
    ASSERT_TRUE(wait_kicking(alice_id, [&] { return pending_count(alice, bob_id) == 0 && pending_count(alice, team) == 0; }));
    ASSERT_TRUE(wait_until([&] { return archived(bob, alice_id).contains(QStringLiteral("to bob")); }, std::chrono::seconds(20)));
    EXPECT_EQ(stored_after(bob_id, alice_id, qsizetype(to_bob)), QStringList{ QStringLiteral("to bob") });
    EXPECT_EQ(stored_after(alice_id, team, qsizetype(to_team)), QStringList{ QStringLiteral("to the team") });
}
