#include <gtest/gtest.h>

#include <future>
#include <sstream>

#include <QDir>
#include <QTemporaryDir>

#include "common/files/product_folders.h"
#include "core/collection.h"
#include "core/core_dispatcher.h"
#include "core/core_gui_settings.h"
#include "core/im_container.h"
#include "core/wim/im.h"
#include "test_support.h"

using core::coll_helper;
using core::ibase_ptr;
using core::testing::recording_connector;

namespace
{
    // A session engine that writes down every call it gets.
    class recording_im : public core::wim::im
    {
    public:
        explicit recording_im(const core::im_login_id& login, std::vector<std::string>& calls)
            : im(login)
            , calls_(calls)
        {
        }

        void end_session(end_session_completion completion) override
        {
            record("end_session");
            completion();
        }
        void erase_auth_data() override { record("erase_auth_data"); }
        // A recording engine: it opens no stored account.
        void connect() override {}
        void on_send_message(int64_t seq, coll_helper& params) override
        {
            record("on_send_message", seq, params.get_value_as_string("message"));
        }
        void update_message_to_contact(int64_t seq, coll_helper& params) override
        {
            record("update_message_to_contact", seq, params.get_value_as_int64("id"));
        }
        void send_message_typing(int64_t seq, const QString& contact, core::typing_status status, const QString& id) override
        {
            record("send_message_typing", seq, contact, static_cast<int>(status), id);
        }
        void get_archive_messages(int64_t seq, const QString& contact, int64_t from, int64_t early, int64_t later, bool prefetch,
                                  bool first, bool after_search) override
        {
            record("get_archive_messages", seq, contact, from, early, later, prefetch, first, after_search);
        }
        void get_archive_messages_buddies(int64_t seq, const QString& contact, std::shared_ptr<std::vector<int64_t>> ids,
                                          core::is_updated_messages updated) override
        {
            record("get_archive_messages_buddies", seq, contact, list(*ids), static_cast<int>(updated));
        }
        void get_mentions(int64_t seq, const QString& contact) override { record("get_mentions", seq, contact); }
        void delete_archive_messages(int64_t seq, const QString& contact, const std::vector<core::archive::delete_message_info>& messages) override
        {
            std::ostringstream items;
            for (const auto& m : messages)
                items << '{' << m.id << ' ' << m.internal_id.toStdString() << ' ' << m.for_all << '}';
            record("delete_archive_messages", seq, contact, items.str());
        }
        void delete_archive_all_messages(int64_t seq, const QString& contact) override { record("delete_archive_all_messages", seq, contact); }
        void delete_archive_messages_from(int64_t seq, const QString& contact, int64_t from) override
        {
            record("delete_archive_messages_from", seq, contact, from);
        }
        void make_archive_holes(const QString& chat) override { record("make_archive_holes", chat); }
        void get_message_context(int64_t seq, const QString& contact, int64_t id) override { record("get_message_context", seq, contact, id); }
        void get_unreads(const QString& contact) override { record("get_unreads", contact); }
        void get_draft(const QString& contact) override { record("get_draft", contact); }
        void set_draft(coll_helper& params) override { record("set_draft", params.get_value_as_string("contact")); }
        void scheduled_messages_get(int64_t seq, const QString& contact, bool only_count) override
        {
            record("scheduled_messages_get", seq, contact, only_count);
        }
        void scheduled_messages_flush(int64_t seq, const QString& contact, const std::vector<int64_t>& ids) override
        {
            record("scheduled_messages_flush", seq, contact, list(ids));
        }
        void scheduled_messages_cancel(int64_t seq, const QString& contact, bool all, const std::vector<int64_t>& ids,
                                       const std::vector<QString>& internal_ids) override
        {
            std::string internal;
            for (const auto& i : internal_ids)
                internal += '[' + i.toStdString() + ']';
            record("scheduled_messages_cancel", seq, contact, all, list(ids), internal);
        }
        void message_status(int64_t seq, const QString& id, const QString& chat) override { record("message_status", seq, id, chat); }
        void message_readers(int64_t seq, const QString& id, const QString& chat) override { record("message_readers", seq, id, chat); }
        void message_csv_read_report(int64_t seq, const QString& id, const QString& chat) override
        {
            record("message_csv_read_report", seq, id, chat);
        }
        void pin_chat_message(int64_t seq, const QString& chat, int64_t id, bool unpin) override
        {
            record("pin_chat_message", seq, chat, id, unpin);
        }
        void report_message(int64_t id, const QString& text, const QString& reason, const QString& contact, const QString& chat) override
        {
            record("report_message", id, text, reason, contact, chat);
        }
        void speech_to_text(int64_t seq, const QString& url, const QString& locale) override { record("speech_to_text", seq, url, locale); }

