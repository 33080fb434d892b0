// The stored form of a message and of its index entry, byte for byte, and read back.

#include <gtest/gtest.h>

#include "archive_test_support.h"
#include "core/archive/history_message.h"
#include "core/archive/tlv_form.h"

using namespace core::archive;
using namespace core::testing::archive;

namespace
{
    std::string stored(const history_message& m, const QString& extra = {})
    {
        core::tools::binary_stream out;
        m.serialize(out, extra);
        return bytes_of(out);
    }

    history_message read(const std::string& bytes, int32_t expected = 0)
    {
        history_message m;
        auto in = stream_of(bytes);
        EXPECT_EQ(m.unserialize(in), expected);
        return m;
    }

    // The records every message has, in writing order.
    std::string always(int64_t id, int64_t prev, uint32_t flags, int64_t time)
    {
        return rec(1, i64(id)) + rec(13, i64(prev)) + rec(2, u32(flags)) + rec(3, i64(time)) + rec(135, byte(false)) + rec(68, u32(0))
               + rec(89, byte(false)) + rec(136, u32(0));
    }

    core::data::range_format range(core::data::format_type type, int32_t offset, int32_t length, std::optional<std::string> data = {})
    {
        core::data::range_format r;
        r.type = type;
        r.range.offset = offset;
        r.range.length = length;
        r.data = std::move(data);
        return r;
    }
}

TEST(ArchiveStoredMessage, DefaultMessageIsTheEightFixedRecords)
{
    const history_message m;
    EXPECT_EQ(hex(stored(m)), hex(always(-1, -1, 0, 0)));
    const auto back = read(stored(m));
    EXPECT_EQ(back.msgid, -1);
    EXPECT_EQ(back.prev_msgid, -1);
    EXPECT_FALSE(back.format);
    EXPECT_EQ(stored(back), stored(m));
}

