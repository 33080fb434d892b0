// Dialog states: their stored bytes and GUI collection, the state file with its merge rules,
// and the chat's draft file.

#include <gtest/gtest.h>

#include <ctime>

#include <QFile>
#include <QTemporaryDir>

#include "archive_test_support.h"
#include "core/archive/archive_state.h"
#include "core/archive/coll_util.h"
#include "core/archive/draft.h"
#include "core/archive/scheduled_state.h"
#include "core/archive/storage.h"
#include "core/archive/tlv_form.h"
#include "test_support.h"

using namespace core::archive;
using namespace core::testing::archive;

namespace
{
    std::string default_message()
    {
        core::tools::binary_stream out;
        history_message().serialize(out);
        return bytes_of(out);
    }

    // The records every stored state has, in writing order, for a default state.
    std::string default_state_bytes()
    {
        return rec(1, u32(0)) + rec(2, i64(-1)) + rec(3, i64(-1)) + rec(4, i64(-1)) + rec(5, i64(-1)) + rec(8, byte(true))
               + rec(13, byte(false)) + rec(19, byte(false)) + rec(14, byte(false)) + rec(15, i64(-1)) + rec(16, u32(0))
               + rec(18, byte(false)) + rec(23, i64(-1)) + rec(24, byte(false)) + rec(26, byte(false)) + rec(29, byte(false))
               + rec(7, default_message());
    }

    std::string stored(const dlg_state& s)
    {
        core::tools::binary_stream out;
        s.serialize(out);
        return bytes_of(out);
    }

    dlg_state with_last(int64_t last_msgid, int64_t message_id = -1)
    {
        dlg_state s;
        s.set_last_msgid(last_msgid);
        s.get_last_message().msgid = message_id;
        return s;
    }

    class ArchiveStateFile : public ::testing::Test
    {
    protected:
        std::wstring path() const { return dir_.filePath("c/_ste6").toStdWString(); }
        QTemporaryDir dir_;
    };
}

TEST(ArchiveDlgState, StoredBytesOfADefaultAndAFullState)
{
    EXPECT_EQ(hex(stored(dlg_state())), hex(default_state_bytes()));

    dlg_state s;
    s.set_del_up_to(0);
    EXPECT_EQ(stored(s), default_state_bytes()) << "del_up_to 0 is not written";

    dlg_state full;
    full.friendly_ = "Chat";
    full.info_version_ = "i1";
    full.set_history_patch_version("p");
    full.set_del_up_to(70);
    auto pinned = std::make_shared<history_message>();
    pinned->msgid = 5;
    full.set_pinned_messages({ pinned });
    full.set_heads({ { "a", "A" } });
    thread_parent_topic topic;
    topic.type = thread_parent_topic::message;
    topic.chat_id = "c";
    topic.message_id = 3;
    full.set_parent_topic(topic);
    draft d;
    d.time = 5;
    full.set_draft(d);

    core::tools::binary_stream pinned_bytes;
    pinned->serialize(pinned_bytes);
    core::tools::binary_stream topic_bytes;
    topic.serialize(topic_bytes);
    auto expected = default_state_bytes();
    const auto at7 = expected.find(rec(7, default_message()));
    expected.insert(at7, rec(25, "i1") + rec(10, "p") + rec(11, i64(70)));
    expected.insert(expected.find(rec(13, byte(false))), rec(12, "Chat"));
    expected += rec(17, rec(0, bytes_of(pinned_bytes))) + rec(20, rec(0, rec(21, "a") + rec(22, "A"))) + rec(28, bytes_of(topic_bytes));
    EXPECT_EQ(hex(stored(full)), hex(expected)) << "the draft is never stored";

    dlg_state back;
    ASSERT_TRUE(back.unserialize(stream_of(expected)));
    EXPECT_EQ(back.friendly_, "Chat");
    EXPECT_EQ(back.get_del_up_to(), 70);
    ASSERT_EQ(back.get_pinned_messages().size(), 1u);
    EXPECT_EQ(back.get_pinned_messages()[0]->msgid, 5);
    EXPECT_EQ(back.heads_, (std::vector<std::pair<std::string, std::string>>{ { "a", "A" } }));
    EXPECT_EQ(back.get_parent_topic(), topic);
    EXPECT_FALSE(back.get_draft());
}

