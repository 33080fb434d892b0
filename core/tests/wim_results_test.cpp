// Completion steps that answer the GUI and refresh dialog states, gallery states and thread
// updates, and the shared scope that tells a caller after chained steps.

#include <thread>

#include <gtest/gtest.h>

#include "configuration_support.h"
#include "core/core_dispatcher.h"
#include "core/tools/auto_scope.h"
#include "core/wim/im.h"
#include "core/wim/im_result_handlers.h"
#include "test_support.h"
#include "wim_test_support.h"

using namespace core;
using namespace core::wim;
using namespace core::wim_testing;

namespace
{
    class recording_engine : public im
    {
    public:
        recording_engine()
            : im(im_login_id{ 1, QStringLiteral("me@uin") })
        {
        }

        std::shared_ptr<async_task_handlers> post_dlg_state_to_gui(const std::string& contact, bool add, bool message, bool names) override
        {
            calls.push_back("dlg_state " + contact + " " + std::to_string(add) + std::to_string(message) + std::to_string(names));
            return im::post_dlg_state_to_gui(contact, add, message, names);
        }
        void download_holes(const std::string& contact) override { calls.push_back("holes " + contact); }
        void get_poll(int64_t seq, const std::string& poll_id) override { calls.push_back("poll " + std::to_string(seq) + " " + poll_id); }
        void remove_from_chat_members_list(const std::string& contact, const std::string& chat, std::string_view list) override
        {
            calls.push_back("remove " + contact + " " + chat + " " + std::string(list));
        }

        std::vector<std::string> calls;
    };

    archive::thread_update update_of(std::string thread, std::string task)
    {
        archive::thread_update update;
        update.thread_id = std::move(thread);
        update.parent_topic.type = archive::thread_parent_topic::task;
        update.parent_topic.task_id = std::move(task);
        update.replies_count = 3;
        return update;
    }

    class wim_results_test : public ::testing::Test
    {
    protected:
        coll_helper posted(std::string_view name, int64_t seq = 0)
        {
            const auto message = core_.gui.find(name);
            EXPECT_FALSE(message.name.empty()) << name;
            EXPECT_EQ(message.seq, seq) << name;
            return coll_helper(message.collection, false);
        }

        bool nothing_posted() { return core_.gui.names().empty(); }

        void SetUp() override { core_.gui.clear(); }

        transport_testing::configuration_scope configuration_;
        core::testing::linked_core core_;
        std::shared_ptr<recording_engine> engine_ = std::make_shared<recording_engine>();
    };
}

TEST_F(wim_results_test, a_gone_engine_gets_nothing_done)
{
    std::vector<int32_t> codes;
    auto on_complete = std::make_shared<auto_callback>([&](int32_t code) { codes.push_back(code); });
    auto handler = gallery_notify_done(engine_, "chat", std::move(on_complete));
    auto refresh = refresh_dlg_state(engine_, "chat", after_message_change);
    auto answer = bot_callback_answer_result(engine_, 5, std::make_shared<bot_callback_reply>());
    engine_.reset();

    handler(archive::gallery_state());
    refresh(0);
    answer(0);
    EXPECT_TRUE(nothing_posted());
    EXPECT_TRUE(codes.empty());
    handler = nullptr;
    EXPECT_EQ(codes, std::vector<int32_t>{ -1 }) << "the event's callback is only released";
}

TEST_F(wim_results_test, dialog_state_refreshes)
{
    refresh_dlg_state(engine_, "a", after_message_change)(17);
    refresh_dlg_state(engine_, "b", after_last_message_cleared)(0);
    after_history_dropped(engine_, "c")(0);
    after_history_dropped(engine_, "d")(39);
    EXPECT_EQ(engine_->calls, (std::vector<std::string>{ "dlg_state a 010", "dlg_state b 011", "dlg_state c 110", "holes c", "holes d" }));
}