TEST(ArchiveStoredMessage, FullMessageBytesFollowTheTables)
{
    history_message m;
    m.scheduled_meta_ = scheduled_meta{ 500, 7, true, false };
    m.text = QStringLiteral("Привет");
    m.msgid = 100;
    m.prev_msgid = 90;
    m.flags = message_flags::outgoing;
    m.time = 1700000000;
    m.is_sent_from_scheduled = true;
    m.internal_id = "iid";
    m.update_patch_version = "v2";
    m.offline_version = 3;
    m.description = "desc";
    m.url = "https://u";
    m.buttons_json = R"([[{"text":"B"}],[]])";
    m.hide_edit = true;
    m.send_error = 4;
    m.thread_id = "thr";
    m.deeplink = "dl";
    m.format = format_data{ range(core::data::format_type::bold, 0, 2), range(core::data::format_type::link, 3, 4, "https://x") };
    chat_data chat;
    chat.sender = "s";
    chat.name = "n";
    chat.person_.friendly = "F";
    chat.person_.official = true;
    m.chat = chat;
    m.sticker.emplace(QStringLiteral("ext:1:sticker:2"));
    m.file_sharing = file_sharing_data{ "https://files/abc", "/ignored", 12, 5 };
    m.chat_event = chat_event_data::make_generic("g");
    m.file_sharing_group_.insert("00002", file_sharing_data{ {}, "/b", {}, {} });
    m.file_sharing_group_.insert("00001", file_sharing_data{ "u1", {}, {}, {} });
    quote q;
    q.text = "qt";
    q.msg_id = 55;
    q.is_forward = true;
    q.set_id = 26;
    m.quotes = { q, quote() };
    m.mentions = { { "b", "B" }, { "a", "A" } };
    url_snippet s;
    s.url = "https://l";
    s.preview_width = 10;
    m.snippets = { s };
    m.shared_contact = shared_contact_data{ "nm", "+1", "sn" };
    m.geo = geo_data{ "place", 1.5, -2.25 };
    poll_data poll;
    poll.id = "p";
    poll.answers = { { 5, "yes", "1" } };
    m.poll = poll;
    m.task.emplace();
    m.task->params_.title = "todo";
    m.task->params_.end_time = core::tasks::time_point(std::chrono::milliseconds(1500));
    m.reactions = reactions_state{ true, std::nullopt };
    m.description_format = format_data{ range(static_cast<core::data::format_type>(2048), 1, 1) };

    const std::string range_bold = rec(104, rec(101, i32(0)) + rec(102, i32(2)) + rec(124, i32(1)));
    const std::string range_link = rec(109, rec(101, i32(3)) + rec(102, i32(4)) + rec(124, i32(1)) + rec(103, "https://x"));
    const std::string expected =
        rec(130, rec(131, i64(500)) + rec(132, i64(7)) + rec(133, byte(true)) + rec(134, byte(false)))
        + rec(5, "Привет") + rec(1, i64(100)) + rec(13, i64(90)) + rec(2, u32(4)) + rec(3, i64(1700000000)) + rec(135, byte(true))
        + rec(14, "iid") + rec(52, "v2") + rec(68, u32(3)) + rec(64, "desc") + rec(65, "https://u") + rec(88, m.buttons_json)
        + rec(89, byte(true)) + rec(136, u32(4)) + rec(121, "thr") + rec(129, "dl") + rec(100, range_bold + range_link)
        + rec(6, rec(11, "s") + rec(12, "n") + rec(15, "F") + rec(69, std::string("\1\1", 2)))
        + rec(7, rec(10, "ext:1:sticker:2"))
        + rec(16, rec(18, "https://files/abc") + rec(75, i64(12)) + rec(74, i32(5)))
        + rec(17, rec(20, "00001") + rec(18, "u1")) + rec(17, rec(20, "00002") + rec(19, "/b"))
        + rec(22, rec(23, u32(13)) + rec(80, byte(false)) + rec(32, "g"))
        + rec(39, rec(34, "qt") + rec(36, i64(55)) + rec(44, i32(26)) + rec(41, byte(true))) + rec(39, rec(41, byte(false)))
        + rec(48, rec(49, "a") + rec(50, "A")) + rec(48, rec(49, "b") + rec(50, "B"))
        + rec(53, rec(54, "https://l") + rec(57, u32(10)))
        + rec(70, rec(71, "nm") + rec(72, "+1") + rec(73, "sn"))
        + rec(76, rec(77, "place") + rec(78, f64(1.5)) + rec(79, f64(-2.25)))
        + rec(81, rec(82, "p") + rec(83, "yes"))
        + rec(116, rec(118, "todo") + rec(120, i64(1)))
        + rec(94, rec(95, byte(true)))
        + rec(92, "call-log")
        + rec(115, rec(104, rec(101, i32(1)) + rec(102, i32(1)) + rec(124, i32(1))));
    EXPECT_EQ(hex(stored(m, "call-log")), hex(expected));

    history_message back;
    QString extra;
    auto in = stream_of(expected);
    ASSERT_EQ(back.unserialize(in, &extra), 0);
    EXPECT_EQ(extra, "call-log");
    EXPECT_EQ(back.text, m.text);
    EXPECT_EQ(back.scheduled_meta_, m.scheduled_meta_);
    EXPECT_EQ(back.format, m.format);
    EXPECT_EQ(back.chat, m.chat);
    EXPECT_EQ(back.file_sharing->uri, "https://files/abc");
    EXPECT_TRUE(back.file_sharing->local_path.empty()) << "a file with a uri is stored without its local path";
    EXPECT_EQ(back.file_sharing_group_.keys(), (QList<std::string>{ "00001", "00002" }));
    EXPECT_EQ(back.quotes, m.quotes);
    EXPECT_EQ(back.mentions, m.mentions);
    EXPECT_EQ(back.snippets, m.snippets);
    EXPECT_EQ(back.shared_contact, m.shared_contact);
    EXPECT_EQ(back.geo, m.geo);
    ASSERT_TRUE(back.poll);
    EXPECT_EQ(back.poll->answers, (std::vector<poll_answer>{ { 0, "yes", "" } })) << "votes and answer ids are not stored";
    EXPECT_EQ(back.task->get_end_time(), 1) << "end time in whole seconds";
    EXPECT_TRUE(back.reactions && back.reactions->exist && !back.reactions->data);
    ASSERT_EQ(back.buttons.size(), 2u);
    EXPECT_EQ(back.buttons[0], (std::vector<button_data>{ { "B", "", "", "" } }));
    EXPECT_TRUE(back.buttons[1].empty());
    EXPECT_EQ(back.description_format->size(), 1);
    EXPECT_EQ((*back.description_format)[0].type, core::data::format_type::bold) << "an unlisted style reads back as style 1";
    EXPECT_EQ(back.chat_event->generic_text(), "g");
    EXPECT_EQ(*back.sticker, "ext:1:sticker:2");
    EXPECT_EQ(hex(stored(back, "call-log")), hex(expected));
}

