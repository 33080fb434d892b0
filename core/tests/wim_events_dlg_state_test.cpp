// The dialog-state event: what each member of its data feeds.

#include <gtest/gtest.h>

#include "core/wim/events/fetch_event_dlg_state.h"
#include "test_support.h"
#include "wim_test_support.h"

using namespace core;
using namespace core::wim;
using namespace core::wim_testing;

namespace
{
    // As the service sends one: a dialog with two new messages and the people in them.
    const char* const recorded = R"json({
        "sn": "ben@uin", "lastMsgId": 7003, "unreadCnt": 2, "attention": 1, "unreadMentionMeCount": 1, "lastReadMention": 6990,
        "yours": {"lastRead": 7001}, "theirs": {"lastRead": 7003, "lastDelivered": 7003}, "patchVersion": "42", "delUpto": 10,
        "suspicious": false, "stranger": 1, "noRecentsUpdate": true,
        "mchatState": {"infoVersion": "i1", "membersVersion": "m1"},
        "persons": [{"sn": "ben@uin", "friendly": "Ben", "nick": "benny", "official": true}, {"sn": "ann@uin", "friendly": "Ann"}],
        "tail": {"olderMsgId": 7001, "messages": [{"msgId": 7003, "time": 1700000003, "text": "two"},
                                                  {"msgId": 7002, "time": 1700000002, "text": "one"}]},
        "intro": {"messages": [{"msgId": 1, "time": 1600000000, "text": "hello"}]},
        "lastMessageHeads": [{"sn": "ann@uin"}],
        "parentTopic": {"type": "message", "chatId": "crew@chat.sendrik", "messageId": 55}})json";

    struct parsed
    {
        int32_t code = -1;
        fetch_event_dlg_state event;
    };

    std::unique_ptr<parsed> parse_event(std::string_view json)
    {
        auto out = std::make_unique<parsed>();
        out->code = out->event.parse(parse_json(json));
        return out;
    }
}

TEST(dlg_state_event, recorded_event_fills_the_state_messages_and_persons)
{
    const auto p = parse_event(recorded);
    ASSERT_EQ(p->code, 0);
    const auto& e = p->event;
    EXPECT_EQ(e.get_aimid(), "ben@uin");
    const auto& s = e.get_dlg_state();
    EXPECT_EQ(s.get_last_msgid(), 7003);
    EXPECT_EQ(s.get_unread_count(), 2u);
    EXPECT_TRUE(s.attention_);
    EXPECT_EQ(s.get_unread_mentions_count(), 1u);
    EXPECT_EQ(s.last_read_mention_, 6990);
    EXPECT_EQ(s.yours_last_read_, 7001);
    EXPECT_EQ(s.theirs_last_read_, 7003);
    EXPECT_EQ(s.theirs_last_delivered_, 7003);
    EXPECT_EQ(s.get_history_patch_version(), "42");
    EXPECT_EQ(s.get_del_up_to(), 10);
    EXPECT_FALSE(s.suspicious_);
    EXPECT_TRUE(s.stranger_);
    EXPECT_TRUE(s.no_recents_update_);
    EXPECT_EQ(s.info_version_, std::optional<std::string>("i1"));
    EXPECT_EQ(s.members_version_, std::optional<std::string>("m1"));
    EXPECT_EQ(s.friendly_, "Ben");
    EXPECT_TRUE(s.official_);
    EXPECT_EQ(s.heads_, (std::vector<std::pair<std::string, std::string>>{ { "ann@uin", "Ann" } }));
    ASSERT_TRUE(s.get_parent_topic());
    EXPECT_EQ(s.get_parent_topic()->chat_id, "crew@chat.sendrik");
    EXPECT_EQ(s.get_parent_topic()->message_id, 55);

    ASSERT_EQ(e.get_tail_messages()->size(), 2u);
    EXPECT_EQ(e.get_tail_messages()->at(0)->msgid, 7002) << "oldest first";
    EXPECT_EQ(e.get_tail_messages()->at(0)->prev_msgid, 7001);
    EXPECT_EQ(e.get_tail_messages()->at(1)->prev_msgid, 7002);
    ASSERT_EQ(e.get_intro_messages()->size(), 1u);
    EXPECT_EQ(e.get_intro_messages()->at(0)->prev_msgid, -1);
    EXPECT_EQ(e.get_persons()->size(), 2u);
    EXPECT_EQ(e.get_persons()->at("ben@uin").nick, "benny");
}

