// The requests together against the local messenger service, the way the session engine runs
// them: sign-in and sends through the account's send queue, session start and long-poll on a
// one-thread "fetch" executer, results on "core main".

#include <future>

#include "core/async_task.h"
#include "core/tests/wim_request_support.h"
#include "core/wim/auth_parameters.h"
#include "core/wim/events/fetch_event_dlg_state.h"
#include "core/wim/fortel/get_history.h"
#include "core/wim/packets/client_login.h"
#include "core/wim/packets/fetch.h"
#include "core/wim/packets/send_message.h"
#include "core/wim/packets/start_session.h"
#include "core/wim/wim_send_thread.h"

using namespace core::wim;
using namespace std::chrono_literals;
using wim_testing::run_on_core;
namespace archive = core::archive;

namespace
{
    std::shared_ptr<send_message> text_message(const wim_packet_params& params, const QString& request_id, const QString& target,
                                               const QString& text)
    {
        return std::make_shared<send_message>(params, archive::history_message(), -1, 2, request_id, target, text, archive::format_data(),
                                              std::vector<archive::quote>{}, std::map<std::string, std::string>{}, QString(),
                                              archive::format_data(), QString(), std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                              std::nullopt, std::nullopt);
    }

    struct account
    {
        wim_packet_params params;
        fetch_parameters fetch;
    };

    class wim_messenger_flow_test : public wim_testing::service_fixture
    {
    protected:
        void SetUp() override
        {
            service_fixture::SetUp();
            run_on_core([this] {
                queue_ = std::make_shared<wim_send_thread>();
                queue_->set_queue_limits(10);
                fetch_executer_ = std::make_unique<core::async_executer>("fetch", 1);
            });
        }

        void TearDown() override
        {
            run_on_core([this] {
                queue_.reset();
                fetch_executer_.reset();
            });
            service_fixture::TearDown();
        }

        // Posts through the send queue and waits for the completion on "core main".
        int32_t post(std::shared_ptr<wim_packet> packet)
        {
            std::promise<int32_t> result;
            run_on_core([&] { queue_->post_packet(packet, [&result](int32_t code) { result.set_value(code); }); });
            auto future = result.get_future();
            EXPECT_EQ(future.wait_for(30s), std::future_status::ready);
            return future.get();
        }

        // Runs on the "fetch" executer, as session starts and polls do.
        std::future<int32_t> run_on_fetch(std::shared_ptr<wim_packet> packet)
        {
            auto result = std::make_shared<std::promise<int32_t>>();
            run_on_core([&] {
                fetch_executer_->run_async_task(packet)->on_result_ = [result](int32_t code) { result->set_value(code); };
            });
            return result->get_future();
        }

        account sign_in(const QString& login, const QString& password)
        {
            account a;
            a.params.dev_id = QStringLiteral("ao1mAegmj4_7xQOy");
            auto sign = std::make_shared<client_login>(a.params, login, password, token_type::longterm);
            EXPECT_EQ(post(sign), 0);
            a.params.a_token = sign->get_a_token();
            a.params.time_offset = sign->get_time_offset();

            auto start = std::make_shared<start_session>(a.params, QStringLiteral("device"), QStringLiteral("en"), QStringLiteral("normalLogin"));
            auto started = run_on_fetch(start);
            EXPECT_EQ(started.wait_for(30s), std::future_status::ready);
            EXPECT_EQ(started.get(), 0);
            a.params.aimsid = start->get_aimsid();
            a.params.aimid = start->get_aimid();
            a.fetch.fetch_url = start->get_fetch_url();
            return a;
        }

        std::shared_ptr<fetch> make_poll(account& a, uint64_t timeout_ms)
        {
            return std::make_shared<fetch>(a.params, a.fetch, timeout_ms, false, fetch::wait_function{});
        }

        std::shared_ptr<wim_send_thread> queue_;
        std::unique_ptr<core::async_executer> fetch_executer_;
    };
}

TEST_F(wim_messenger_flow_test, sign_in_poll_send_and_receive)
{
    auto alice = sign_in(QStringLiteral("alice"), QStringLiteral("alice-demo"));
    auto bob = sign_in(QStringLiteral("bob"), QStringLiteral("bob-demo"));
    ASSERT_EQ(bob.params.aimid, QStringLiteral("bob@tessary.test"));

    // Bob's first poll takes the greeting of the new session at once.
    auto greeting = make_poll(bob, 1);
    auto greeted = run_on_fetch(greeting);
    ASSERT_EQ(greeted.wait_for(30s), std::future_status::ready);
    ASSERT_EQ(greeted.get(), 0);
    bob.fetch.fetch_url = greeting->get_next_fetch_url();
    bob.fetch.next_fetch_time = greeting->get_next_fetch_time();

    // His next poll waits until Alice writes.
    auto waiting = make_poll(bob, 20000);
    auto polled = run_on_fetch(waiting);
    ASSERT_TRUE(core::testing::wait_until([this] { return service_->waiting_polls() == 1; }));

    auto send = text_message(alice.params, QStringLiteral("req-hello"), bob.params.aimid, QStringLiteral("Hello, Bob"));
    ASSERT_EQ(post(send), 0);
    EXPECT_GT(send->get_hist_msg_id(), 0);

    ASSERT_EQ(polled.wait_for(30s), std::future_status::ready);
    ASSERT_EQ(polled.get(), 0);
    bool received = false;
    while (auto event = waiting->pop_event())
    {
        auto dialog = std::dynamic_pointer_cast<fetch_event_dlg_state>(event);
        if (!dialog || dialog->get_aimid() != "alice@tessary.test")
            continue;
        for (const auto& m : *dialog->get_tail_messages())
        {
            if (m->text == QStringLiteral("Hello, Bob"))
            {
                received = true;
                EXPECT_EQ(m->msgid, send->get_hist_msg_id());
            }
        }
    }
    EXPECT_TRUE(received);

    // A resend with the same request id gets the same ids and stores nothing new.
    auto resend = text_message(alice.params, QStringLiteral("req-hello"), bob.params.aimid, QStringLiteral("Hello, Bob"));
    ASSERT_EQ(post(resend), 0);
    EXPECT_EQ(resend->get_hist_msg_id(), send->get_hist_msg_id());

    // Bob's newest history page of the dialog ends with the message.
    get_history_params page;
    page.aimid = "alice@tessary.test";
    page.count = -20;
    auto history = std::make_shared<get_history>(bob.params, page, QStringLiteral("en"));
    ASSERT_EQ(post(history), 0);
    ASSERT_FALSE(history->get_messages()->empty());
    const auto& newest = history->get_messages()->back();
    EXPECT_EQ(newest->msgid, send->get_hist_msg_id());
    EXPECT_EQ(newest->text, QStringLiteral("Hello, Bob"));
    EXPECT_FALSE(newest->is_outgoing());
    EXPECT_EQ(history->get_dlg_state()->get_last_msgid(), send->get_hist_msg_id());
}
