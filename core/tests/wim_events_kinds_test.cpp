// Mention, chat-heads, gallery, poll, apps and async-response events: what each reads from
// recorded event data, and what its handler tells the GUI.

#include <gtest/gtest.h>

#include "core/core_dispatcher.h"
#include "core/wim/events/fetch_event_chat_heads.h"
#include "core/wim/events/fetch_event_gallery_notify.h"
#include "core/wim/events/fetch_event_list.h"
#include "core/wim/events/fetch_event_mention_me.h"
#include "core/wim/events/fetch_event_small.h"
#include "core/wim/im.h"
#include "test_support.h"
#include "wim_test_support.h"

using namespace core;
using namespace core::wim;
using namespace core::wim_testing;

namespace
{
    template <typename Event>
    std::shared_ptr<Event> parse_event(std::string_view type, std::string_view data, int32_t expected_code)
    {
        auto event = std::dynamic_pointer_cast<Event>(make_fetch_event(type, QStringLiteral("me@uin")));
        EXPECT_TRUE(event) << type;
        if (event)
        {
            EXPECT_EQ(event->parse(parse_json(data)), expected_code) << data;
        }
        return event;
    }

    std::map<int64_t, QList<QString>> heads(std::initializer_list<std::pair<const int64_t, QList<QString>>> entries)
    {
        return std::map<int64_t, QList<QString>>(entries);
    }

    // Runs on "core main", as the engine's handlers do, and waits for the result.
    void on_core_thread(std::function<void()> f)
    {
        std::atomic<bool> done = false;
        g_core->execute_core_context([&] {
            f();
            done = true;
        });
        ASSERT_TRUE(core::testing::wait_until([&] { return done.load(); }));
    }

    void hand_over(const std::shared_ptr<im>& engine, const std::shared_ptr<fetch_event>& event)
    {
        auto list = std::make_shared<fetch_event_list>();
        list->push_event(event);
        int32_t completed = -100;
        on_core_thread([&] { engine->dispatch_events(list, [&](int32_t code) { completed = code; }); });
        EXPECT_EQ(completed, 0);
    }
}

TEST(event_kinds, mention_of_the_user)
{
    const auto e = parse_event<fetch_event_mention_me>("mentionMeMessage", R"({"sn": "crew@chat.sendrik",
        "message": {"msgId": 77, "time": 1700000000, "text": "@[bob@uin] look", "mentions": ["bob@uin"]},
        "parentTopic": {"type": "message", "chatId": "crew@chat.sendrik", "messageId": 1},
        "persons": [{"sn": "bob@uin", "friendly": "Bob"}]})", 0);
    EXPECT_EQ(e->get_contact(), "crew@chat.sendrik");
    ASSERT_TRUE(e->get_message());
    EXPECT_EQ(e->get_message()->msgid, 77);
    EXPECT_EQ(e->get_message()->mentions.at("bob@uin"), "Bob");
    EXPECT_TRUE(e->has_parent_topic());
    EXPECT_EQ(e->get_persons()->size(), 1u);

    EXPECT_FALSE(parse_event<fetch_event_mention_me>("mentionMeMessage", R"({"sn": "c", "message": {"msgId": 1}, "parentTopic": null})", 0)
                     ->has_parent_topic());
    const auto no_sn = parse_event<fetch_event_mention_me>("mentionMeMessage", R"({"message": {"msgId": 1}})", 15);
    EXPECT_TRUE(no_sn->get_contact().isEmpty());
    EXPECT_FALSE(no_sn->get_message());
    EXPECT_FALSE(parse_event<fetch_event_mention_me>("mentionMeMessage", R"({"sn": "c", "message": "text"})", 15)->get_message());
}

TEST(event_kinds, chat_heads_positions)
{
    const auto e = parse_event<fetch_event_chat_heads>("chatHeadsUpdate", R"({"sn": "crew@chat.sendrik", "resetState": 1,
        "persons": [{"sn": "a@uin", "friendly": "A"}],
        "positions": [{"msgId": 10, "heads": [{"sn": "a@uin"}, {"sn": "b@uin"}]},
                      {"msgId": 11, "heads": [{"sn": 5}, "x"]},
                      {"msgId": "12", "heads": [{"sn": "c@uin"}]},
                      {"msgId": 13, "heads": {"sn": "c@uin"}},
                      {"msgId": 10, "heads": [{"sn": "d@uin"}]}]})", 0);
    const auto& record = *e->get_heads();
    EXPECT_EQ(record.chat, "crew@chat.sendrik");
    EXPECT_TRUE(record.reset_state);
    EXPECT_EQ(record.heads, heads({ { 10, { "d@uin" } } })) << "the later list for an id replaces the earlier";
    EXPECT_EQ(e->get_persons()->size(), 1u);

    EXPECT_FALSE(parse_event<fetch_event_chat_heads>("chatHeadsUpdate", R"({"sn": "c", "resetState": "yes"})", 0)->get_heads()->reset_state);
    EXPECT_TRUE(parse_event<fetch_event_chat_heads>("chatHeadsUpdate", R"({"sn": "c", "resetState": 4294967295})", 0)->get_heads()->reset_state);
    const auto no_positions = parse_event<fetch_event_chat_heads>("chatHeadsUpdate", R"({"sn": "c", "resetState": true, "positions": {}})", 0);
    EXPECT_TRUE(no_positions->get_heads()->reset_state);
    parse_event<fetch_event_chat_heads>("chatHeadsUpdate", R"({"positions": []})", 15);
}