TEST(dlg_state_event, required_members_and_failing_lists)
{
    struct case_t
    {
        const char* json;
        int32_t code;
        const char* log;
    };
    const case_t cases[] = {
        { R"({"lastMsgId": 5})", 15, "failed to parse incoming dlg state event" },
        { R"({"sn": "a", "lastMsgId": "5"})", 15, "failed to parse incoming dlg state event" },
        { R"({"sn": "a", "lastMsgId": 5, "tail": {"olderMsgId": 10, "messages": {}}})", 15, "failed to parse incoming tail dlg state messages" },
        { R"({"sn": "a", "lastMsgId": 5, "intro": {"messages": 1}})", 15, "failed to parse incoming intro dlg state messages" },
        { R"({"sn": "a", "lastMsgId": 5, "tail": {"olderMsgId": 10}})", 0, nullptr },
        { R"({"sn": "a", "lastMsgId": 5, "tail": [], "parentTopic": "message"})", 0, nullptr },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.json);
        core::testing::log_capture log;
        const auto p = parse_event(c.json);
        EXPECT_EQ(p->code, c.code);
        if (c.log)
        {
            EXPECT_TRUE(log.contains(QString::fromUtf8(c.log)));
        }
        EXPECT_FALSE(p->event.get_dlg_state().get_parent_topic());
    }

    // A failed tail stops the reading before the persons are applied.
    const auto failed = parse_event(R"({"sn": "a", "lastMsgId": 5, "persons": [{"sn": "a", "friendly": "A"}],
        "tail": {"messages": {}}, "lastMessageHeads": [{"sn": "a"}]})");
    EXPECT_EQ(failed->code, 15);
    EXPECT_EQ(failed->event.get_aimid(), "a");
    EXPECT_TRUE(failed->event.get_dlg_state().friendly_.empty());
    EXPECT_TRUE(failed->event.get_dlg_state().heads_.empty());
}

TEST(dlg_state_event, counters_patch_version_and_names)
{
    {
        core::testing::log_capture log;
        const auto p = parse_event(R"({"sn": "a", "lastMsgId": 5, "unreadMentionMeCount": 5})");
        EXPECT_EQ(p->event.get_dlg_state().get_unread_mentions_count(), 0u);
        EXPECT_TRUE(log.contains(QStringLiteral("fixing up inconsistent unread numbers: 5 unread mentions for 0 total unread messages")));
    }
    {
        const auto p = parse_event(R"({"sn": "a", "lastMsgId": 5, "unreadCnt": -1, "unreadMentionMeCount": 4294967296})");
        EXPECT_EQ(p->event.get_dlg_state().get_unread_count(), archive::dlg_state().get_unread_count());
        EXPECT_EQ(p->event.get_dlg_state().get_unread_mentions_count(), 0u);
    }
    {
        core::testing::log_capture log;
        const auto p = parse_event(R"({"sn": "a", "lastMsgId": 5, "patchVersion": ""})");
        EXPECT_TRUE(p->event.get_dlg_state().get_history_patch_version().empty());
        EXPECT_TRUE(log.contains(QStringLiteral("patchVersion is empty")));
    }
    {
        core::testing::log_capture log;
        const auto p = parse_event(R"({"sn": "a", "lastMsgId": 5, "patchVersion": 3, "attention": "yes"})");
        EXPECT_FALSE(log.contains(QStringLiteral("patchVersion is empty")));
        EXPECT_FALSE(p->event.get_dlg_state().attention_);
    }
    {
        const auto p = parse_event(R"({"sn": "a", "lastMsgId": 5, "persons": [{"sn": "b", "friendly": "B", "official": true}]})");
        EXPECT_TRUE(p->event.get_dlg_state().friendly_.empty()) << "the dialog's own id is not among the persons";
        EXPECT_FALSE(p->event.get_dlg_state().official_);
    }
    {
        const auto p = parse_event(R"({"sn": "b", "lastMsgId": 5, "persons": [{"sn": "b", "friendly": "B", "honours": ["official"]},
            {"sn": "c@uin.zibbo", "friendly": "C"}, {"sn": "d"}]})");
        EXPECT_TRUE(p->event.get_dlg_state().official_);
        EXPECT_EQ(p->event.get_persons()->count("c"), 1u) << "old-style ids lose their domain";
        EXPECT_EQ(p->event.get_persons()->count("d"), 0u) << "a person needs a friendly name";
    }
}

TEST(dlg_state_event, last_message_is_taken_from_the_tail)
{
    const auto p = parse_event(recorded);
    auto state = p->event.get_dlg_state();
    set_last_message(*p->event.get_tail_messages(), state);
    EXPECT_EQ(state.get_last_message().msgid, 7003);
    EXPECT_EQ(state.get_last_message().text, "two");

    archive::dlg_state none;
    set_last_message(*p->event.get_tail_messages(), none);
    EXPECT_EQ(none.get_last_message().msgid, -1);
}
