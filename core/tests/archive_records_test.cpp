// Thread updates, polls, reactions and chat events: their stored bytes, their server JSON and
// their GUI collections.

#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include "archive_test_support.h"
#include "core/archive/chat_event_data.h"
#include "core/archive/poll.h"
#include "core/archive/reactions.h"
#include "core/archive/thread_update.h"
#include "core/archive/tlv_form.h"
#include "test_support.h"

using namespace core::archive;
using namespace core::testing::archive;

namespace
{
    thread_update task_thread()
    {
        thread_update t;
        t.thread_id = "T";
        t.parent_topic.type = thread_parent_topic::task;
        t.parent_topic.task_id = "K";
        t.replies_count = 3;
        t.unread_messages_count = 2;
        t.unread_mentions_me_count = 1;
        t.last_read = 40;
        t.last_read_mention = 41;
        t.subscriber = true;
        return t;
    }
}

TEST(ArchiveThreadUpdate, StoredBytesFollowTheTableAndReadBack)
{
    const auto t = task_thread();
    core::tools::binary_stream out;
    t.serialize(out);
    // Empty chat id and conference id have no records; the message id -1 is written.
    const std::string expected = rec(1, "T") + rec(2, i32(2)) + rec(4, i64(-1)) + rec(11, "K") + rec(5, i32(3)) + rec(6, i32(2))
                                 + rec(7, i32(1)) + rec(8, i64(40)) + rec(9, i64(41)) + rec(10, byte(true));
    EXPECT_EQ(hex(bytes_of(out)), hex(expected));

    thread_update back;
    ASSERT_TRUE(back.unserialize(out));
    EXPECT_EQ(back, t);

    // A task topic without task id, or no thread id, is rejected; a short number reads as 0.
    thread_update no_task_id;
    EXPECT_FALSE(no_task_id.unserialize(stream_of(rec(1, "T") + rec(2, i32(2)))));
    thread_update no_thread_id;
    EXPECT_FALSE(no_thread_id.unserialize(stream_of(rec(2, i32(1)) + rec(3, "chat"))));
    thread_update short_number;
    EXPECT_TRUE(short_number.unserialize(stream_of(rec(1, "T") + rec(2, i32(1)) + rec(3, "c") + rec(8, std::string("\1\2", 2)))));
    EXPECT_EQ(short_number.last_read, 0);
}

TEST(ArchiveThreadUpdate, ServerJsonAlternativesAndInvalidTopic)
{
    struct json_case
    {
        const char* json;
        int32_t result;
        int32_t unread;
        int32_t mentions;
        bool subscriber;
    };
    const json_case cases[] = {
        { R"({"threadId":"a","unreadCnt":5,"unreadMentionMeCount":4})", 0, 5, 4, false },
        { R"({"threadId":"a","unreadCnt":5,"unreadMessagesCount":7,"you":{"subscriber":1}})", 0, 7, 0, true },
        { R"({"threadId":"a","you":{"subscriber":0}})", 0, 0, 0, false },
        { R"({"threadId":"a","you":{"subscriber":"yes"}})", 0, 0, 0, false },
        { R"({"threadId":"a","unreadCnt":5,"parentTopic":{"type":"task","taskId":""}})", 1, 0, 0, false },
    };
    for (const auto& c : cases)
    {
        thread_update t;
        const auto doc = parse_json(c.json);
        EXPECT_EQ(t.unserialize(doc), c.result) << c.json;
        EXPECT_EQ(t.unread_messages_count, c.unread) << c.json;
        EXPECT_EQ(t.unread_mentions_me_count, c.mentions) << c.json;
        EXPECT_EQ(t.subscriber, c.subscriber) << c.json;
        if (c.result == 1)
        {
            EXPECT_TRUE(t.thread_id.empty()) << "nothing else is read after an invalid topic";
        }
    }

    // Written and read again through JSON.
    const auto t = task_thread();
    rapidjson::Document doc(rapidjson::kObjectType);
    t.serialize(doc, doc.GetAllocator());
    thread_update back;
    EXPECT_EQ(back.unserialize(doc), 0);
    EXPECT_EQ(back, t);
}

TEST(ArchiveThreadUpdate, CollectionForGui)
{
    auto coll = new_collection();
    task_thread().serialize(coll);
    EXPECT_EQ(coll.get_value_as_string("id"), "T");
    EXPECT_EQ(coll.get_value_as_int("unreadMsg"), 2);
    EXPECT_EQ(coll.get_value_as_int("unreadMention"), 1);
    EXPECT_EQ(coll.get_value_as_int64("lastReadMention"), 41);
    EXPECT_TRUE(coll.get_value_as_bool("subscriber"));
    const core::coll_helper topic(coll.get_value_as_collection("parentTopic"), false);
    EXPECT_EQ(topic.get_value_as_int("type"), 2);
    EXPECT_EQ(topic.get_value_as_string("taskId"), "K");
    EXPECT_FALSE(topic.is_value_exist("chat"));
}

