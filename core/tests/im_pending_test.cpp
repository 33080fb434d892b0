// The session engine's pending messages and dialog-state posting against a real archive in the
// account folder: what a refused send does to the stored message by its code, the GUI's
// "send_message" turned into pending messages, and dialog states posted at once or batched.

#include <QDateTime>
#include <QDir>

#include "common/files/product_folders.h"
#include "core/archive/face.h"
#include "core/archive/not_sent_message.h"
#include "core/tests/im_test_support.h"
#include "core/tests/wim_request_support.h"
#include "core/tools/storage_key.h"

using namespace core::wim;
using core::coll_helper;
using core::archive::not_sent_message;
using core::testing::wait_until;
using im_testing::make_engine;
using im_testing::on_core;

namespace
{
    const QString bob_id = QStringLiteral("bob@tessary.test");

    class pending_engine : public im_testing::open_engine
    {
    public:
        using open_engine::open_engine;
    };

    class im_pending_test : public wim_testing::core_fixture
    {
    protected:
        void SetUp() override
        {
            core_fixture::SetUp();
            core::tools::set_master_key("session engine test key");
            QDir(Utils::getProductDataPath()).removeRecursively();
            engine_ = make_engine<pending_engine>(3);
            on_core([&] {
                engine_->auth().aimid = QStringLiteral("alice@tessary.test");
                engine_->auth().a_token = QStringLiteral("token");
                engine_->auth().dev_id = QStringLiteral("device");
            });
        }

        void TearDown() override
        {
            im_testing::release_engine(engine_);
            core_fixture::TearDown();
        }

        template <typename T, typename Start>
        T answer(Start start)
        {
            auto done = std::make_shared<std::promise<T>>();
            on_core([&] { start(done); });
            auto future = done->get_future();
            EXPECT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
            return future.get();
        }

        // The archive keeps a copy of what it is given: earlier send attempts are counted before.
        core::archive::not_sent_message_sptr store(const QString& text, int32_t attempts = 0)
        {
            auto message = not_sent_message::make_not_sent_message(std::nullopt, bob_id, text, std::nullopt, 2, 1700000000, {});
            for (int32_t i = 0; i < attempts; ++i)
                message->increment_post_attempts();
            answer<int32_t>([&](auto done) {
                engine_->get_archive()->insert_or_update_not_sent_message(bob_id.toStdString(), message)->on_result_ = [done](int32_t r) {
                    done->set_value(r);
                };
            });
            return message;
        }

        // The stored pending message with this internal id, or null.
        core::archive::not_sent_message_sptr stored(const QString& internal_id)
        {
            return answer<core::archive::not_sent_message_sptr>([&](auto done) {
                engine_->get_archive()->get_not_sent_message_by_iid(internal_id.toStdString())->on_result_ =
                    [done](core::archive::not_sent_message_sptr m) { done->set_value(m); };
            });
        }

        std::shared_ptr<pending_engine> engine_;
    };
}

TEST_F(im_pending_test, a_refused_send_is_kept_marked_or_given_up_by_its_code)
{
    struct
    {
        int32_t code;
        int32_t attempts_before;
        bool stays;
        int32_t attempts_after;
        bool marked; // kept as not sent, with the code as its send error, and shown so
    } cases[] = {
        { wpie_network_error, 0, true, 1, false },      // retryable: counted and kept
        { wpie_server_error, 29, true, 30, false },     // the thirtieth kept failure
        { wpie_network_error, 30, true, 30, true },     // the next one: kept, marked as not sent
        { wpie_server_error, 30, true, 30, true },
        { wpie_error_not_found, 0, false, 0, false },   // never retried
        { -1, 0, true, 1, false },                      // negative codes may be retried
        { wpie_send_error_603, 0, true, 0, true },      // refused: kept, marked as rejected
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "code " << c.code << ", attempts " << c.attempts_before);
        auto message = store(QStringLiteral("code %1 after %2").arg(c.code).arg(c.attempts_before), c.attempts_before);
        gui_.clear();
        on_core([&] { engine_->process_rejected_by_server_message(5, message, c.code, {}, {}); });
        if (c.marked)
        {
            // The failed message is shown in the chat as failed, with its send error.
            ASSERT_TRUE(gui_.wait_for("messages/received/message_status"));
            const coll_helper status(gui_.find("messages/received/message_status").collection, false);
            ASSERT_TRUE(status.is_value_exist("pending_messages"));
            const auto* shown = status.get_value_as_array("pending_messages");
            ASSERT_EQ(shown->size(), 1);
            const coll_helper failed(shown->get_at(0)->get_as_collection(), false);
            EXPECT_EQ(failed.get_value_as_qstring("text"), message->get_message()->text);
            EXPECT_EQ(failed.get_value_as_int("send_error"), c.code);
        }

        const auto after = stored(message->get_internal_id());
        EXPECT_EQ(after != nullptr, c.stays);
        if (!after)
            continue;
        EXPECT_EQ(after->get_post_attempts(), c.attempts_after);
        EXPECT_EQ(after->is_rejected_by_server(), c.marked);
        if (c.marked)
        {
            // A marked message waits for the user: the send chain passes it over, and sending
            // it again makes it ready once more.
            const auto next = [&] {
                return answer<core::archive::not_sent_message_sptr>([&](auto done) {
                    engine_->get_archive()->get_pending_message_by_aimid(bob_id.toStdString())->on_result_ =
                        [done](core::archive::not_sent_message_sptr m) { done->set_value(m); };
                });
            };
            EXPECT_EQ(next(), nullptr);
            auto again = not_sent_message::make_not_sent_message(std::nullopt, bob_id, after->get_message()->text, std::nullopt, 2, 1700000000, {});
            again->get_message()->internal_id = after->get_internal_id();
            answer<int32_t>([&](auto done) {
                engine_->get_archive()->insert_or_update_not_sent_message(bob_id.toStdString(), again)->on_result_ = [done](int32_t r) {
                    done->set_value(r);
                };
            });
            const auto ready = next();
            ASSERT_NE(ready, nullptr);
            EXPECT_EQ(ready->get_internal_id(), after->get_internal_id());
            EXPECT_FALSE(ready->is_rejected_by_server());
        }
        // A kept message leaves room for the next one.
        answer<int32_t>([&](auto done) {
            engine_->get_archive()->remove_messages_from_not_sent(bob_id, true, after->get_message())->on_result_ = [done](int32_t r) {
                done->set_value(r);
            };
        });
    }
    EXPECT_TRUE(logs_.contains(QStringLiteral("post attempts count exhausted. reqId")));
}

