// Contact, user and subscription requests through the real core channel: what each GUI message
// hands to the session engine, the defaults of missing keys, and the requests that are dropped.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "core/collection.h"
#include "core/collection_helper.h"
#include "core/core_dispatcher.h"
#include "core/im_container.h"
#include "core/tests/test_support.h"
#include "core/wim/im.h"
#include "core/wim/local_contacts_search_params.h"
#include "registry_test_support.h"
#include "services_test_support.h"

using core::coll_helper;
using core::ibase_ptr;
using namespace core::testing;

namespace
{
    std::string text(const QString& s) { return s.toStdString(); }
    std::string flag(bool b) { return b ? "1" : "0"; }

    std::string join(const std::vector<QString>& items)
    {
        std::string out = "[";
        for (const auto& item : items)
            out += text(item) + ';';
        return out + ']';
    }

    class contacts_engine : public recording_engine
    {
    public:
        using recording_engine::recording_engine;

        void add_contact(int64_t seq, const QString& c, const QString& g, const QString& m) override
        {
            record("add_contact " + std::to_string(seq) + ' ' + text(c + '|' + g + '|' + m));
        }
        void remove_contact(int64_t seq, const QString& c) override { record("remove_contact " + std::to_string(seq) + ' ' + text(c)); }
        void rename_contact(int64_t seq, const QString& c, const QString& f) override
        {
            record("rename_contact " + std::to_string(seq) + ' ' + text(c + '|' + f));
        }
        void ignore_contact(int64_t seq, const QString& c, bool ignore) override
        {
            record("ignore_contact " + std::to_string(seq) + ' ' + text(c) + ' ' + flag(ignore));
        }
        void get_ignore_list(int64_t seq) override { record("get_ignore_list " + std::to_string(seq)); }
        void mute_contacts(int64_t seq, const QString& c, int64_t duration, bool tie, bool mute) override
        {
            record("mute_contacts " + std::to_string(seq) + ' ' + text(c) + ' ' + std::to_string(duration) + ' ' + flag(tie) + ' ' + flag(mute));
        }
        void enable_contacts_counter(int64_t seq, const QString& c, bool enable) override
        {
            record("enable_contacts_counter " + std::to_string(seq) + ' ' + text(c) + ' ' + flag(enable));
        }
        void search_contacts_local(int64_t seq, const core::wim::local_contacts_search_params& params) override
        {
            std::string patterns;
            for (const auto& list : params.symbols_patterns)
                patterns += join(list);
            record("search_contacts_local " + std::to_string(seq) + ' ' + std::to_string(params.fixed_patterns_count) + " <"
                   + text(params.init_pattern) + "> " + patterns);
            // The search counted in by the handler is counted out where it runs.
            core::g_core->end_local_search();
        }
        void search_contacts_server(int64_t seq, const QString& k, const QString& p) override
        {
            record("search_contacts_server " + std::to_string(seq) + ' ' + text(k + '|' + p));
        }
        void report_contact(int64_t seq, const QString& c, const QString& reason, bool close) override
        {
            record("report_contact " + std::to_string(seq) + ' ' + text(c + '|' + reason) + ' ' + flag(close));
        }
        void get_user_info(int64_t seq, const QString& c) override { record("get_user_info " + std::to_string(seq) + ' ' + text(c)); }
        void get_user_pbx_info(int64_t seq, const QString& c) override { record("get_user_pbx_info " + std::to_string(seq) + ' ' + text(c)); }
        void get_id_info(int64_t seq, const QString& id) override { record("get_id_info " + std::to_string(seq) + ' ' + text(id)); }
        void get_id_info_batch(int64_t seq, const std::vector<QString>& ids) override
        {
            record("get_id_info_batch " + std::to_string(seq) + ' ' + join(ids));
        }
        void subscribe_status(const std::vector<QString>& c) override { record("subscribe_status " + join(c)); }
        void unsubscribe_status(const std::vector<QString>& c) override { record("unsubscribe_status " + join(c)); }
        void subscribe_user_state(const std::vector<QString>& c) override { record("subscribe_user_state " + join(c)); }
        void unsubscribe_user_state(const std::vector<QString>& c) override { record("unsubscribe_user_state " + join(c)); }
        void subscribe_call_room_info(const QString& r) override { record("subscribe_call_room_info " + text(r)); }
        void unsubscribe_call_room_info(const QString& r) override { record("unsubscribe_call_room_info " + text(r)); }
        void subscribe_mails_counter() override { record("subscribe_mails_counter"); }
        void unsubscribe_mails_counter() override { record("unsubscribe_mails_counter"); }
        void subscribe_mini_apps_settings() override { record("subscribe_mini_apps_settings"); }
        void unsubscribe_mini_apps_settings() override { record("unsubscribe_mini_apps_settings"); }
        void subscribe_gp_chat_creation() override { record("subscribe_gp_chat_creation"); }
        void unsubscribe_gp_chat_creation() override { record("unsubscribe_gp_chat_creation"); }
        void get_tasks_miniapp_aimsid(const QString& id, bool force) override
        {
            record("get_tasks_miniapp_aimsid " + text(id) + ' ' + flag(force));
        }
    };