TEST(ArchiveStoredMessage, PartsThatAreNotStoredOrNotKept)
{
    // A format without ranges is not written; a range with start index 0 keeps it.
    history_message m;
    m.format.emplace();
    EXPECT_EQ(stored(m), always(-1, -1, 0, 0));
    EXPECT_FALSE(read(stored(m)).format);
    auto zero_start = range(core::data::format_type::italic, 0, 1);
    zero_start.range.start_index = 0;
    m.format = format_data{ zero_start };
    const auto back = read(stored(m));
    EXPECT_EQ((*back.format)[0].range.start_index, 0);
    EXPECT_FALSE((*back.format)[0].data);

    // Mentions: the first record for an id wins; empty names are dropped.
    const auto mentions = read(always(1, -1, 0, 0) + rec(48, rec(49, "a") + rec(50, "first")) + rec(48, rec(49, "a") + rec(50, "second"))
                               + rec(48, rec(49, "b")));
    EXPECT_EQ(mentions.mentions, (std::map<std::string, std::string>{ { "a", "first" } }));

    // A shared contact without phone is not taken; a group entry without key is dropped.
    const auto parts = read(always(1, -1, 0, 0) + rec(70, rec(73, "sn")) + rec(17, rec(18, "u")));
    EXPECT_FALSE(parts.shared_contact);
    EXPECT_TRUE(parts.file_sharing_group_.isEmpty());

    // An end time beyond what the clock holds reads as the clock's limit.
    const auto far = read(always(1, -1, 0, 0) + rec(116, rec(118, "t") + rec(120, i64(INT64_MAX))));
    EXPECT_GT(far.task->get_end_time(), int64_t(9000000000));

    // A task with an id is stored as its id alone.
    history_message with_task;
    with_task.task.emplace();
    with_task.task->id_ = "T";
    with_task.task->params_.title = "ignored";
    EXPECT_EQ(hex(stored(with_task)), hex(always(-1, -1, 0, 0) + rec(116, rec(117, "T"))));
}

TEST(ArchiveStoredMessage, CallRecordsAreKeptOnlyWhenComplete)
{
    const auto call = [](const std::string& pack) { return read(always(1, -1, 0, 0) + rec(9, pack)); };
    const std::string sender = rec(29, "peer") + rec(28, "Peer");
    EXPECT_FALSE(call(rec(27, i32(6)) + sender).voip);
    EXPECT_FALSE(call(rec(27, i32(3)) + rec(29, "peer")).voip);
    EXPECT_FALSE(call(rec(27, i32(3)) + rec(28, "Peer")).voip);
    const auto kept = call(rec(27, i32(3)) + sender + rec(30, i32(12)));
    ASSERT_TRUE(kept.voip);
    EXPECT_EQ(kept.voip->duration_sec, 12);
    EXPECT_EQ(kept.voip->is_incoming, -1);

    // Members are read by index: types 0, 2, 1 give all three in index order; 1 and 2 give one.
    const auto members = call(rec(27, i32(2)) + sender + rec(61, rec(0, "m0") + rec(2, "m2") + rec(1, "m1")));
    EXPECT_EQ(members.voip->conf_members, (std::vector<std::string>{ "m0", "m1", "m2" }));
    const auto gap = call(rec(27, i32(2)) + sender + rec(61, rec(1, "m1") + rec(2, "m2")));
    EXPECT_EQ(gap.voip->conf_members, (std::vector<std::string>{ "m1" }));
}

