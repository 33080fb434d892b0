// Message lists, heads and patch lists of server replies read into history messages.

#include <gtest/gtest.h>

#include "core/archive/chat_event_data.h"
#include "core/wim/history_reply.h"
#include "test_support.h"
#include "wim_test_support.h"

using namespace core;
using namespace core::wim;
using namespace core::wim_testing;

namespace
{
    std::string messages_json(std::initializer_list<int64_t> ids)
    {
        std::string out = R"({"messages": [)";
        for (const auto id : ids)
            out += R"({"msgId": )" + std::to_string(id) + R"(, "time": 1700000000, "text": "t", "mentions": ["bob@uin"]},)";
        out.back() = ']';
        return out + "}";
    }

    std::vector<std::pair<int64_t, int64_t>> ids_and_previous(const history_messages& messages)
    {
        std::vector<std::pair<int64_t, int64_t>> out;
        for (const auto& m : messages)
            out.emplace_back(m->msgid, m->prev_msgid);
        return out;
    }

    archive::persons_map persons_of(std::initializer_list<std::pair<const char*, const char*>> entries)
    {
        archive::persons_map out;
        for (const auto& [id, friendly] : entries)
            out[id].friendly = QString::fromUtf8(friendly);
        return out;
    }

    std::vector<std::pair<int64_t, history_patch_type>> patches_of(const modification_list& list)
    {
        std::vector<std::pair<int64_t, history_patch_type>> out;
        for (const auto& [id, patch] : list)
        {
            EXPECT_EQ(id, patch->get_message_id());
            out.emplace_back(id, patch->get_type());
        }
        return out;
    }
}

TEST(history_reply, message_lists_are_chained_oldest_first_and_skip_repeated_ids)
{
    const archive::persons_map no_persons;
    const std::vector<std::pair<int64_t, int64_t>> expected = { { 10, 5 }, { 20, 10 }, { 30, 20 } };

    core::testing::log_capture log;
    history_messages tail;
    ASSERT_TRUE(read_message_list(parse_json(messages_json({ 30, 20, 20, 10 })), 5, "chat", tail, no_persons, true));
    EXPECT_EQ(ids_and_previous(tail), expected);
    EXPECT_TRUE(log.contains(QStringLiteral("server issue detected, message skipped older_msg_id=<5> prev_msg_id=<20> msg_id=<20>")));

    history_messages forward;
    ASSERT_TRUE(read_message_list(parse_json(messages_json({ 10, 20, 20, 30 })), 5, "chat", forward, no_persons, false));
    EXPECT_EQ(ids_and_previous(forward), expected);
    EXPECT_TRUE(forward.front()->sender_friendly.isEmpty()) << "no persons, no sender name";
    EXPECT_EQ(forward.front()->mentions.at("bob@uin"), "bob@uin");

    struct case_t
    {
        const char* json;
        bool result;
    };
    const case_t shapes[] = {
        { R"({})", true },
        { R"({"messages": []})", true },
        { R"({"messages": {}})", false },
        { R"({"messages": "x"})", false },
    };
    for (const auto& c : shapes)
    {
        history_messages none;
        EXPECT_EQ(read_message_list(parse_json(c.json), -1, "chat", none, no_persons, true), c.result) << c.json;
        EXPECT_TRUE(none.empty());
    }

    history_messages pinned;
    ASSERT_TRUE(read_message_list(parse_json(R"({"pinned": [{"msgId": 3}]})"), -1, "chat", pinned, no_persons, false, "pinned"));
    EXPECT_EQ(ids_and_previous(pinned), (std::vector<std::pair<int64_t, int64_t>>{ { 3, -1 } }));
}

TEST(history_reply, persons_name_the_sender_and_the_mentions)
{
    const auto persons = persons_of({ { "zed@uin", "Zed" }, { "bob@uin", "Bob" }, { "amy@uin", "Amy" } });
    history_messages messages;
    ASSERT_TRUE(read_message_list(parse_json(messages_json({ 1 })), -1, "chat", messages, persons, false));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0]->sender_friendly, "Amy") << "the person with the smallest id";
    EXPECT_EQ(messages[0]->mentions.at("bob@uin"), "Bob");
}

TEST(history_reply, heads_take_their_names_from_the_persons)
{
    const auto persons = persons_of({ { "bob@uin", "Bob" } });
    const auto heads = read_heads(parse_json(R"([{"sn": "bob@uin"}, {"sn": "ann@uin"}, {"sn": 5}, "x", {}])"), persons);
    EXPECT_EQ(heads, (heads_list{ { "bob@uin", "Bob" }, { "ann@uin", "" } }));
    EXPECT_TRUE(read_heads(parse_json(R"({"sn": "bob@uin"})"), persons).empty());
}