TEST(ArchiveDlgState, ReadingRules)
{
    // Every required record missing in turn makes the whole pack a rejection.
    for (uint32_t required : { 1u, 2u, 3u, 4u, 5u, 7u, 8u })
    {
        // The view points into the bytes, which must outlive it.
        const auto bytes = default_state_bytes();
        const tlv_form::pack_view pack(bytes);
        core::tools::binary_stream without;
        tlv_form::writer w(without);
        for (const auto& item : pack.items())
            if (item.type != required)
                w.bytes(item.type, item.data, item.size);
        dlg_state s;
        s.friendly_ = "unchanged";
        EXPECT_FALSE(s.unserialize(without)) << required;
        EXPECT_EQ(s.friendly_, "unchanged");
    }

    // A last message id of 0 reads as -1; an unreadable pinned entry is dropped, the others keep order.
    auto bytes = default_state_bytes();
    bytes.replace(bytes.find(rec(2, i64(-1))), 16, rec(2, i64(0)));
    core::tools::binary_stream a, b;
    history_message m1, m2;
    m1.msgid = 1;
    m2.msgid = 2;
    m1.serialize(a);
    m2.serialize(b);
    bytes += rec(17, rec(0, bytes_of(a)) + rec(0, std::string("\5\0\0\0\77\0\0\0", 8)) + rec(3, bytes_of(b)));
    dlg_state s;
    ASSERT_TRUE(s.unserialize(stream_of(bytes)));
    EXPECT_EQ(s.get_last_msgid(), -1);
    ASSERT_EQ(s.get_pinned_messages().size(), 2u);
    EXPECT_EQ(s.get_pinned_messages()[1]->msgid, 2);

    dlg_state cut;
    EXPECT_FALSE(cut.unserialize(stream_of(default_state_bytes().substr(0, 30))));
}

TEST(ArchiveDlgState, GuiCollection)
{
    dlg_state s;
    s.set_heads({ { "a", "" }, { "", "" }, { "c", "" }, { "d", "" } });
    draft d;
    d.time = 100;
    s.set_draft(d);
    const int64_t now = std::time(nullptr);

    auto fresh = new_collection();
    s.serialize(fresh, 0, now - 100, true);
    EXPECT_TRUE(fresh.get_value_as_bool("visible"));
    auto* heads = fresh.get_value_as_array("heads");
    ASSERT_NE(heads, nullptr);
    EXPECT_EQ(heads->size(), 3);
    EXPECT_EQ(core::coll_helper(coll::collection_at(heads, 1), false).count(), 0) << "a head without id is an empty collection";
    const core::coll_helper draft_coll(fresh.get_value_as_collection("draft"), false);
    EXPECT_EQ(draft_coll.get_value_as_int64("local_timestamp"), 100000);
    EXPECT_FALSE(fresh.is_value_exist("parentTopic"));

    auto stale = new_collection();
    s.serialize(stale, 0, now - 1800, true);
    EXPECT_FALSE(stale.get_value_as_bool("visible"));
}

TEST_F(ArchiveStateFile, MergeRules)
{
    struct merge_case
    {
        const char* name;
        dlg_state stored;
        dlg_state incoming;
        bool taken;
    };
    auto newer_patch = with_last(100);
    newer_patch.set_history_patch_version("x");
    auto longer_dialog_patch = with_last(100);
    longer_dialog_patch.set_dlg_patch_version("10");
    auto stored_patch = with_last(200);
    stored_patch.set_history_patch_version("9");
    const merge_case cases[] = {
        { "an older state is rejected", with_last(200), with_last(100), false },
        { "a new history patch is taken", with_last(200), newer_patch, true },
        { "a longer dialog patch is newer", stored_patch, longer_dialog_patch, true },
    };
    for (const auto& c : cases)
    {
        QFile::remove(QString::fromStdWString(path()));
        archive_state state(path(), "c");
        dlg_state_changes initial;
        state.merge_state(c.stored, initial);
        dlg_state_changes changes;
        state.merge_state(c.incoming, changes);
        EXPECT_EQ(state.get_state().get_last_msgid(), c.taken ? 100 : 200) << c.name;
    }
}