    using calls = std::vector<std::string>;

    class registry_contacts : public registry_test<contacts_engine>
    {
    };

    struct request_case
    {
        const char* name;
        std::function<void(coll_helper&)> fill;
        calls expected;
    };
}

TEST_F(registry_contacts, requests_reach_the_engine_with_their_keys)
{
    const request_case cases[] = {
        { "contacts/add",
          [](coll_helper& c) {
              set(c, "contact", "a");
              set(c, "group", "g");
              set(c, "message", "hi");
          },
          { "add_contact 6 a|g|hi" } },
        { "contacts/remove", [](coll_helper& c) { set(c, "contact", "a"); }, { "remove_contact 6 a" } },
        { "contacts/rename",
          [](coll_helper& c) {
              set(c, "contact", "a");
              set(c, "friendly", "Ann");
          },
          { "rename_contact 6 a|Ann" } },
        { "contacts/ignore",
          [](coll_helper& c) {
              set(c, "contact", "a");
              c.set_value_as_bool("ignore", true);
          },
          { "ignore_contact 6 a 1" } },
        { "contacts/get_ignore", {}, { "get_ignore_list 6" } },
        { "contacts/mute",
          [](coll_helper& c) {
              set(c, "sn", "a");
              c.set_value_as_int64("duration", 3600);
              c.set_value_as_bool("tieCounter", true);
              c.set_value_as_bool("mute", true);
          },
          { "mute_contacts 6 a 3600 1 1" } },
        // A value of another kind reads as zero and is still forwarded.
        { "contacts/mute", [](coll_helper& c) { set(c, "duration", "long"); }, { "mute_contacts 6  0 0 0" } },
        { "contacts/counter",
          [](coll_helper& c) {
              set(c, "sn", "a");
              c.set_value_as_bool("enable", true);
          },
          { "enable_contacts_counter 6 a 1" } },
        { "idinfo/get", [](coll_helper& c) { set(c, "id", "x"); }, { "get_id_info 6 x" } },
        { "idinfo/getbatch", [](coll_helper& c) { set_texts(c, "ids", { "x", "y" }); }, { "get_id_info_batch 6 [x;y;]" } },
        { "idinfo/getbatch", [](coll_helper& c) { set(c, "ids", "x"); }, { "get_id_info_batch 6 []" } },
        { "get_user_info", [](coll_helper& c) { set(c, "contact", "a"); }, { "get_user_info 6 a" } },
        { "get_user_pbx_info", [](coll_helper& c) { set(c, "contact", "a"); }, { "get_user_pbx_info 6 a" } },
        { "subscribe/status", [](coll_helper& c) { set_texts(c, "contacts", { "a", "b" }); }, { "subscribe_status [a;b;]" } },
        { "unsubscribe/status", [](coll_helper& c) { set_texts(c, "contacts", { "a" }); }, { "unsubscribe_status [a;]" } },
        { "subscribe/userState", [](coll_helper& c) { set_texts(c, "contacts", { "a" }); }, { "subscribe_user_state [a;]" } },
        { "unsubscribe/userState", {}, { "unsubscribe_user_state []" } },
        { "subscribe/call_room_info", [](coll_helper& c) { set(c, "room_id", "r"); }, { "subscribe_call_room_info r" } },
        { "unsubscribe/call_room_info", [](coll_helper& c) { set(c, "room_id", "r"); }, { "unsubscribe_call_room_info r" } },
        { "subscribe/mails_counter", {}, { "subscribe_mails_counter" } },
        { "unsubscribe/mails_counter", {}, { "unsubscribe_mails_counter" } },
        { "subscribe/mini_apps_settings", {}, { "subscribe_mini_apps_settings" } },
        { "unsubscribe/mini_apps_settings", {}, { "unsubscribe_mini_apps_settings" } },
        { "subscribe/gp_chat_creation", {}, { "subscribe_gp_chat_creation" } },
        { "unsubscribe/gp_chat_creation", {}, { "unsubscribe_gp_chat_creation" } },
        { "tasks/get/aimsid",
          [](coll_helper& c) {
              set(c, "id", "t");
              c.set_value_as_bool("force", true);
          },
          { "get_tasks_miniapp_aimsid t 1" } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(send(c.name, c.fill), c.expected) << c.name;
}

TEST_F(registry_contacts, edge_cases_of_the_contact_requests)
{
    const request_case cases[] = {
        // A report closes the chat unless the key says otherwise.
        { "report/contact",
          [](coll_helper& c) {
              set(c, "contact", "a");
              set(c, "reason", "spam");
          },
          { "report_contact 6 a|spam 1" } },
        { "report/contact",
          [](coll_helper& c) {
              set(c, "contact", "a");
              set(c, "reason", "spam");
              c.set_value_as_bool("ignoreAndClose", false);
          },
          { "report_contact 6 a|spam 0" } },
        { "contacts/search/server", [](coll_helper& c) { set(c, "phoneNumber", "+1555"); }, { "search_contacts_server 6 |+1555" } },
        { "contacts/search/server", [](coll_helper& c) { set(c, "keyword", "ann"); }, { "search_contacts_server 6 ann|" } },
        { "contacts/search/server",
          [](coll_helper& c) {
              set(c, "keyword", "");
              set(c, "phoneNumber", "");
          },
          {} },
        // With symbols the typed text is not read and the patterns go upper-case.
        { "contacts/search/local",
          [](coll_helper& c) {
              set(c, "init_pattern", "ignored");
              set_symbols(c, { { "ab", "Cd" }, { "e" } });
              c.set_value_as_uint("fixed_patterns_count", 2);
          },
          { "search_contacts_local 6 2 <> [AB;CD;][E;]" } },
        { "contacts/search/local", [](coll_helper& c) { set_symbols(c, { { "x" } }); }, { "search_contacts_local 6 0 <> [X;]" } },
        { "contacts/search/local", [](coll_helper& c) { set(c, "init_pattern", "ann"); }, { "search_contacts_local 6 0 <ann> " } },
        { "subscribe/status", [](coll_helper& c) { set_texts(c, "contacts", {}); }, { "subscribe_status []" } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(send(c.name, c.fill), c.expected) << c.name;
    // Each local search was counted in before the engine ran it.
    EXPECT_TRUE(on_core([] { return core::g_core->end_local_search() == 255; }));
    on_core([] { core::g_core->begin_local_search(); });
}

TEST(registry_contacts_without_engine, requests_are_dropped_and_the_tasks_session_id_is_logged)
{
    log_capture logs;
    QTemporaryDir folder;
    auto container = std::make_shared<core::im_container>(folder.path());
    ASSERT_EQ(container->get_im(), nullptr);
    for (const char* name : { "contacts/add", "get_user_info", "idinfo/get", "subscribe/status", "contacts/search/local", "tasks/get/aimsid" })
    {
        coll_helper coll(new core::collection(), true);
        set(coll, "contact", "a");
        container->dispatch(name, 3, coll);
    }
    EXPECT_EQ(logs.count(QStringLiteral("on_tasks_get_aimsid: Failed to get im")), 1);
}