TEST(ArchiveParentTopic, FormsAndValidity)
{
    thread_parent_topic task;
    task.type = thread_parent_topic::task;
    task.task_id = "T1";
    rapidjson::Document doc(rapidjson::kObjectType);
    task.serialize(doc, doc.GetAllocator());
    EXPECT_EQ(json::to_text(doc), R"({"type":"task","chatId":"","messageId":-1,"taskId":"T1"})");

    // Another case of the type text, a string id and a type outside the table.
    thread_parent_topic other;
    EXPECT_FALSE(other.unserialize(parse_json(R"({"type":"Message","chatId":"c","messageId":"5"})")));
    EXPECT_EQ(other.type, 0);
    EXPECT_EQ(other.message_id, -1);

    // The collection reader sets every field; a missing message id reads as 0.
    auto coll = new_collection();
    core::coll_helper sub(new core::collection(), true);
    sub.set_value_as_int("type", 2);
    sub.set_value_as_string("taskId", "T1");
    coll.set_value_as_collection("parentTopic", sub.get());
    thread_parent_topic read;
    EXPECT_TRUE(read.unserialize(coll));
    EXPECT_EQ(read.message_id, 0);

    // Stored form: a message topic with an empty chat id has no record 1; a cut stream fails.
    thread_parent_topic message;
    message.type = thread_parent_topic::message;
    message.message_id = 7;
    core::tools::binary_stream out;
    message.serialize(out);
    EXPECT_EQ(hex(bytes_of(out)), hex(rec(2, i64(7)) + rec(5, i32(1))));
    thread_parent_topic back;
    EXPECT_FALSE(back.unserialize(out));
    EXPECT_EQ(back.message_id, 7);
    thread_parent_topic untouched;
    EXPECT_FALSE(untouched.unserialize(stream_of(rec(1, "chat").substr(0, 10))));
    EXPECT_EQ(untouched.message_id, -1);
}