TEST_F(ArchiveStateFile, DeletionUpToTheLastMessageAndUnreads)
{
    archive_state state(path(), "c");
    auto stored = with_last(500, 500);
    stored.get_last_message().text = "last";
    stored.get_last_message().set_outgoing(true);
    stored.set_unread_count(4);
    stored.attention_ = true;
    dlg_state_changes first;
    state.merge_state(stored, first);
    EXPECT_TRUE(first.initial_fill);

    auto incoming = with_last(-1);
    incoming.set_del_up_to(500);
    incoming.friendly_ = "ignored";
    dlg_state_changes changes;
    state.merge_state(incoming, changes);
    EXPECT_TRUE(changes.del_up_to_updated);
    EXPECT_TRUE(changes.last_message_changed);
    const auto& s = state.get_state();
    EXPECT_EQ(s.get_unread_count(), 0u);
    EXPECT_FALSE(s.attention_);
    EXPECT_TRUE(s.get_last_message().text.isEmpty());
    EXPECT_EQ(s.get_last_message().msgid, 500);
    EXPECT_FALSE(s.get_last_message().is_outgoing());
    EXPECT_NEAR(static_cast<double>(s.get_last_message().time), static_cast<double>(std::time(nullptr)), 5.0);
    EXPECT_TRUE(s.friendly_.empty()) << "nothing else of the incoming state is taken";

    // A lower deletion mark is not taken; a read mark at the last message clears the unread count.
    auto lower = with_last(600, 600);
    lower.set_del_up_to(10);
    lower.yours_last_read_ = 600;
    lower.set_unread_count(9);
    dlg_state_changes lower_changes;
    state.merge_state(lower, lower_changes);
    EXPECT_FALSE(lower_changes.del_up_to_updated);
    EXPECT_EQ(state.get_state().get_del_up_to(), 500);
    EXPECT_EQ(state.get_state().get_unread_count(), 0u);

    // A last message without id and internal id leaves the stored one, unless the state has none.
    auto no_message = with_last(700);
    dlg_state_changes keep;
    state.merge_state(no_message, keep);
    EXPECT_EQ(state.get_state().get_last_msgid(), 700);
    EXPECT_EQ(state.get_state().get_last_message().msgid, 600);

    // Everything survives a new object over the same file.
    archive_state reopened(path(), "c");
    EXPECT_EQ(reopened.get_state().get_last_msgid(), 700);
    EXPECT_EQ(reopened.get_state().get_del_up_to(), 500);
}

TEST_F(ArchiveStateFile, ClearAndDamagedFiles)
{
    archive_state never_read(path(), "c");
    EXPECT_FALSE(never_read.clear_state()) << "nothing held, nothing written";
    EXPECT_FALSE(QFile::exists(QString::fromStdWString(path())));

    // A block over the storage's limit cannot be read back: the defaults load.
    {
        storage file(path());
        ASSERT_TRUE(file.open(open_mode::rewrite));
        core::tools::binary_stream big;
        big.write(std::string(storage::block_size_limit() + 1, 'x'));
        int64_t offset = 0;
        file.write_data_block(big, offset);
        file.close();
    }
    archive_state oversized(path(), "c");
    EXPECT_EQ(oversized.get_state().get_last_msgid(), -1);

    // A truncated file loads as defaults and is rewritten whole by the next change.
    archive_state state(path(), "c");
    dlg_state_changes changes;
    state.merge_state(with_last(50), changes);
    QFile f(QString::fromStdWString(path()));
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.resize(f.size() - 10);
    f.close();
    archive_state damaged(path(), "c");
    EXPECT_EQ(damaged.get_state().get_last_msgid(), -1);
    damaged.merge_state(with_last(60), changes);
    archive_state repaired(path(), "c");
    EXPECT_EQ(repaired.get_state().get_last_msgid(), 60);
}