    private:
        static std::string list(const std::vector<int64_t>& ids)
        {
            std::string out = "[";
            for (auto id : ids)
                out += std::to_string(id) + ',';
            return out + ']';
        }

        static void put(std::ostringstream& os, const QString& s) { os << ' ' << s.toStdString(); }
        template <typename T>
        static void put(std::ostringstream& os, const T& v)
        {
            os << ' ' << v;
        }

        template <typename... Args>
        void record(const char* name, const Args&... args)
        {
            std::ostringstream os;
            os << name;
            (put(os, args), ...);
            calls_.push_back(os.str());
        }

        std::vector<std::string>& calls_;
    };

    coll_helper new_collection() { return coll_helper(new core::collection(), true); }

    void set_array_int64(coll_helper& coll, std::string_view name, std::initializer_list<int64_t> values)
    {
        ibase_ptr<core::iarray> array(coll->create_array());
        for (auto v : values)
        {
            ibase_ptr<core::ivalue> value(coll->create_value());
            value->set_as_int64(v);
            array->push_back(value.get());
        }
        coll.set_value_as_array(name, array.get());
    }

    void set_array_collections(coll_helper& coll, std::string_view name, std::initializer_list<std::function<void(coll_helper&)>> fills)
    {
        ibase_ptr<core::iarray> array(coll->create_array());
        for (const auto& fill : fills)
        {
            coll_helper item(coll->create_collection(), true);
            fill(item);
            ibase_ptr<core::ivalue> value(coll->create_value());
            value->set_as_collection(item.get());
            array->push_back(value.get());
        }
        coll.set_value_as_array(name, array.get());
    }

    void set_text(coll_helper& c, std::string_view name, std::string_view text) { c.set_value_as_string(name, text); }

    class RegistryTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE(dir_.isValid());
            registry_ = std::make_shared<core::im_container>(dir_.path(), [this](const core::im_login_id& login) {
                logins_.push_back(login);
                return std::make_shared<recording_im>(login, calls_);
            });
        }

        std::string dispatch(std::string_view name, int64_t seq, const std::function<void(coll_helper&)>& fill)
        {
            calls_.clear();
            auto coll = new_collection();
            fill(coll);
            registry_->dispatch(name, seq, coll);
            return calls_.empty() ? std::string("<none>") : calls_.back();
        }

        QTemporaryDir dir_;
        std::vector<std::string> calls_;
        std::vector<core::im_login_id> logins_;
        std::shared_ptr<core::im_container> registry_;
    };
}

TEST_F(RegistryTest, RequestsWithoutSessionEngineOrWithUnknownNamesDoNothing)
{
    EXPECT_EQ(registry_->get_im(), nullptr);
    EXPECT_EQ(dispatch("archive/messages/get", 1, [](coll_helper& c) { set_text(c, "contact", "x"); }), "<none>");
    EXPECT_FALSE(registry_->has_valid_login());
    EXPECT_TRUE(registry_->get_login().isEmpty());

    registry_->connect_ims();
    EXPECT_EQ(dispatch("no/such/message", 2, [](coll_helper&) {}), "<none>");
    EXPECT_EQ(dispatch("archive/log/model", 3, [](coll_helper& c) { set_array_int64(c, "ids", { 1, 2 }); }), "<none>");

    // Without "ims.stg" the first engine is for the account {1, empty login}.
    ASSERT_EQ(logins_.size(), 1u);
    EXPECT_EQ(logins_[0].id, 1);
    EXPECT_TRUE(logins_[0].login.isEmpty());
}