TEST(ArchiveStoredMessage, DamagedBytes)
{
    // A value cut short is not a pack; the message keeps what it had.
    const std::string whole = always(77, -1, 0, 0) + rec(5, "text");
    history_message m;
    m.msgid = 5;
    auto cut = stream_of(whole.substr(0, whole.size() - 2));
    EXPECT_EQ(m.unserialize(cut), -1);
    EXPECT_EQ(m.msgid, 5);

    // Three stray bytes after the last record are ignored.
    EXPECT_EQ(read(whole + "xyz").text, "text");

    // A number shorter than its width reads as 0.
    EXPECT_EQ(read(rec(1, "\1\2") + rec(2, "\1")).msgid, 0);
}

TEST(ArchiveStoredMessage, UnsupportedMessageIsReadAgainFromItsJson)
{
    history_message m;
    m.msgid = 1;
    m.unsupported_json = R"({"msgId":31,"text":"from json"})";
    m.unsupported_sender = "contact";
    m.send_error = 9;
    const auto bytes = stored(m, "lost");
    history_message back;
    QString extra;
    auto in = stream_of(bytes);
    EXPECT_EQ(back.unserialize(in, &extra), 0);
    EXPECT_EQ(back.msgid, 31);
    EXPECT_EQ(back.text, "from json");
    EXPECT_TRUE(extra.isEmpty()) << "records after the kept JSON are not read";
    EXPECT_EQ(back.send_error, 0u);
}

TEST(ArchiveMessageHeader, BytesPerVersionAndRejections)
{
    message_header h;
    h.msgid = 10;
    h.flags = 0x24;
    h.time = 99;
    h.prev_msgid = 9;
    h.data_offset = 1000;
    h.data_size = 50;
    h.update_patch_version = "ab";
    h.offline_version = 4;
    h.has_shared_contact = true;
    h.has_reactions = true;
    h.has_thread = true;

    core::tools::binary_stream out;
    h.serialize(out);
    const std::string expected = std::string(1, '\6') + u32(0x24) + i64(99) + i64(10) + i64(9) + i64(1000) + u32(50) + u32(2) + "ab"
                                 + byte(true) + byte(false) + byte(true) + byte(false) + byte(true);
    ASSERT_EQ(out.available(), 52);
    EXPECT_EQ(hex(bytes_of(out)), hex(expected));

    message_header back;
    ASSERT_TRUE(back.unserialize(out));
    EXPECT_EQ(back.update_patch_version, "ab");
    EXPECT_EQ(back.offline_version, 0u);
    EXPECT_TRUE(back.has_shared_contact && !back.has_poll && back.has_reactions && !back.has_task && back.has_thread);
    EXPECT_EQ(out.available(), 0) << "exactly one entry is consumed";

    // Older versions keep their layout: version 0 is 41 bytes, version 3 has two flag bytes.
    for (uint8_t version : { 0, 1, 3 })
    {
        message_header old = h;
        old.version = version;
        core::tools::binary_stream s;
        old.serialize(s);
        EXPECT_EQ(s.available(), version == 0 ? 41 : 45 + 2 + (version - 1));
        message_header r;
        EXPECT_TRUE(r.unserialize(s));
        EXPECT_EQ(r.version, version);
        EXPECT_EQ(r.has_poll, false);
    }

    const std::string fixed = u32(0) + i64(1) + i64(1) + i64(-1) + i64(0) + u32(0);
    const std::string rejected[] = {
        std::string(1, '\7') + fixed + u32(0) + std::string(5, '\0'),         // version 7
        std::string(1, '\0') + u32(0) + i64(1) + i64(0) + i64(-1) + i64(0) + u32(0), // id 0
        std::string(1, '\1') + fixed.substr(0, 39) + u32(0),                    // 43 bytes after the version
        std::string(1, '\6') + fixed + u32(9) + "abc" + std::string(5, '\0'),   // text longer than the rest
        std::string(),
    };
    for (const auto& bytes : rejected)
    {
        message_header r;
        auto s = stream_of(bytes);
        EXPECT_FALSE(r.unserialize(s)) << hex(bytes);
    }
}
