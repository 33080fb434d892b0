// The completion of sending a pending message: ids from the service, the history write, the
// scheduled follow-up, the task created with the message, and rejected sends.

#include <atomic>
#include <future>

#include <QLoggingCategory>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "core/archive/face.h"
#include "core/archive/scheduled_state.h"
#include "core/async_task.h"
#include "core/core_dispatcher.h"
#include "core/tools/auto_scope.h"
#include "core/wim/im.h"
#include "core/wim/send_pending_result.h"
#include "test_support.h"
#include "wim_test_support.h"

using namespace core;
using namespace core::wim;

namespace
{
    class recording_engine : public im
    {
    public:
        explicit recording_engine(const QString& folder)
            : im(im_login_id{ 1, QStringLiteral("me@uin") })
            , archive_(std::make_shared<archive::face>(folder.toStdWString()))
        {
        }
        ~recording_engine() override = default;

        std::shared_ptr<archive::face> get_archive() override { return archive_; }

        void process_rejected_by_server_message(int64_t seq, const archive::not_sent_message_sptr&, int32_t code, const std::string& poll_id,
                                                const std::string& task_id) override
        {
            rejected.push_back(std::to_string(seq) + " " + std::to_string(code) + " " + poll_id + " " + task_id);
        }
        void store_task_and_notify(const tasks::task_data& task) override { stored_tasks.push_back(task); }
        void on_sent_message_in_history(const archive::not_sent_message_sptr&, const std::shared_ptr<archive::history_block>& messages,
                                        std::shared_ptr<std::vector<archive::message_header>>, const archive::dlg_state&,
                                        const archive::dlg_state_changes&, const archive::storage::result_type& result,
                                        std::shared_ptr<tools::auto_scope_impl> scope) override
        {
            written = messages;
            stored = result.succeeded;
            held_scope = std::move(scope);  // the caller waits until the step lets it go
        }
        void on_sent_message_scheduled(const archive::not_sent_message_sptr&, const archive::history_message_sptr& message,
                                       const sent_message_reply& reply, const archive::scheduled_state&) override
        {
            scheduled_message = message;
            scheduled_version = reply.scheduled.get_history_version();
        }

        std::shared_ptr<archive::face> archive_;
        std::vector<std::string> rejected;
        std::vector<tasks::task_data> stored_tasks;
        std::shared_ptr<archive::history_block> written;
        bool stored = false;
        std::shared_ptr<tools::auto_scope_impl> held_scope;
        archive::history_message_sptr scheduled_message;
        QString scheduled_version;
    };

    class wim_send_result_test : public ::testing::Test
    {
    protected:
        void on_main(const std::function<void()>& f)
        {
            std::promise<void> done;
            g_core->execute_core_context([&] {
                f();
                done.set_value();
            });
            done.get_future().wait();
        }

        // Waits until `ready` holds, read on core main: the engine's steps write what they record
        // there, so the test reads it whole, never while a step is half-way through.
        bool wait_on_main(const std::function<bool()>& ready)
        {
            return core::testing::wait_until([&] {
                bool done = false;
                on_main([&] { done = ready(); });
                return done;
            });
        }

        // Runs the step on core main; the caller's result lands in `code_`.
        void complete(const archive::not_sent_message_sptr& pending, int32_t code, const sent_message_reply& reply)
        {
            on_main([&] {
                auto handlers = std::make_shared<async_task_handlers>();
                handlers->on_result_ = [this](int32_t result) { code_ = result; };
                send_pending_result(7, engine_, handlers, pending)(code, reply);
            });
        }

        sent_message_reply reply(int64_t id, int64_t previous) const
        {
            sent_message_reply r;
            r.msg_id = id;
            r.prev_msg_id = previous;
            return r;
        }

        QTemporaryDir dir_;
        core::testing::linked_core core_;
        std::shared_ptr<recording_engine> engine_ = std::make_shared<recording_engine>(dir_.filePath(QStringLiteral("archive")));
        std::atomic<int32_t> code_ = -100;
    };

    archive::not_sent_message_sptr pending_to(const QString& contact, std::optional<archive::scheduled_meta> meta = {})
    {
        return archive::not_sent_message::make_not_sent_message(meta, contact, QStringLiteral("hello"), std::nullopt, 0, 1700000000,
                                                               QStringLiteral("req-1"));
    }
}

TEST_F(wim_send_result_test, an_accepted_message_enters_the_history_with_the_service_ids)
{
    const auto pending = pending_to(QStringLiteral("ben@uin"));
    complete(pending, 0, reply(501, 500));
    ASSERT_TRUE(wait_on_main([&] { return engine_->written != nullptr; }));
    ASSERT_EQ(engine_->written->size(), 1u);
    const auto& sent = *engine_->written->front();
    EXPECT_EQ(sent.msgid, 501);
    EXPECT_EQ(sent.prev_msgid, 500);
    EXPECT_EQ(sent.text, "hello");
    EXPECT_EQ(pending->get_message()->msgid, -1) << "the pending message itself is left as it was";
    EXPECT_TRUE(engine_->stored);
    int64_t last = 0;
    on_main([&] { last = engine_->archive_->get_last_message_id(QStringLiteral("ben@uin")); });
    EXPECT_EQ(last, 501) << "the archive holds the sent message";

    EXPECT_EQ(code_.load(), -100) << "the caller hears only after the history step";
    on_main([&] { engine_->held_scope.reset(); });
    EXPECT_EQ(code_.load(), 0);
}