TEST_F(RegistryTest, HandlersUnpackTheirKeys)
{
    registry_->connect_ims();
    struct handler_case
    {
        const char* name;
        std::function<void(coll_helper&)> fill;
        std::string expected;
    };
    const handler_case cases[] = {
        { "archive/messages/get", [](coll_helper& c) { set_text(c, "contact", "bob"); }, "get_archive_messages 5 bob 0 0 0 0 0 0" },
        { "archive/messages/get",
          [](coll_helper& c) {
              set_text(c, "contact", "bob");
              c.set_value_as_int64("from", 9);
              c.set_value_as_int64("count_early", 20);
              c.set_value_as_int64("count_later", 30);
              c.set_value_as_bool("need_prefetch", true);
              c.set_value_as_bool("is_first_request", true);
              c.set_value_as_bool("after_search", true);
          },
          "get_archive_messages 5 bob 9 20 30 1 1 1" },
        { "archive/buddies/get", [](coll_helper& c) { set_array_int64(c, "ids", { 3, 4 }); }, "get_archive_messages_buddies 5  [3,4,] 0" },
        { "archive/buddies/get", [](coll_helper& c) { c.set_value_as_bool("updated", false); }, "get_archive_messages_buddies 5  [] 0" },
        { "archive/buddies/get", [](coll_helper& c) { c.set_value_as_bool("updated", true); }, "get_archive_messages_buddies 5  [] 1" },
        { "message/typing",
          [](coll_helper& c) {
              set_text(c, "contact", "bob");
              c.set_value_as_int("status", 2);
              set_text(c, "id", "t1");
          },
          "send_message_typing 5 bob 2 t1" },
        { "send_message", [](coll_helper& c) { set_text(c, "message", "hi"); }, "on_send_message 5 hi" },
        { "update_message", [](coll_helper& c) { c.set_value_as_int64("id", 12); }, "update_message_to_contact 5 12" },
        { "archive/mentions/get", [](coll_helper& c) { set_text(c, "contact", "g"); }, "get_mentions 5 g" },
        { "archive/messages/delete", [](coll_helper& c) { set_text(c, "contact", "g"); }, "delete_archive_messages 5 g " },
        { "archive/messages/delete",
          [](coll_helper& c) {
              set_array_collections(c, "messages",
                                    { [](coll_helper& m) {
                                         m.set_value_as_int64("id", 1);
                                         set_text(m, "internal_id", "i1");
                                         m.set_value_as_bool("for_all", true);
                                     },
                                      [](coll_helper& m) { m.set_value_as_int64("id", 2); } });
          },
          "delete_archive_messages 5  {1 i1 1}{2  0}" },
        { "archive/messages/delete_all", [](coll_helper& c) { set_text(c, "contact", "g"); }, "delete_archive_all_messages 5 g" },
        { "archive/messages/delete_from", [](coll_helper& c) { c.set_value_as_int64("from_id", 77); }, "delete_archive_messages_from 5  77" },
        { "archive/make/holes", [](coll_helper& c) { set_text(c, "archive", "chat"); }, "make_archive_holes chat" },
        { "messages/context/get", [](coll_helper& c) { c.set_value_as_int64("msgid", 8); }, "get_message_context 5  8" },
        { "unreads/get", [](coll_helper& c) { set_text(c, "contact", "u"); }, "get_unreads u" },
        { "draft/get", [](coll_helper& c) { set_text(c, "contact", "d"); }, "get_draft d" },
        { "draft/set", [](coll_helper& c) { set_text(c, "contact", "d"); }, "set_draft d" },
        { "scheduled_messages/get", [](coll_helper& c) { c.set_value_as_bool("only_count", true); }, "scheduled_messages_get 5  1" },
        { "scheduled_messages/flush", [](coll_helper& c) { set_array_int64(c, "msg_ids", { 5, 6 }); }, "scheduled_messages_flush 5  [5,6,]" },
        { "scheduled_messages/cancel",
          [](coll_helper& c) {
              c.set_value_as_bool("cancel_all", true);
              set_array_collections(c, "messages", { [](coll_helper& m) { m.set_value_as_int64("id", 3); } });
          },
          "scheduled_messages_cancel 5  1 [] " },
        { "scheduled_messages/cancel",
          [](coll_helper& c) {
              set_array_collections(c, "messages",
                                    { [](coll_helper& m) {
                                         m.set_value_as_int64("id", -1);
                                         set_text(m, "internal_id", "A");
                                     },
                                      [](coll_helper& m) { set_text(m, "internal_id", "B"); },
                                      [](coll_helper& m) { m.set_value_as_int64("id", 7); } });
          },
          "scheduled_messages_cancel 5  0 [0,7,] [A][B][]" },
        { "message/status",
          [](coll_helper& c) {
              set_text(c, "chatSn", "chat");
              set_text(c, "messageId", "m1");
          },
          "message_status 5 m1 chat" },
        { "message/readers", [](coll_helper& c) { set_text(c, "messageId", "m2"); }, "message_readers 5 m2 " },
        { "message/csvReadReport", [](coll_helper& c) { set_text(c, "chatSn", "c"); }, "message_csv_read_report 5  c" },
        { "chats/message/pin",
          [](coll_helper& c) {
              set_text(c, "aimid", "chat");
              c.set_value_as_int64("msgId", 4);
              c.set_value_as_bool("unpin", true);
          },
          "pin_chat_message 5 chat 4 1" },
        { "report/message",
          [](coll_helper& c) {
              c.set_value_as_int64("id", 11);
              set_text(c, "text", "t");
              set_text(c, "reason", "spam");
              set_text(c, "contact", "who");
              set_text(c, "chatId", "where");
          },
          "report_message 11 t spam who where" },
        { "files/speech_to_text",
          [](coll_helper& c) {
              set_text(c, "url", "u");
              set_text(c, "locale", "ru");
          },
          "speech_to_text 5 u ru" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(dispatch(c.name, 5, c.fill), c.expected) << c.name;

    // A helper around no collection reads every key as absent.
    calls_.clear();
    coll_helper none(nullptr, false);
    registry_->dispatch("archive/messages/get", 6, none);
    ASSERT_EQ(calls_.size(), 1u);
    EXPECT_EQ(calls_[0], "get_archive_messages 6  0 0 0 0 0 0");
}

TEST_F(RegistryTest, FirstEngineStartsWithTheMostRecentStoredAccount)
{
    core::im_login_id a{ 0, "first@x" };
    core::im_login_id b{ 0, "second@x" };
    registry_->update_login(a);
    registry_->update_login(b);
    EXPECT_EQ(registry_->get_first_login(), QStringLiteral("second@x"));

    auto again = std::make_shared<core::im_container>(dir_.path(), [this](const core::im_login_id& login) {
        logins_.push_back(login);
        return std::make_shared<recording_im>(login, calls_);
    });
    again->connect_ims();
    ASSERT_EQ(logins_.size(), 1u);
    EXPECT_EQ(logins_[0].id, 2);
    EXPECT_EQ(logins_[0].login, QStringLiteral("second@x"));
    EXPECT_EQ(again->get_login(), QStringLiteral("second@x"));
}

TEST(RegistryOnCore, GuiRequestsReachTheEngineAndForcedLogoutEndsTheSession)
{
    // Each run starts without stored files.
    QDir(Utils::getSettingsPath()).removeRecursively();

    std::vector<std::string> calls;
    std::mutex calls_mutex;
    core::icore_interface* instance = nullptr;
    core::get_core_instance(&instance);
    core::g_core->set_im_factory([&](const core::im_login_id& login) { return std::make_shared<recording_im>(login, calls); });
    auto connector = instance->get_core_connector();
    recording_connector gui;
    connector->link(&gui, common::core_gui_settings{ 24, "os", "de-de" });
    ASSERT_TRUE(gui.wait_for("core/logins"));

    {
        const coll_helper logins(gui.find("core/logins").collection, false);
        EXPECT_FALSE(logins.is_value_exist("login"));
        EXPECT_FALSE(logins.get_value_as_bool("has_valid_login"));
        EXPECT_FALSE(logins.get_value_as_bool("locked"));
        const coll_helper settings(gui.find("gui_settings").collection, false);
        EXPECT_NE(settings.get_value_as_array("values"), nullptr);
    }

    {
        coll_helper coll(core::g_core->create_collection(), true);
        coll.set_value_as_string("contact", std::string_view("x@y"));
        connector->receive_message("unreads/get", 3, coll.get());
    }

    std::promise<void> forced;
    core::g_core->execute_core_context([&] {
        core::g_core->get_im_container()->forceLogout(true, true);
        forced.set_value();
    });
    forced.get_future().wait();
    ASSERT_TRUE(gui.wait_for("session_finished"));

    const auto names = gui.names();
    const auto need_login = std::find(names.begin(), names.end(), "need_login");
    const auto finished = std::find(names.begin(), names.end(), "session_finished");
    ASSERT_NE(need_login, names.end());
    EXPECT_LT(need_login, finished);
    EXPECT_TRUE(coll_helper(gui.find("need_login").collection, false).get_value_as_bool("is_auth_error"));
    {
        std::lock_guard lock(calls_mutex);
        EXPECT_EQ(calls, (std::vector<std::string>{ "get_unreads x@y", "end_session", "erase_auth_data" }));
    }

    // Without a session engine a forced logout posts nothing.
    gui.clear();
    std::promise<void> again;
    core::g_core->execute_core_context([&] {
        EXPECT_EQ(core::g_core->get_im_container()->get_im(), nullptr);
        core::g_core->get_im_container()->forceLogout(false, false);
        again.set_value();
    });
    again.get_future().wait();
    EXPECT_TRUE(gui.names().empty());

    connector->unlink();
    connector->release();
    instance->release();
}