TEST_F(wim_results_test, bot_answers_polls_and_pending_members)
{
    auto reply = std::make_shared<bot_callback_reply>();
    reply->req_id = "r-9";
    reply->answer.unserialize(parse_json(R"({"payload": {"text": "ok", "url": "https://x", "showAlert": true}})"));
    bot_callback_answer_result(engine_, 11, reply)(0);
    EXPECT_TRUE(has_exactly_keys(posted("get_bot_callback_answer/result", 11), { "req_id", "payload" }));
    core_.gui.clear();
    bot_callback_answer_result(engine_, 12, std::make_shared<bot_callback_reply>())(2);
    EXPECT_EQ(posted("get_bot_callback_answer/result", 12).count(), 0) << "posted on failure, without an answer";
    core_.gui.clear();

    auto poll = std::make_shared<archive::poll_data>();
    poll->id = "P1";
    poll_result(engine_, 13, "P1", poll)(0);
    EXPECT_EQ(child(posted("poll/get/result", 13), "poll").get_value_as_string("id"), "P1");
    core_.gui.clear();
    poll_result(engine_, 14, "P2", poll)(39);
    poll_result(engine_, 15, "P3", poll)(31);
    EXPECT_TRUE(nothing_posted());
    EXPECT_EQ(engine_->get_polls_to_refetch(), (std::set<std::string>{ "P2" }));
    engine_->refetch_polls();
    EXPECT_EQ(engine_->calls, std::vector<std::string>{ "poll 0 P2" });
    EXPECT_TRUE(engine_->get_polls_to_refetch().empty());
    engine_->calls.clear();

    resolve_pending_result(engine_, 16, "crew@chat.sendrik", { "a@uin", "b@uin" })(0);
    EXPECT_EQ(posted("chats/pending/resolve/result", 16).get_value_as_int("error", -1), 0);
    EXPECT_EQ(engine_->calls, (std::vector<std::string>{ "remove a@uin crew@chat.sendrik pending", "remove b@uin crew@chat.sendrik pending" }));
    core_.gui.clear();
    engine_->calls.clear();
    resolve_pending_result(engine_, 17, "crew@chat.sendrik", { "a@uin" })(3);
    EXPECT_EQ(posted("chats/pending/resolve/result", 17).get_value_as_int("error"), 3);
    EXPECT_TRUE(engine_->calls.empty());
}

TEST_F(wim_results_test, gallery_and_thread_refreshes)
{
    archive::gallery_state state;
    state.videos = 4;
    int32_t completed = -100;
    gallery_notify_done(engine_, "crew@chat.sendrik", std::make_shared<auto_callback>([&](int32_t code) { completed = code; }))(state);
    EXPECT_EQ(completed, 0);
    const auto gallery = posted("dialog/gallery/state");
    EXPECT_EQ(gallery.get_value_as_string("aimid"), "crew@chat.sendrik");
    EXPECT_EQ(gallery.get_value_as_int("videos"), 4);
    core_.gui.clear();

    gallery_download_done(engine_, "crew@chat.sendrik", state)(5);
    EXPECT_EQ(core_.gui.names(), (std::vector<std::string>{ "dialog/gallery/state", "dialog/gallery/init" }));
    EXPECT_EQ(posted("dialog/gallery/init").get_value_as_string("aimid"), "crew@chat.sendrik");
    core_.gui.clear();

    transport_testing::set_remote_config(R"({"threads_enabled": true})");
    completed = -100;
    thread_update_stored(engine_, update_of("th1", "T1"), std::make_shared<auto_callback>([&](int32_t code) { completed = code; }))(9);
    EXPECT_EQ(completed, 0);
    const auto* updates = posted("threads/update").get_value_as_array("updates");
    ASSERT_TRUE(updates);
    ASSERT_EQ(updates->size(), 1);
    EXPECT_EQ(coll_helper(updates->get_at(0)->get_as_collection(), false).get_value_as_string("id"), "th1");
    core_.gui.clear();

    transport_testing::set_remote_config(R"({"threads_enabled": false})");
    thread_update_stored(engine_, update_of("th1", "T1"), std::make_shared<auto_callback>([](int32_t) {}))(0);
    EXPECT_TRUE(nothing_posted()) << "threads are off";
}

TEST_F(wim_results_test, archive_messages_result_takes_the_valid_thread_updates)
{
    auto result = new_collection();
    const auto lock = std::make_shared<std::mutex>();
    const auto add = archive_messages_thread_updates(engine_, result, lock);
    add({});
    EXPECT_FALSE(result.is_value_exist("thread_updates"));

    add({ update_of("th1", "T1"), update_of("", "T2"), update_of("th3", "") });
    const auto* updates = result.get_value_as_array("thread_updates");
    ASSERT_TRUE(updates);
    ASSERT_EQ(updates->size(), 1) << "updates without a thread or a valid topic are left out";
}

TEST_F(wim_results_test, a_shared_scope_runs_once_on_core_main_when_its_last_holder_goes)
{
    std::atomic<int> runs = 0;
    std::atomic<bool> on_core = false;
    auto scope = std::make_shared<tools::auto_scope_impl>([&] {
        on_core = g_core->is_core_thread();
        ++runs;
    });
    auto held = scope;
    scope.reset();
    EXPECT_EQ(runs.load(), 0);
    std::thread([held = std::move(held)]() mutable { held.reset(); }).join();
    ASSERT_TRUE(core::testing::wait_until([&] { return runs.load() == 1; }));
    EXPECT_TRUE(on_core.load()) << "released on another thread, run on core main";
}
