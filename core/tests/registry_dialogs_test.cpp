// Dialog-state, search and suggestion requests through the real core channel: what each GUI
// message hands to the session engine, and the branches that decide which operation runs.

#include <gtest/gtest.h>

#include "core/collection.h"
#include "core/collection_helper.h"
#include "core/core_dispatcher.h"
#include "core/im_container.h"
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

    std::string join(const std::vector<QString>& items)
    {
        std::string out = "[";
        for (const auto& item : items)
            out += text(item) + ';';
        return out + ']';
    }

    class dialogs_engine : public recording_engine
    {
    public:
        using recording_engine::recording_engine;

        void hide_chat(const QString& c) override { record("hide_chat " + text(c)); }
        void hide_dlg_state(const QString& c) override { record("hide_dlg_state " + text(c)); }
        void mute_buddy(const QString& c, bool mute) override { record("mute_buddy " + text(c) + ' ' + std::to_string(mute)); }
        void set_attention_attribute(int64_t seq, const QString& c, bool value, bool skip) override
        {
            record("set_attention_attribute " + std::to_string(seq) + ' ' + text(c) + ' ' + std::to_string(value) + ' ' + std::to_string(skip));
        }
        void close_stranger(const QString& c) override { record("close_stranger " + text(c)); }
        void add_search_pattern(const QString& p, const QString& c) override { record("add_search_pattern " + text(p + ' ' + c)); }
        void remove_search_pattern(const QString& p, const QString& c) override { record("remove_search_pattern " + text(p + ' ' + c)); }
        void setup_local_search(int64_t seq, int32_t kind) override { record("setup_local_search " + std::to_string(seq) + ' ' + std::to_string(kind)); }
        void search_dialogs_local(const QString& keyword, const std::vector<QString>& chats) override
        {
            record("search_dialogs_local " + text(keyword) + ' ' + join(chats));
        }
        void search_dialogs_all(int64_t seq, const QString& k) override { record("search_dialogs_all " + std::to_string(seq) + ' ' + text(k)); }
        void search_dialogs_one(int64_t seq, const QString& k, const QString& c) override
        {
            record("search_dialogs_one " + std::to_string(seq) + ' ' + text(k + ' ' + c));
        }
        void search_dialogs_continue(int64_t seq, const QString& cursor, const QString& c) override
        {
            record("search_dialogs_continue " + std::to_string(seq) + ' ' + text(cursor + ' ' + c));
        }
        void search_user_tags(int64_t seq, const QString& k) override { record("search_user_tags " + std::to_string(seq) + ' ' + text(k)); }
        void get_mentions_suggests(int64_t seq, const QString& chat, const QString& p) override
        {
            record("get_mentions_suggests " + std::to_string(seq) + ' ' + text(chat + ' ' + p));
        }
        void search_chat_members_local(int64_t seq, const QString& chat, const QString& role,
                                       const core::wim::local_contacts_search_params& params) override
        {
            std::string patterns;
            for (const auto& list : params.symbols_patterns)
                patterns += join(list);
            record("search_chat_members_local " + std::to_string(seq) + ' ' + text(chat + ' ' + role) + ' ' + std::to_string(params.fixed_patterns_count)
                   + " <" + text(params.init_pattern) + "> " + patterns);
        }
        void get_smartreplies(const QString& c, int64_t msgid, const std::vector<core::smartreply::type>& types) override
        {
            std::string kinds;
            for (auto t : types)
                kinds += std::to_string(int(t)) + ',';
            record("get_smartreplies " + text(c) + ' ' + std::to_string(msgid) + ' ' + kinds);
        }
        void load_cached_smartreply_suggests(const QString& c) override { record("load_cached_smartreply_suggests " + text(c)); }
        void clear_smartreply_suggests(const QString& c) override { record("clear_smartreply_suggests " + text(c)); }
        void clear_smartreply_suggests_for_message(const QString& c, int64_t id) override
        {
            record("clear_smartreply_suggests_for_message " + text(c) + ' ' + std::to_string(id));
        }
    };

    class registry_dialogs : public registry_test<dialogs_engine>
    {
    };

    using calls = std::vector<std::string>;
}

