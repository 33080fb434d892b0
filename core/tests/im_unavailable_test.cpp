// Engine operations that this build does not carry: each says so in the log and gives the caller
// the failure it would get from a failed request, never an answer that looks like success.

#include <future>

#include "core/collection_helper.h"
#include "core/wim/im_gui.h"
#include "core/tests/im_test_support.h"
#include "core/tests/wim_request_support.h"
#include "core/tools/binary_stream.h"
#include "core/tools/storage_key.h"

using core::coll_helper;
using im_testing::on_core;

namespace
{
    class im_unavailable_test : public im_testing::offline_engine_fixture
    {
    protected:
        void SetUp() override
        {
            offline_engine_fixture::SetUp();
            start_engine(4);
        }
    };
}

TEST_F(im_unavailable_test, gui_requests_are_answered_with_a_failure)
{
    struct
    {
        const char* operation;
        std::function<void(core::wim::im&)> call;
        const char* answer;
        // Checks the answer's failure keys.
        std::function<void(coll_helper&)> check;
    } cases[] = {
        { "speech_to_text", [](auto& e) { e.speech_to_text(13, QStringLiteral("https://files/voice"), QStringLiteral("en")); },
          "files/speech_to_text/result",
          [](coll_helper& c) {
              EXPECT_NE(c.get_value_as_int("error"), 0);
              EXPECT_EQ(c.get_value_as_string("text"), std::string());
          } },
        { "pin_chat_message", [](auto& e) { e.pin_chat_message(14, QStringLiteral("chat"), 42, false); }, "pin_message/error",
          [](coll_helper& c) { EXPECT_NE(c.get_value_as_int("error"), 0); } },
        { "get_message_context", [](auto& e) { e.get_message_context(15, QStringLiteral("bob"), 42); }, "messages/context/error",
          [](coll_helper& c) {
              EXPECT_EQ(c.get_value_as_string("contact"), std::string("bob"));
              EXPECT_EQ(c.get_value_as_int64("id"), 42);
          } },
        { "update_profile", [](auto& e) { e.update_profile(17, { { "about", "hi" } }); }, "update_profile/result",
          [](coll_helper& c) { EXPECT_NE(c.get_value_as_int("error"), 0); } },
        { "suggest_group_nick", [](auto& e) { e.suggest_group_nick(18, QStringLiteral("team@chat.sendrik"), true); },
          "suggest_group_nick/result", [](coll_helper& c) {
              EXPECT_NE(c.get_value_as_int("error"), 0);
              EXPECT_FALSE(c.is_value_exist("nick"));
          } },
        { "get_miniapp",
          [](auto& e) { e.get_miniapp(19, QStringLiteral("app"), QStringLiteral("frag"), QStringLiteral("/p"), QStringLiteral("q=1")); },
          "miniapp/get/result",
          [](coll_helper& c) {
              EXPECT_NE(c.get_value_as_int("error"), 0);
              EXPECT_EQ(c.get_value_as_string("fragment"), std::string("frag"));
              EXPECT_EQ(c.get_value_as_string("path"), std::string("/p"));
              EXPECT_EQ(c.get_value_as_string("query"), std::string("q=1"));
              EXPECT_FALSE(c.is_value_exist("url"));
          } },
        { "misc_support",
          [](auto& e) {
              coll_helper params(core::wim::make_gui_collection());
              params.set_value_as_string("aimid", "support@tessary.test");
              e.misc_support(16, params);
          },
          "feedback/sent", [](coll_helper& c) { EXPECT_FALSE(c.get_value_as_bool("succeeded")); } },
        { "set_avatar", [](auto& e) { e.set_avatar(17, core::tools::binary_stream(), QString(), false); }, "set_avatar/result",
          [](coll_helper& c) {
              EXPECT_NE(c.get_value_as_int("error"), 0);
              EXPECT_EQ(c.get_value_as_int64("seq"), 17);
          } },
        { "save_file_to_cloud", [](auto& e) { e.save_file_to_cloud(18, { "f1", std::string("s1") }, "folder"); }, "cloud/save/result",
          [](coll_helper& c) {
              EXPECT_NE(c.get_value_as_int("error"), 0);
              EXPECT_EQ(c.get_value_as_string("file_id"), std::string("f1"));
              EXPECT_EQ(c.get_value_as_string("source_id"), std::string("s1"));
          } },
        { "cancel_save_file_to_cloud", [](auto& e) { e.cancel_save_file_to_cloud(19, { "f2", std::nullopt }); },
          "cloud/cancel_save/result",
          [](coll_helper& c) {
              EXPECT_NE(c.get_value_as_int("error"), 0);
              EXPECT_EQ(c.get_value_as_string("file_id"), std::string("f2"));
              EXPECT_FALSE(c.is_value_exist("source_id"));
          } },
        { "get_cloud_file_link", [](auto& e) { e.get_cloud_file_link(20, { "f3", std::nullopt }); }, "cloud/get_link/result",
          [](coll_helper& c) {
              EXPECT_NE(c.get_value_as_int("error"), 0);
              EXPECT_EQ(c.get_value_as_string("link"), std::string());
              EXPECT_EQ(c.get_value_as_string("file_id"), std::string("f3"));
          } },
        { "search_contacts_server", [](auto& e) { e.search_contacts_server(17, QStringLiteral("ann"), QString()); },
          "contacts/search/server/result", [](coll_helper& c) { EXPECT_NE(c.get_value_as_int("error"), 0); } },
    };
    for (const auto& c : cases)
    {
        gui_.clear();
        on_core([&] { c.call(*engine_); });
        ASSERT_TRUE(gui_.wait_for(c.answer)) << c.operation;
        const auto answer = gui_.find(c.answer);
        EXPECT_GT(answer.seq, 0) << c.operation << ": the answer goes to the GUI's request";
        coll_helper coll(answer.collection, false);
        c.check(coll);
        EXPECT_TRUE(logs_.contains(QStringLiteral("%1: not available in this build").arg(QLatin1String(c.operation)))) << c.operation;
    }
}

TEST_F(im_unavailable_test, internal_work_reports_that_it_did_not_run)
{
    auto downloaded = std::make_shared<std::promise<bool>>();
    on_core([&] {
        engine_->download_file(0, QStringLiteral("https://files/a"), QStringLiteral("/tmp/a"), QStringLiteral("a"), false,
                               [downloaded](bool ok) { downloaded->set_value(ok); });
        engine_->download_holes("bob@tessary.test");
        engine_->get_messages_for_update("bob@tessary.test");
        engine_->get_poll(0, "poll-1");
        engine_->get_tovu_key(20, QStringLiteral("user@tessary.test"));
    });
    EXPECT_TRUE(gui_.find_all("tovu/get_key/result").empty()) << "a key that could not be had is not answered";
    auto result = downloaded->get_future();
    ASSERT_EQ(result.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_FALSE(result.get()) << "a download that never ran is not a finished one";

    for (const char* operation : { "download_file", "download_holes", "get_messages_for_update", "get_poll", "get_tovu_key" })
        EXPECT_TRUE(logs_.contains(QStringLiteral("%1: not available in this build").arg(QLatin1String(operation)))) << operation;
    EXPECT_FALSE(logs_.contains(QStringLiteral("start download_holes"))) << "no hole download started";
    // A poll that was never asked for is not one that failed on the network and waits for a retry.
    EXPECT_TRUE(on_core([&] { return engine_->get_polls_to_refetch().empty(); }));
}