TEST(ArchiveDraft, FileMergeAndDeletion)
{
    QTemporaryDir dir;
    const auto path = dir.filePath("_draft1").toStdWString();
    const auto make = [](int32_t time, int64_t local, const QString& text) {
        draft d;
        d.time = time;
        d.local_timestamp = local;
        d.message = std::make_shared<history_message>();
        d.message->text = text;
        return d;
    };

    draft_storage drafts(path);
    drafts.set(make(100, 5000, "first"));
    drafts.set(make(90, 6000, "newer on this device"));
    EXPECT_EQ(drafts.get().time, 100);
    EXPECT_EQ(drafts.get().message->text, "newer on this device");

    draft_storage reloaded(path);
    EXPECT_EQ(reloaded.get().message->text, "newer on this device");
    EXPECT_EQ(reloaded.get().local_timestamp, 6000);

    draft_storage no_local(dir.filePath("other").toStdWString());
    no_local.set(make(100, 0, "kept"));
    no_local.set(make(90, 0, "older"));
    EXPECT_EQ(no_local.get().message->text, "kept");
    no_local.set(make(100, 0, "same time wins"));
    EXPECT_EQ(no_local.get().message->text, "same time wins");

    // A stored draft without a positive time is deleted on load.
    draft_storage zero(dir.filePath("zero").toStdWString());
    zero.set(make(0, 0, "x"));
    ASSERT_TRUE(QFile::exists(dir.filePath("zero")));
    draft_storage zero_again(dir.filePath("zero").toStdWString());
    EXPECT_FALSE(QFile::exists(dir.filePath("zero")));
    EXPECT_FALSE(zero_again.get().message);

    rapidjson::Document doc;
    doc.Parse(R"({"time":0,"text":"t"})");
    draft server;
    EXPECT_FALSE(server.unserialize(doc, "c"));
    ASSERT_TRUE(server.message);
    EXPECT_TRUE(server.message->text.isEmpty());
}

TEST(ArchiveScheduled, FileRecordsAndDamagedMessageLists)
{
    QTemporaryDir dir;
    const auto path = dir.filePath("_scheduled1").toStdWString();
    scheduled_state state;
    state.history_version = "7";
    state.queued_count = 2;
    EXPECT_EQ(hex([&] {
                  core::tools::binary_stream out;
                  state.serialize(out);
                  return bytes_of(out);
              }()),
              hex(rec(1, "7") + rec(2, u32(2)) + rec(4, u32(0))))
        << "no messages, no record 3";
    scheduled_state::save(path, state);
    const auto back = scheduled_state::load(path);
    EXPECT_EQ(back.history_version, "7");
    EXPECT_EQ(back.queued_count, 2u);
    EXPECT_TRUE(back.messages.empty());

    // Record 4 promises three messages, the list holds 0 and 2: the first is read, then the gap stops it.
    core::tools::binary_stream m0, m2;
    history_message first;
    first.msgid = 10;
    first.serialize(m0);
    history_message third;
    third.msgid = 12;
    third.serialize(m2);
    core::testing::log_capture log;
    scheduled_state damaged;
    damaged.unserialize(stream_of(rec(1, "v") + rec(2, u32(1)) + rec(4, u32(3)) + rec(3, rec(0, bytes_of(m0)) + rec(2, bytes_of(m2)))));
    ASSERT_EQ(damaged.messages.size(), 1u);
    EXPECT_EQ(damaged.messages[0]->msgid, 10);
    EXPECT_TRUE(log.contains("failed to get message 1"));

    scheduled_state no_count;
    no_count.unserialize(stream_of(rec(1, "v") + rec(4, u32(0))));
    EXPECT_TRUE(no_count.history_version.empty()) << "without record 2 the state stays default";
    EXPECT_TRUE(log.contains("failed to get pack items"));
    EXPECT_TRUE(scheduled_state::load(dir.filePath("missing").toStdWString()).history_version.empty());
}