TEST(history_reply, patch_lists_keep_deletions_and_the_last_pin)
{
    using t = history_patch_type;
    struct case_t
    {
        const char* json;
        std::vector<std::pair<int64_t, history_patch_type>> expected;
    };
    const case_t cases[] = {
        { R"([{"msgId": 7, "type": "modify"}, {"msgId": 7, "type": "delete"}])", { { 7, t::deleted } } },
        { R"([{"msgId": 7, "type": "delete"}, {"msgId": 7, "type": "modify"}])", { { 7, t::deleted } } },
        { R"([{"msgId": 7, "type": "update"}, {"msgId": 7, "type": "modify"}])", { { 7, t::modified } } },
        { R"([{"msgId": 7, "type": "pinned"}, {"msgId": 7, "type": "unpinned"}])", { { 7, t::unpinned } } },
        { R"([{"msgId": 7, "type": "react"}, {"msgId": "8", "type": "delete"}, {"msgId": 9, "type": "Delete"}, {"msgId": 9}])", {} },
        { R"([{"msgId": 9, "type": "pinned"}, {"msgId": 8, "type": "clear"}, {"msgId": 3, "type": "unpinned"},
              {"msgId": 5, "type": "setReactions"}, {"msgId": 4, "type": "addThread"}])",
          { { 4, t::add_thread }, { 5, t::set_reactions }, { 8, t::clear }, { 3, t::unpinned }, { 9, t::pinned } } },
        { R"([])", {} },
        { R"({"msgId": 7, "type": "delete"})", {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ(patches_of(read_modifications(parse_json(c.json))), c.expected) << c.json;

    EXPECT_FALSE(is_valid_patch_type(0));
    EXPECT_TRUE(is_valid_patch_type(8));
    EXPECT_FALSE(is_valid_patch_type(9));
}

TEST(history_reply, patches_become_patch_messages)
{
    history_messages messages;
    ASSERT_TRUE(read_message_list(parse_json(messages_json({ 2 })), -1, "chat", messages, {}, false));
    messages[0]->chat_event = std::make_shared<archive::chat_event_data>(3);

    core::testing::log_capture log;
    const auto patches = read_modifications(parse_json(R"([{"msgId": 1, "type": "delete"}, {"msgId": 2, "type": "modify"},
        {"msgId": 3, "type": "modify"}, {"msgId": 4, "type": "update"}, {"msgId": 5, "type": "clear"}, {"msgId": 6, "type": "pinned"},
        {"msgId": 7, "type": "unpinned"}, {"msgId": 8, "type": "setReactions"}])"));
    apply_modifications(patches, messages);

    ASSERT_EQ(messages.size(), 7u);
    const auto& deleted = *messages[1];
    EXPECT_EQ(deleted.msgid, 1);
    EXPECT_TRUE(deleted.is_patch() && deleted.is_deleted());
    EXPECT_TRUE(deleted.internal_id.isEmpty());
    EXPECT_TRUE(messages[2]->is_modified());
    EXPECT_EQ(messages[2]->chat_event, messages[0]->chat_event) << "the modified message keeps its chat event";
    ASSERT_TRUE(messages[3]->chat_event);
    EXPECT_TRUE(messages[3]->chat_event->is_message_deleted()) << "an unknown message gets a new event";
    EXPECT_TRUE(messages[4]->is_updated() && !messages[4]->is_modified());
    EXPECT_TRUE(messages[5]->is_cleared());
    EXPECT_EQ(messages[6]->msgid, 8);
    EXPECT_TRUE(log.contains(QStringLiteral("message pinned 6")));
    EXPECT_TRUE(log.contains(QStringLiteral("message unpinned 7")));
}

TEST(history_reply, scheduled_lists_are_outgoing)
{
    history_messages messages;
    ASSERT_TRUE(read_outgoing_messages(parse_json(R"({"scheduled": [{"msgId": 1}, {"msgId": 1}]})"), "chat", messages, "scheduled"));
    ASSERT_EQ(messages.size(), 2u) << "no consistency check";
    EXPECT_TRUE(messages[0]->is_outgoing());
    EXPECT_TRUE(read_outgoing_messages(parse_json(R"({})"), "chat", messages, "scheduled"));
    EXPECT_FALSE(read_outgoing_messages(parse_json(R"({"scheduled": 1})"), "chat", messages, "scheduled"));
    EXPECT_EQ(messages.size(), 2u);
}