TEST_F(im_pending_test, the_engine_and_the_archive_never_share_a_pending_message)
{
    const auto given = store(QStringLiteral("shared"));
    const auto iid = given->get_internal_id().toStdString();
    const auto held = answer<core::archive::not_sent_message_sptr>([&](auto done) {
        engine_->get_archive()->get_pending_message_by_aimid(bob_id.toStdString())->on_result_ =
            [done](core::archive::not_sent_message_sptr m) { done->set_value(m); };
    });
    ASSERT_TRUE(held);
    const auto before = held->get_post_time();
    const auto later = before + std::chrono::hours(1);

    // The archive changes and saves its message while this thread works on what it was given.
    auto saved = std::make_shared<std::promise<int32_t>>();
    auto other = not_sent_message::make_not_sent_message(std::nullopt, bob_id, QStringLiteral("other"), std::nullopt, 2, 1700000000, {});
    on_core([&] {
        auto archive = engine_->get_archive();
        archive->update_message_post_time(iid, later);
        archive->insert_or_update_not_sent_message(bob_id.toStdString(), other)->on_result_ = [saved](int32_t r) { saved->set_value(r); };
    });
    held->set_message_id(77);
    given->set_message_id(78);
    bool moved = held->get_post_time() != before;
    ASSERT_EQ(saved->get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    moved = moved || held->get_post_time() != before;

    EXPECT_FALSE(moved) << "the archive changed the engine's object";
    EXPECT_EQ(given->get_post_time(), before) << "the archive changed the caller's object";
    const auto after = stored(given->get_internal_id());
    ASSERT_TRUE(after);
    EXPECT_EQ(after->get_post_time(), later);
    EXPECT_EQ(after->get_message_id(), -1) << "the engine's change reached the store without being handed back";
}

TEST_F(im_pending_test, a_refused_edit_tells_the_gui_and_is_given_up)
{
    auto message = store(QStringLiteral("edited"));
    on_core([&] { engine_->process_rejected_by_server_message(9, message, wpie_send_forbidden, {}, {}); });
    ASSERT_TRUE(gui_.wait_for("edit_messages/error"));
    EXPECT_EQ(gui_.find("edit_messages/error").seq, 9);
    EXPECT_EQ(coll_helper(gui_.find("edit_messages/error").collection, false).get_value_as_int("error"), wpie_send_forbidden);
    // No edited id: nothing to revert.
    EXPECT_TRUE(gui_.find("messages/received/updated").name.empty());
    ASSERT_TRUE(wait_until([&] { return stored(message->get_internal_id()) == nullptr; }));
}

TEST_F(im_pending_test, the_gui_request_becomes_a_pending_message)
{
    coll_helper params(new core::collection(), true);
    auto request = core::wim::wim_packet_params{};
    request.time_offset = 30;
    request.aimid = QStringLiteral("alice@tessary.test");

    struct
    {
        const char* name;
        std::function<void(coll_helper&)> fill;
        std::function<void(const not_sent_message&)> check;
    } cases[] = {
        { "sms wins over sticker",
          [](coll_helper& c) {
              c.set_value_as_string("message", "plain");
              c.set_value_as_bool("is_sms", true);
              c.set_value_as_bool("sticker", true);
          },
          [](const not_sent_message& m) {
              EXPECT_EQ(m.get_message()->get_text(), QStringLiteral("plain"));
              EXPECT_FALSE(m.get_message()->sticker);
          } },
        { "sticker reference",
          [](coll_helper& c) {
              c.set_value_as_bool("sticker", true);
              c.set_value_as_int("sticker/set_id", 5);
              c.set_value_as_int("sticker/id", 12);
          },
          [](const not_sent_message& m) { EXPECT_EQ(m.get_message()->get_text(), QStringLiteral("ext:5:sticker:12")); } },
        { "scheduled keeps time 0",
          [](coll_helper& c) {
              c.set_value_as_bool("is_scheduled", true);
              c.set_value_as_int64("msg_time", 1800000000);
          },
          [](const not_sent_message& m) {
              EXPECT_EQ(m.get_message()->time, 0);
              ASSERT_TRUE(m.get_message()->scheduled_meta_);
              EXPECT_EQ(m.get_message()->scheduled_meta_->time, 1800000000);
              EXPECT_FALSE(m.is_report_timings());
          } },
        { "server time",
          [](coll_helper&) {},
          [](const not_sent_message& m) {
              const int64_t expected = QDateTime::currentSecsSinceEpoch() - 30;
              EXPECT_NEAR(static_cast<double>(m.get_message()->time), static_cast<double>(expected), 2.0);
              EXPECT_TRUE(m.is_report_timings());
          } },
        { "half a smart reply is none",
          [](coll_helper& c) {
              coll_helper reply(new core::collection(), true);
              reply.set_value_as_int("type", 3);
              c.set_value_as_collection("smartreply", reply.get());
          },
          [](const not_sent_message& m) { EXPECT_FALSE(m.get_smartreply()); } },
    };
    for (const auto& c : cases)
    {
        coll_helper coll(new core::collection(), true);
        c.fill(coll);
        const auto m = not_sent_message::make(bob_id, coll, request);
        ASSERT_TRUE(m) << c.name;
        EXPECT_EQ(m->get_aimid(), bob_id) << c.name;
        EXPECT_FALSE(m->get_internal_id().isEmpty()) << c.name;
        SCOPED_TRACE(c.name);
        c.check(*m);
    }

    // A group chat's message names its sender.
    coll_helper coll(new core::collection(), true);
    const auto chat = not_sent_message::make(QStringLiteral("team@chat.sendrik"), coll, request);
    ASSERT_TRUE(chat->get_message()->chat);
    EXPECT_EQ(chat->get_message()->chat->sender, QStringLiteral("alice@tessary.test"));
}

TEST_F(im_pending_test, dialog_states_after_a_long_gap_go_out_in_one_batch)
{
    // No poll reply yet: the engine counts that as a gap, so states are batched.
    on_core([&] {
        for (const auto* contact : { "a@tessary.test", "b@tessary.test" })
        {
            coll_helper state(core::g_core->create_collection(), true);
            state.set_value_as_string("contact", contact);
            engine_->post_dlg_state_to_gui(contact, state);
        }
    });
    EXPECT_TRUE(gui_.find("dlg_states").name.empty());
    ASSERT_TRUE(gui_.wait_for("dlg_states"));
    const auto posted = gui_.find_all("dlg_states");
    ASSERT_EQ(posted.size(), 1u);
    coll_helper coll(posted.front().collection, false);
    EXPECT_EQ(coll.get_value_as_array("dlg_states")->size(), 2);
    EXPECT_EQ(coll.get_value_as_qstring("my_aimid"), QStringLiteral("alice@tessary.test"));

    // Without usable authorisation the queued states are dropped; the next batch carries only
    // what was queued after.
    gui_.clear();
    on_core([&] {
        const QString token = engine_->auth().a_token;
        engine_->auth().a_token.clear();
        coll_helper dropped(core::g_core->create_collection(), true);
        dropped.set_value_as_string("contact", "c@tessary.test");
        engine_->post_dlg_state_to_gui("c@tessary.test", dropped);
        engine_->post_queued_dlg_states_to_gui();
        engine_->auth().a_token = token;
        coll_helper kept(core::g_core->create_collection(), true);
        kept.set_value_as_string("contact", "d@tessary.test");
        engine_->post_dlg_state_to_gui("d@tessary.test", kept);
    });
    ASSERT_TRUE(gui_.wait_for("dlg_states"));
    coll_helper next(gui_.find("dlg_states").collection, false);
    const auto* states = next.get_value_as_array("dlg_states");
    ASSERT_EQ(states->size(), 1);
    EXPECT_EQ(coll_helper(states->get_at(0)->get_as_collection(), false).get_value_as_string("contact"), "d@tessary.test");
}