TEST(event_kinds, chat_heads_merge)
{
    struct case_t
    {
        const char* name;
        std::map<int64_t, QList<QString>> held;
        std::map<int64_t, QList<QString>> later;
        std::map<int64_t, QList<QString>> expected;
    };
    const case_t cases[] = {
        { "a member moves on and its old message empties", heads({ { 3, { "a" } }, { 5, { "c" } } }), heads({ { 5, { "a", "b" } } }),
          heads({ { 5, { "a", "b", "c" } } }) },
        { "no duplicate when the member stays", heads({ { 5, { "a", "b" } } }), heads({ { 5, { "a" } } }), heads({ { 5, { "a", "b" } } }) },
        { "several messages in ascending order", heads({ { 1, { "a", "b", "c" } } }), heads({ { 2, { "b" } }, { 4, { "c", "b" } } }),
          heads({ { 1, { "a" } }, { 4, { "c", "b" } } }) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        chat_heads held;
        held.chat = "chat";
        held.heads = c.held;
        chat_heads later;
        later.chat = "other";
        later.reset_state = true;
        later.heads = c.later;
        (*later.persons)["a"].friendly = "A";
        held.merge(later);
        EXPECT_EQ(held.heads, c.expected);
        EXPECT_EQ(held.chat, "chat");
        EXPECT_FALSE(held.reset_state);
        EXPECT_EQ(held.persons->at("a").friendly, "A");
    }
}

TEST(event_kinds, gallery_notify_poll_apps_and_async_response)
{
    const auto gallery = parse_event<fetch_event_gallery_notify>("galleryNotify", R"({"sn": "crew@chat.sendrik", "delUpto": 3,
        "galleryState": {"galleryPatchVersion": "p", "itemsCount": {"image": 2}},
        "subreqs": [{"entries": [{"id": {"mid": 5, "seq": 1}, "sender": "me@uin", "type": "image"}]}],
        "patch": [{"action": {"type": "del", "msgId": 4}}]})", 0);
    const auto& carrier = gallery->get_gallery();
    EXPECT_EQ(carrier.get_aimid(), "crew@chat.sendrik");
    EXPECT_EQ(carrier.get_state().images, 2);
    EXPECT_TRUE(carrier.has_del_upto());
    ASSERT_EQ(carrier.get_items().size(), 1u);
    EXPECT_TRUE(carrier.get_items()[0].outgoing) << "the event knows the own account";
    EXPECT_TRUE(carrier.get_patch_actions().empty()) << "the event reads no patches";
    EXPECT_TRUE(parse_event<fetch_event_gallery_notify>("galleryNotify", R"({"galleryState": {}})", 1)->get_gallery().get_aimid().isEmpty());
    parse_event<fetch_event_gallery_notify>("galleryNotify", R"({"sn": "c"})", 1);

    const auto poll = parse_event<fetch_event_poll_update>("pollUpdate", R"({"id": "P1", "type": "anon", "closed": true,
        "answers": [{"answerId": "1", "text": "yes", "votes": 3}]})", 0);
    EXPECT_EQ(poll->get_poll().id, "P1");
    ASSERT_EQ(poll->get_poll().answers.size(), 1u);
    EXPECT_EQ(poll->get_poll().answers[0].votes, 3);
    parse_event<fetch_event_poll_update>("pollUpdate", R"([])", 0);

    EXPECT_TRUE(parse_event<fetch_event_appsdata>("apps", R"({"appsData": {"store": {}}})", 0)->is_store_changed());
    EXPECT_FALSE(parse_event<fetch_event_appsdata>("apps", R"({"appsData": {"store": true}})", 0)->is_store_changed());
    EXPECT_FALSE(parse_event<fetch_event_appsdata>("apps", R"({"store": {}})", 0)->is_store_changed());

    const auto answer = parse_event<fetch_event_async_response>("asyncResponse",
        R"({"reqId": "r-1", "payload": {"text": "done", "url": "https://x", "showAlert": 1}})", 0);
    EXPECT_EQ(answer->get_req_id(), "r-1");
    EXPECT_FALSE(answer->get_answer().is_empty());
    EXPECT_EQ(answer->get_answer().get_text(), "done");
    EXPECT_TRUE(answer->get_answer().get_show_alert());
    EXPECT_TRUE(parse_event<fetch_event_async_response>("asyncResponse", R"({"reqId": 5, "payload": "x"})", 0)->get_answer().is_empty());
}