TEST_F(registry_dialogs, chat_requests_reach_the_engine)
{
    struct request_case
    {
        const char* name;
        std::function<void(coll_helper&)> fill;
        calls expected;
    };
    const request_case cases[] = {
        { "dialogs/hide", [](coll_helper& c) { set(c, "contact", "a"); }, { "hide_chat a" } },
        { "dlg_states/hide", [](coll_helper& c) { set_texts(c, "contacts", { "a", "b" }); }, { "hide_dlg_state a", "hide_dlg_state b" } },
        { "dlg_states/hide", {}, {} },
        { "dialogs/mute",
          [](coll_helper& c) {
              set(c, "contact", "a");
              c.set_value_as_bool("mute", true);
          },
          { "mute_buddy a 1" } },
        { "dialogs/set_attention_attribute",
          [](coll_helper& c) {
              set(c, "contact", "a");
              c.set_value_as_bool("value", true);
          },
          { "set_attention_attribute 6 a 1 0" } },
        { "dlg_state/close_stranger", [](coll_helper& c) { set(c, "contact", "s"); }, { "close_stranger s" } },
        { "dialogs/search/add_pattern",
          [](coll_helper& c) {
              set(c, "contact", "a");
              set(c, "pattern", "p");
          },
          { "add_search_pattern p a" } },
        { "dialogs/search/add_pattern", [](coll_helper& c) { set(c, "contact", "a"); }, {} },
        { "dialogs/search/remove_pattern",
          [](coll_helper& c) {
              set(c, "contact", "a");
              set(c, "pattern", "p");
          },
          { "remove_search_pattern p a" } },
        { "dialogs/search/remove_pattern", [](coll_helper& c) { set(c, "pattern", "p"); }, {} },
        { "tags/search", [](coll_helper& c) { set(c, "keyword", "k"); }, { "search_user_tags 6 k" } },
        { "mentions/suggests/get",
          [](coll_helper& c) {
              set(c, "aimid", "chat");
              set(c, "pattern", "al");
          },
          { "get_mentions_suggests 6 chat al" } },
        { "smartreply/get",
          [](coll_helper& c) {
              set(c, "contact", "a");
              c.set_value_as_int64("msgid", 42);
              set_ints(c, "types", { 3, 1 });
          },
          { "get_smartreplies a 42 3,1," } },
        { "smartreply/suggests/load", [](coll_helper& c) { set(c, "contact", "a"); }, { "load_cached_smartreply_suggests a" } },
        // One handler for both names; the key decides.
        { "smartreply/suggests/clear", [](coll_helper& c) { set(c, "contact", "a"); }, { "clear_smartreply_suggests a" } },
        { "smartreply/suggests/clearall",
          [](coll_helper& c) {
              set(c, "contact", "a");
              c.set_value_as_int64("msgId", 5);
          },
          { "clear_smartreply_suggests_for_message a 5" } },
        { "smartreply/suggests/clear",
          [](coll_helper& c) {
              set(c, "contact", "a");
              c.set_value_as_int64("msgId", 5);
          },
          { "clear_smartreply_suggests_for_message a 5" } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(send(c.name, c.fill), c.expected) << c.name;

    // Open chats are the engine's own record.
    send("dialogs/add", [](coll_helper& c) { set(c, "contact", "open@x"); });
    EXPECT_TRUE(on_core([] { return core::g_core->get_im()->is_dialog_opened("open@x"); }));
    send("dialogs/remove", [](coll_helper& c) { set(c, "contact", "open@x"); });
    EXPECT_FALSE(on_core([] { return core::g_core->get_im()->is_dialog_opened("open@x"); }));
}

TEST_F(registry_dialogs, history_search_branches)
{
    struct search_case
    {
        const char* name;
        std::function<void(coll_helper&)> fill;
        calls expected;
    };
    const search_case cases[] = {
        { "dialogs/search/local", [](coll_helper& c) { set(c, "contact", "a"); }, {} },
        { "dialogs/search/local", [](coll_helper& c) { set(c, "keyword", "k"); }, { "setup_local_search 6 0", "search_dialogs_local k []" } },
        { "dialogs/search/local",
          [](coll_helper& c) {
              set(c, "keyword", "k");
              set(c, "contact", "");
          },
          { "setup_local_search 6 0", "search_dialogs_local k [;]" } },
        { "dialogs/search/local",
          [](coll_helper& c) {
              set(c, "keyword", "k");
              set(c, "contact", "a");
          },
          { "setup_local_search 6 0", "search_dialogs_local k [a;]" } },
        { "dialogs/search/local/end", {}, { "setup_local_search -1 0" } },
        { "dialogs/search/server",
          [](coll_helper& c) {
              set(c, "cursor", "cur");
              set(c, "contact", "a");
          },
          { "search_dialogs_continue 6 cur a" } },
        { "dialogs/search/server",
          [](coll_helper& c) {
              set(c, "cursor", "");
              set(c, "keyword", "k");
          },
          { "search_dialogs_continue 6  " } },
        { "dialogs/search/server", [](coll_helper& c) { set(c, "contact", "a"); }, {} },
        { "dialogs/search/server", [](coll_helper& c) { set(c, "keyword", "k"); }, { "search_dialogs_all 6 k" } },
        { "dialogs/search/server",
          [](coll_helper& c) {
              set(c, "keyword", "k");
              set(c, "contact", "a");
          },
          { "search_dialogs_one 6 k a" } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(send(c.name, c.fill), c.expected) << c.name;
}

TEST_F(registry_dialogs, local_mention_search_parameters)
{
    struct mention_case
    {
        std::function<void(coll_helper&)> fill;
        std::string expected;
    };
    const mention_case cases[] = {
        { [](coll_helper& c) { set(c, "aimid", "chat"); }, "search_chat_members_local 6 chat members 0 <> " },
        { [](coll_helper& c) {
             set(c, "role", "admins");
             set(c, "init_pattern", "ab");
         },
          "search_chat_members_local 6  admins 0 <ab> " },
        // With symbols the typed text is not read; the patterns go upper-case.
        { [](coll_helper& c) {
             set(c, "init_pattern", "ignored");
             set_symbols(c, { { "ab", "Cd" }, {} });
             c.set_value_as_uint("fixed_patterns_count", 2);
         },
          "search_chat_members_local 6  members 2 <> [AB;CD;][]" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(send("mentions/suggests/get/local", c.fill), calls{ c.expected });
}