TEST_F(wim_send_result_test, a_scheduled_message_delivered_at_once_is_written_as_an_ordinary_one)
{
    core::testing::log_capture log;
    const auto pending = pending_to(QStringLiteral("ben@uin"), archive::scheduled_meta{ 1800000000, -1 });
    auto r = reply(601, 600);
    r.scheduled.set_state(scheduled_send_state::sent_as_regular);
    complete(pending, 0, r);
    ASSERT_TRUE(wait_on_main([&] { return engine_->written != nullptr; }));
    const auto& sent = *engine_->written->front();
    EXPECT_EQ(sent.time, 1800000000) << "the scheduled time";
    EXPECT_FALSE(sent.scheduled_meta_);
    EXPECT_EQ(sent.msgid, 601);
    EXPECT_TRUE(log.contains(QStringLiteral("msg with reqId=req-1 sent as regular")));
    on_main([&] { engine_->held_scope.reset(); });
    EXPECT_EQ(code_.load(), 0);
}

TEST_F(wim_send_result_test, a_queued_scheduled_message_is_followed_up_and_the_caller_hears_at_once)
{
    QLoggingCategory::setFilterRules(QStringLiteral("scheduled.info=true"));
    core::testing::log_capture log;
    const auto pending = pending_to(QStringLiteral("ben@uin"), archive::scheduled_meta{ 1800000000, -1 });
    auto r = reply(0, 0);
    r.scheduled.read_reply(core::wim_testing::parse_json(R"({"scheduled": {"scheduledMsgId": 9, "historyVersion": "v2", "queuedMessagesCount": 1}})"));
    complete(pending, 0, r);
    EXPECT_EQ(code_.load(), 0);
    ASSERT_TRUE(wait_on_main([&] { return engine_->scheduled_message != nullptr; }));
    EXPECT_EQ(engine_->scheduled_version, "v2");
    EXPECT_TRUE(engine_->scheduled_message->scheduled_meta_);
    EXPECT_EQ(engine_->written, nullptr) << "no history write here";
    EXPECT_TRUE(log.contains(QStringLiteral("msg with reqId=req-1 enqueued succesfully")));
    QLoggingCategory::setFilterRules(QString());
}

TEST_F(wim_send_result_test, a_task_created_with_the_message_takes_the_service_id)
{
    const auto pending = pending_to(QStringLiteral("crew@chat.sendrik"));
    pending->get_message()->task.emplace();
    pending->get_message()->task->params_.title = "Do";
    auto r = reply(701, 700);
    r.task_id = "T";
    r.poll_id = "P";
    complete(pending, 0, r);
    ASSERT_EQ(engine_->stored_tasks.size(), 1u);
    EXPECT_EQ(engine_->stored_tasks[0].id_, "T");
    EXPECT_EQ(engine_->stored_tasks[0].params_.status_, tasks::status::new_task);
    ASSERT_TRUE(wait_on_main([&] { return engine_->written != nullptr; }));
    ASSERT_TRUE(engine_->written->front()->task);
    EXPECT_EQ(engine_->written->front()->task->id_, "T");
    ASSERT_TRUE(engine_->written->front()->poll);
    EXPECT_EQ(engine_->written->front()->poll->id, "P");
    on_main([&] { engine_->held_scope.reset(); });

    // A task that already has an id is left alone.
    engine_->stored_tasks.clear();
    engine_->written.reset();
    const auto existing = pending_to(QStringLiteral("crew@chat.sendrik"));
    existing->get_message()->task.emplace();
    existing->get_message()->task->id_ = "OLD";
    complete(existing, 0, r);
    EXPECT_TRUE(engine_->stored_tasks.empty());
    ASSERT_TRUE(wait_on_main([&] { return engine_->written != nullptr; }));
    on_main([&] { engine_->held_scope.reset(); });
}

TEST_F(wim_send_result_test, a_rejected_send_goes_to_the_rejection_processing)
{
    auto r = reply(0, 0);
    r.poll_id = "P";
    complete(pending_to(QStringLiteral("ben@uin")), 10401, r);
    EXPECT_EQ(engine_->rejected, std::vector<std::string>{ "7 10401 P " });
    EXPECT_EQ(code_.load(), 10401);
    EXPECT_EQ(engine_->written, nullptr);
}

TEST_F(wim_send_result_test, nothing_happens_once_the_engine_is_gone)
{
    const std::weak_ptr<im> gone = std::make_shared<recording_engine>(dir_.filePath(QStringLiteral("other")));
    on_main([&] {
        auto handlers = std::make_shared<async_task_handlers>();
        handlers->on_result_ = [this](int32_t result) { code_ = result; };
        send_pending_result(7, gone, handlers, pending_to(QStringLiteral("ben@uin")))(0, reply(1, 0));
    });
    EXPECT_EQ(code_.load(), -100);
}
