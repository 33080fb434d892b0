#include <gtest/gtest.h>

#include <future>

#include "core/collection.h"
#include "core/collection_helper.h"
#include "core/core_dispatcher.h"
#include "core/core_gui_settings.h"
#include "core/iface.h"
#include "test_support.h"

using core::coll_helper;
using core::testing::watched_collection;
using core::ibase_ptr;
using core::testing::log_capture;
using core::testing::recording_connector;

namespace
{

    struct core_handle
    {
        core_handle()
        {
            core::get_core_instance(&instance);
            connector = instance->get_core_connector();
        }
        ~core_handle()
        {
            connector->release();
            instance->release();
        }
        core::icore_interface* instance = nullptr;
        core::iconnector* connector = nullptr;
    };

    void flush_core_main()
    {
        std::promise<void> done;
        core::g_core->execute_core_context([&] { done.set_value(); });
        done.get_future().wait();
    }

    coll_helper make_collection() { return coll_helper(core::g_core->create_collection(), true); }
}

TEST(CoreChannel, MessagesBeforeLinkAreDroppedAndLinkPostsStartMessages)
{
    log_capture logs;
    core_handle core;

    // A message before linking is dropped, and with it the reference the channel took.
    bool early_destroyed = false;
    {
        ibase_ptr<core::icollection> early(new watched_collection(early_destroyed));
        core.connector->receive_message("sessions/get", 1, early.get());
    }
    EXPECT_TRUE(early_destroyed);
    EXPECT_TRUE(logs.contains("cannot execute function, core thread is nullptr"));

    recording_connector first;
    recording_connector second;
    core.connector->link(&first, common::core_gui_settings{ 24, "os", "en-us" });
    ASSERT_TRUE(first.wait_for("core/logins"));
    core.connector->link(&second, common::core_gui_settings{});
    EXPECT_EQ(first.refs, 1) << "every reference taken on the first GUI connector is given back";

    const auto names = first.names();
    const auto gui_settings = std::find(names.begin(), names.end(), "gui_settings");
    const auto logins = std::find(names.begin(), names.end(), "core/logins");
    ASSERT_NE(gui_settings, names.end());
    EXPECT_LT(gui_settings, logins);

    const coll_helper logins_coll(first.find("core/logins").collection, false);
    EXPECT_FALSE(logins_coll.is_value_exist("login"));
    EXPECT_FALSE(logins_coll.get_value_as_bool("has_valid_login", true));
    EXPECT_FALSE(logins_coll.get_value_as_bool("locked", true));
    EXPECT_TRUE(logs.contains("CORE->GUI: Req=0 message=core/logins login: ; has_valid_login: no; locked: no;"));

    core.connector->unlink();
    EXPECT_EQ(second.refs, 1);

    // After unlinking, core messages are logged and not delivered.
    second.clear();
    core::g_core->post_message_to_gui("late/message", 0, nullptr);
    EXPECT_TRUE(logs.contains("CORE->GUI: Req=0 message=late/message"));
    EXPECT_TRUE(second.names().empty());
    core::g_core->post_qt_message_to_gui("late/qt", 0, QVariantMap{});
    EXPECT_TRUE(logs.contains("gui unlinked"));
}

TEST(CoreChannel, RequestsAreLoggedUnlessTheirNameStartsWithUnderscore)
{
    core::testing::linked_core core;

    log_capture logs;
    {
        auto coll = make_collection();
        coll.set_value_as_string("contact", std::string_view("buddy@x"));
        coll.set_value_as_int64("from", 10);
        coll.set_value_as_int64("count_early", 30);
        coll.set_value_as_bool("after_search", true);
        core.connector->receive_message("archive/messages/get", 7, coll.get());
    }
    {
        auto coll = make_collection();
        coll.set_value_as_int64("timestamp", 99);
        core.connector->receive_message("draft/set", 8, coll.get());
    }
    core.connector->receive_message("_hidden/request", 9, nullptr);
    core.connector->receive_message("", 10, nullptr);
    flush_core_main();

    EXPECT_TRUE(logs.contains(
        "GUI->CORE: Req=7 message=archive/messages/get <buddy@x> from: 10 count_early: 30 count_later: 0 after_search: 1"));
    EXPECT_TRUE(logs.contains("GUI->CORE: Req=8 message=draft/set time 99 sync no"));
    EXPECT_FALSE(logs.contains("_hidden"));
    EXPECT_FALSE(logs.contains("Req=10"));
}

TEST(CoreChannel, CoreMessageDetailsInTheLog)
{
    core::testing::linked_core core;
    log_capture logs;

    {
        auto coll = make_collection();
        coll.set_value_as_int64("bytes_transferred", 10);
        coll.set_value_as_int64("bytes_total", 0);
        core::g_core->post_message_to_gui("files/download/progress", 3, coll.get());
    }
    {
        auto coll = make_collection();
        coll.set_value_as_int64("bytes_transfer", 25);
        coll.set_value_as_int64("file_size", 100);
        coll.set_value_as_string("file_name", std::string_view("a.txt"));
        core::g_core->post_message_to_gui("files/download/result", 4, coll.get());
    }
    {
        auto coll = make_collection();
        coll.set_value_as_bool("is_auth_error", true);
        core::g_core->post_message_to_gui("need_login", 0, coll.get());
    }
    core::g_core->post_qt_message_to_gui("qt/message", 5, QVariantMap{ { "error", 2 }, { "aimId", "x@y" }, { "msgid", 77 } });

    EXPECT_TRUE(logs.contains("CORE->GUI: Req=3 message=files/download/progress Incorrect file size 0"));
    EXPECT_TRUE(logs.contains("CORE->GUI: Req=4 message=files/download/result 25 %% (25/100)Path: file_name: a.txt"));
    EXPECT_TRUE(logs.contains("CORE->GUI: Req=0 message=need_login is_auth_error: yes;"));
    EXPECT_TRUE(logs.contains("CORE->GUI: Req=5 message=qt/message [2] <x@y> 77"));
    EXPECT_TRUE(core.gui.wait_for("files/download/result"));
}