TEST(ArchivePoll, ServerJsonGuiCollectionAndStoredForm)
{
    poll_data poll;
    ASSERT_TRUE(poll.unserialize(parse_json(R"({"id":"p","type":"anon","closed":1,"canStop":true,
        "answers":[{"text":"A"},{"answerId":"2","votes":3}]})")));
    ASSERT_EQ(poll.answers.size(), 2u);
    EXPECT_EQ(poll.answers[0], (poll_answer{ 0, "A", "" }));
    EXPECT_EQ(poll.answers[1], (poll_answer{ 3, "", "2" }));
    EXPECT_TRUE(poll.closed);
    EXPECT_FALSE(poll_data().unserialize(parse_json("[1]")));

    // Without answers the GUI still gets an empty array and both flags.
    auto coll = new_collection();
    poll_data().serialize(coll);
    const core::coll_helper gui(coll.get_value_as_collection("poll"), false);
    ASSERT_NE(gui.get_value_as_array("answers"), nullptr);
    EXPECT_EQ(gui.get_value_as_array("answers")->size(), 0);
    EXPECT_TRUE(gui.is_value_exist("can_stop"));
    EXPECT_TRUE(gui.is_value_exist("closed"));
    EXPECT_FALSE(gui.is_value_exist("id"));

    // The stored pack keeps id, answer texts and type only.
    core::tools::binary_stream out;
    tlv_form::writer w(out);
    poll.serialize(w);
    EXPECT_EQ(hex(bytes_of(out)), hex(rec(82, "p") + rec(83, "A") + rec(84, "anon")));
    const auto back = poll_data::from_pack(tlv_form::pack_view(bytes_of(out)));
    ASSERT_EQ(back.answers.size(), 1u) << "an empty answer text is not stored";
    EXPECT_EQ(back.answers[0], (poll_answer{ 0, "A", "" }));
    EXPECT_FALSE(back.closed);
}

TEST(ArchiveReactions, StoredBytesAndReadingRules)
{
    reactions_data r;
    r.msg_id = 12;
    r.my_reaction = "B";
    r.version = 9;
    r.update_kind = 1;
    r.reactions = { { "A", 2 }, { "", 1 } };
    core::tools::binary_stream out;
    r.serialize(out);
    const std::string counters = rec(0, rec(4, "A") + rec(5, i64(2))) + rec(0, rec(5, i64(1)));
    EXPECT_EQ(hex(bytes_of(out)), hex(rec(1, i64(12)) + rec(2, "B") + rec(6, i64(9)) + rec(7, i32(1)) + rec(3, counters)));

    reactions_data back;
    ASSERT_TRUE(back.unserialize(out));
    ASSERT_EQ(back.reactions.size(), 1u) << "a counter without its reaction is dropped";
    EXPECT_EQ(back.reactions[0], (reaction_counter{ "A", 2 }));
    EXPECT_EQ(back.version, 9);

    // Zero padding after a record reads as type-0 items and is skipped; no message id is a rejection.
    reactions_data padded;
    EXPECT_TRUE(padded.unserialize(stream_of(rec(1, i64(5)) + std::string(20, '\0'))));
    EXPECT_EQ(padded.msg_id, 5);
    reactions_data no_id;
    EXPECT_FALSE(no_id.unserialize(stream_of(rec(2, "A"))));
}

TEST(ArchiveReactions, OwnReactionChangesAndSorting)
{
    reactions_data r;
    r.reactions = { { "A", 2 }, { "B", 1 } };
    r.my_reaction = "B";
    r.update_kind = 2;
    r.set_my_reaction("A");
    EXPECT_EQ(r.reactions, (std::vector<reaction_counter>{ { "A", 3 } }));
    EXPECT_EQ(r.my_reaction, "A");
    EXPECT_EQ(r.update_kind, 0);

    // The same reaction again: its only vote goes and comes back at the end.
    reactions_data same;
    same.reactions = { { "X", 1 }, { "Y", 4 } };
    same.my_reaction = "X";
    same.set_my_reaction("X");
    EXPECT_EQ(same.reactions, (std::vector<reaction_counter>{ { "Y", 4 }, { "X", 1 } }));

    reactions_data none;
    none.update_kind = 2;
    EXPECT_FALSE(none.remove_my_reaction());
    EXPECT_EQ(none.update_kind, 2);
    EXPECT_TRUE(same.remove_my_reaction());
    EXPECT_EQ(same.reactions, (std::vector<reaction_counter>{ { "Y", 4 } }));

    std::vector<reaction_counter> counters{ { "A", 1 }, { "B", 1 }, { "C", 1 } };
    reactions_data::sort_reactions(counters, { { "C", 0 }, { "A", 5 } });
    EXPECT_EQ(counters, (std::vector<reaction_counter>{ { "C", 1 }, { "A", 1 }, { "B", 1 } }));
    reactions_data::sort_reactions(counters, {});
    EXPECT_EQ(counters, (std::vector<reaction_counter>{ { "C", 1 }, { "A", 1 }, { "B", 1 } }));
}

TEST(ArchiveReactions, ThreeServerForms)
{
    reactions_data v1;
    EXPECT_TRUE(v1.unserialize_v1(parse_json(R"({"msgId":1,"chatId":"c","reactions":[{"reaction":"A"},{"reaction":"B","counter":2}]})")));
    EXPECT_EQ(v1.reactions, (std::vector<reaction_counter>{ { "B", 2 } }));
    EXPECT_FALSE(reactions_data().unserialize_v1(parse_json(R"({"msgId":"1","chatId":"c"})")));

    reactions_data own;
    EXPECT_FALSE(own.unserialize_own(parse_json(R"({"chatSn":"c","version":1,"msgId":2,"myReactions":[]})")));
    EXPECT_TRUE(own.unserialize_own(parse_json(R"({"chatSn":"c","version":1,"msgId":2,"myReactions":["A","B"]})")));
    EXPECT_EQ(own.my_reaction, "A");

    core::testing::log_capture log;
    reactions_data v2;
    EXPECT_TRUE(v2.unserialize_v2(parse_json(R"({"msgId":3,"chatSn":"c","version":4,"subCode":7,"myReactions":"Z",
        "counters":[{"A":3,"B":1},{"C":2}]})")));
    EXPECT_EQ(v2.reactions, (std::vector<reaction_counter>{ { "A", 3 }, { "B", 1 }, { "C", 2 } }));
    EXPECT_EQ(v2.my_reaction, "Z");
    EXPECT_TRUE(log.contains("error receiving rection for msg 3, status code 7"));
}

TEST(ArchiveChatEvent, StoredFormOfMembersTasksAndFlags)
{
    core::testing::log_capture log;

    // A member list with an empty entry leaves a gap that ends the list on reading.
    auto members = chat_event_data::make_member_event(parse_json(R"({"chat":{"sender":"s","memberEvent":{"type":"addMembers",
        "members":["a","","c",5]}}})"));
    ASSERT_TRUE(members);
    EXPECT_EQ(members->members(), (QList<QString>{ "a", "c" }));
    EXPECT_EQ(log.count("member is empty"), 1);

    // A stored pack whose member list has entries 0 and 2 gives the first one and a critical line.
    const std::string stored = rec(23, u32(3)) + rec(80, byte(false)) + rec(43, "s") + rec(51, rec(0, "a") + rec(2, "c"));
    auto back = chat_event_data::make_from_tlv(tlv_form::pack_view(stored));
    EXPECT_EQ(back->members(), (QList<QString>{ "a" }));
    EXPECT_TRUE(log.contains("item with tag 1 is empty"));
    EXPECT_TRUE(log.contains("item chat_members is empty"));

    // Type 19 keeps no value in storage; type 21 does.
    for (const auto& [type, key] : { std::pair{ 19, "public" }, std::pair{ 21, "threadsEnabled" } })
    {
        const std::string chat = std::string(R"({"sender":"s","modifiedInfo":{")") + key + R"(":1}})";
        auto event = chat_event_data::make_modified_info(parse_json(chat.c_str()));
        ASSERT_TRUE(event);
        EXPECT_EQ(event->get_type(), type);
        core::tools::binary_stream out;
        tlv_form::writer w(out);
        event->serialize(w);
        auto read = chat_event_data::make_from_tlv(tlv_form::pack_view(bytes_of(out)));
        EXPECT_EQ(read->new_public(), false);
        EXPECT_EQ(read->new_threads_enabled(), type == 21);
    }

    // A task change: tags in order, empty tags skipped; the end time in whole seconds.
    auto task = chat_event_data::make_task_event(parse_json(R"({"data":{"user":"u","time":1700000000,"addedTags":["x","","y"],"status":"ready"}})"));
    core::tools::binary_stream out;
    tlv_form::writer w(out);
    task->serialize(w);
    const std::string expected = rec(23, u32(37)) + rec(80, byte(false)) + rec(120, i64(1700000000)) + rec(122, "ready") + rec(123, "u")
                                 + rec(127, "x") + rec(127, "y");
    EXPECT_EQ(hex(bytes_of(out)), hex(expected));
    auto read = chat_event_data::make_from_tlv(tlv_form::pack_view(bytes_of(out)));
    EXPECT_EQ(read->task().added_tags_, (std::vector<std::string>{ "x", "y" }));
    EXPECT_EQ(read->task().get_end_time(), 1700000000);

    // No type record: type 0 and nothing else is read.
    auto typeless = chat_event_data::make_from_tlv(tlv_form::pack_view(rec(43, "s")));
    EXPECT_EQ(typeless->get_type(), 0);
    EXPECT_TRUE(typeless->sender().isEmpty());
}

TEST(ArchiveChatEvent, ServerFactoriesAndGuiForm)
{
    // The last present key of the fixed order wins.
    auto event = chat_event_data::make_modified_info(parse_json(R"({"sender":"s","modifiedInfo":{"name":"A","about":"B"}})"));
    ASSERT_TRUE(event);
    EXPECT_EQ(event->get_type(), chat_description_modified);
    EXPECT_TRUE(event->new_name().empty());
    EXPECT_FALSE(chat_event_data::make_modified_info(parse_json(R"({"sender":"s","modifiedInfo":{"name":5}})")));
    EXPECT_FALSE(chat_event_data::make_modified_info(parse_json(R"({"sender":"s","modifiedInfo":{"public":"1"}})")));

    core::testing::log_capture log;
    EXPECT_FALSE(chat_event_data::make_member_event(parse_json(R"({"chat":{"memberEvent":{"type":"addMembers"}}})")));
    EXPECT_FALSE(chat_event_data::make_member_event(parse_json(R"({"chat":{"sender":"s","memberEvent":{"type":"unknown"}}})")));
    EXPECT_FALSE(chat_event_data::make_member_event(parse_json(R"({"chat":{"sender":"s","memberEvent":{"type":""}}})")));
    EXPECT_TRUE(log.contains("type is empty"));

    // Friendly names: an empty map gives the ids; member ids lose the consumer suffix.
    auto members = chat_event_data::make_member_event(parse_json(R"({"chat":{"sender":"s@uin.zibbo","memberEvent":{"type":"invite",
        "members":["m@uin.zibbo"]}}})"));
    members->apply_persons({});
    EXPECT_EQ(members->members(), (QList<QString>{ "m" }));
    const auto persons = members->get_persons();
    EXPECT_EQ(persons.at("m").friendly, "m");
    EXPECT_EQ(persons.at("s@uin.zibbo").friendly, "s@uin.zibbo");

    auto avatar = chat_event_data::make_modified_info(parse_json(R"({"sender":"s","modifiedInfo":{"avatarLastModified":1}})"));
    auto coll = new_collection();
    avatar->serialize(coll);
    EXPECT_EQ(coll.count(), 3) << "type 12 shows only type, channel flag and sender";
    EXPECT_EQ(coll.get_value_as_string("sender"), "s");

    auto buddy = chat_event_data::make_added_to_buddy_list({});
    auto buddy_coll = new_collection();
    buddy->serialize(buddy_coll);
    EXPECT_EQ(buddy_coll.count(), 2);
}