TEST(event_kinds, handlers_tell_the_gui)
{
    core::testing::linked_core core;
    core::testing::log_capture log;
    auto engine = std::make_shared<im>(im_login_id{ 1, QStringLiteral("me@uin") });

    hand_over(engine, parse_event<fetch_event_poll_update>("pollUpdate", R"({"id": "P1", "answers": []})", 0));
    const auto poll = core.gui.find("poll/update");
    ASSERT_TRUE(poll.collection);
    EXPECT_EQ(child(coll_helper(poll.collection, false), "poll").get_value_as_string("id"), "P1");

    hand_over(engine, parse_event<fetch_event_async_response>("asyncResponse", R"({"reqId": "r-1", "payload": {"text": "t", "showAlert": true}})", 0));
    const auto answer = core.gui.find("async_responce");
    ASSERT_TRUE(answer.collection);
    const coll_helper answer_coll(answer.collection, false);
    EXPECT_TRUE(has_exactly_keys(answer_coll, { "req_id", "payload" }));
    EXPECT_TRUE(has_exactly_keys(child(answer_coll, "payload"), { "text", "show_alert" })) << "an empty link is left out";
    core.gui.clear();
    hand_over(engine, parse_event<fetch_event_async_response>("asyncResponse", R"({})", 0));
    const auto bare = core.gui.find("async_responce");
    ASSERT_TRUE(bare.collection);
    EXPECT_EQ(coll_helper(bare.collection, false).count(), 0);

    hand_over(engine, parse_event<fetch_event_appsdata>("apps", R"({"appsData": {"store": {}}})", 0));
    EXPECT_TRUE(log.contains(QStringLiteral("reload stickers meta for size: small, seq=0")));

    // A reset is posted at once; other updates wait for the flush and merge meanwhile.
    hand_over(engine, parse_event<fetch_event_chat_heads>("chatHeadsUpdate",
                                                          R"({"sn": "c1", "resetState": true, "positions": [{"msgId": 5, "heads": [{"sn": "a"}]}]})", 0));
    const auto reset = core.gui.find("chat/heads");
    ASSERT_TRUE(reset.collection);
    EXPECT_TRUE(coll_helper(reset.collection, false).get_value_as_bool("reset_state"));
    core.gui.clear();

    hand_over(engine, parse_event<fetch_event_chat_heads>("chatHeadsUpdate", R"({"sn": "c2", "positions": [{"msgId": 3, "heads": [{"sn": "a"}]}]})", 0));
    hand_over(engine, parse_event<fetch_event_chat_heads>("chatHeadsUpdate",
                                                          R"({"sn": "c2", "positions": [{"msgId": 5, "heads": [{"sn": "a"}, {"sn": "b"}]}]})", 0));
    EXPECT_TRUE(core.gui.find("chat/heads").name.empty()) << "nothing before the flush";
    ASSERT_TRUE(core.gui.wait_for("chat/heads"));
    const coll_helper flushed(core.gui.find("chat/heads").collection, false);
    EXPECT_EQ(flushed.get_value_as_string("sn"), "c2");
    EXPECT_FALSE(flushed.get_value_as_bool("reset_state"));
    const auto* list = flushed.get_value_as_array("heads");
    ASSERT_EQ(list->size(), 1);
    const coll_helper head(list->get_at(0)->get_as_collection(), false);
    EXPECT_EQ(head.get_value_as_int64("msgId"), 5);
    EXPECT_EQ(head.get_value_as_string_list("people"), (std::vector<std::string>{ "a", "b" }));

    // A mention is stored in the chat's mentions first, then the GUI hears of it.
    core.gui.clear();
    auto mentions = std::make_shared<fetch_event_list>();
    mentions->push_event(parse_event<fetch_event_mention_me>("mentionMeMessage", R"({"sn": "crew@chat.sendrik",
        "message": {"msgId": 77, "time": 1700000000, "text": "look"}, "parentTopic": {"type": "task", "taskId": "T"}})", 0));
    std::atomic<int32_t> completed = -100;
    on_core_thread([&] { engine->dispatch_events(mentions, [&](int32_t code) { completed = code; }); });
    ASSERT_TRUE(core.gui.wait_for("mentions/me/received"));
    ASSERT_TRUE(core::testing::wait_until([&] { return completed.load() == 0; }));
    const coll_helper mention(core.gui.find("mentions/me/received").collection, false);
    EXPECT_TRUE(has_exactly_keys(mention, { "contact", "my_aimid", "message", "has_parent_topic" }));
    EXPECT_EQ(mention.get_value_as_string("my_aimid"), "me@uin");
    EXPECT_TRUE(mention.get_value_as_bool("has_parent_topic"));
    EXPECT_EQ(child(mention, "message").get_value_as_string("text"), "look");

    on_core_thread([&] { engine.reset(); });
}
