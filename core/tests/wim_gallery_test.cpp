// Chat gallery: the reply reader, the three forms of the records, and the per-chat storage files.

#include <cstring>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "core/archive/gallery_storage.h"
#include "core/archive/storage.h"
#include "core/archive/tlv_form.h"
#include "core/tools/tlv.h"
#include "wim_test_support.h"

using namespace core;
using namespace core::archive;
using namespace core::wim_testing;

namespace
{
    gallery_storage read_reply(std::string_view json, bool with_patch = true, int32_t expected = 0)
    {
        gallery_storage reply(QStringLiteral("chat@chat.sendrik"));
        reply.set_own_aimid(QStringLiteral("me"));
        EXPECT_EQ(reply.unserialize(parse_json(json), with_patch), expected) << json;
        return reply;
    }

    gallery_item item(int64_t msg, int64_t seq, std::string type = "image")
    {
        gallery_item out;
        out.id = { msg, seq };
        out.type = std::move(type);
        out.url = "https://files/" + std::to_string(msg) + "/" + std::to_string(seq);
        out.time = msg;
        return out;
    }

    // A storage whose cache a test fills directly (merging server replies is not under test).
    class test_gallery : public gallery_storage
    {
    public:
        using gallery_storage::gallery_storage;
        void put(std::vector<gallery_item> entries, gallery_entry_id first = { -1, -1 })
        {
            items_.assign(entries.begin(), entries.end());
            state_.first_entry_id = first;
        }
    };

    std::vector<int64_t> msg_ids(const std::vector<gallery_item>& items)
    {
        std::vector<int64_t> out;
        for (const auto& i : items)
            out.push_back(i.id.msg_id);
        return out;
    }

    // Records per data block of a storage file.
    std::vector<size_t> records_per_block(const QString& path)
    {
        storage file(path.toStdWString());
        std::vector<size_t> out;
        if (!file.open(open_mode::read, encryption::master_key_when_enabled, {}, true))
            return out;
        for (;;)
        {
            tools::binary_stream block;
            if (!file.read_data_block(-1, block))
                break;
            tools::tlvpack pack;
            EXPECT_TRUE(pack.unserialize(block));
            out.push_back(pack.size());
        }
        file.close();
        return out;
    }

    struct gallery_files
    {
        QTemporaryDir dir;
        QString cache = dir.filePath(QStringLiteral("chat/_gc4"));
        QString state = dir.filePath(QStringLiteral("chat/_gs4"));
        test_gallery make() { return test_gallery(cache.toStdWString(), state.toStdWString()); }
    };
}

TEST(gallery_reply, is_read_into_the_carrier)
{
    const auto reply = read_reply(R"({
        "delUpto": 12,
        "galleryState": {"galleryPatchVersion": "p7", "lastEntryId": {"mid": 90, "seq": 2},
                         "itemsCount": {"image": 3, "video": 1, "file": 2, "link": 4, "ptt": 5, "audio": 6}},
        "subreqs": [
            {"includeStart": 2, "entries": [
                {"id": {"mid": 80, "seq": 1}, "caption": "c", "type": "image", "url": "u", "sender": "me", "time": 1700000000},
                {"id": {"mid": 81}, "type": "file", "sender": "bob", "outgoing": 2},
                {"type": "link", "sender": "bob", "outgoing": "yes", "time": 4294967296},
                {"id": {"mid": "82", "seq": 1}, "time": "5"}]},
            {"includeStart": false, "entries": [{"id": {"mid": 1, "seq": 1}}]},
            {"entries": [{"id": {"mid": 2, "seq": 1}}]}],
        "tail": {"entries": [{"id": {"mid": 70, "seq": 3}}], "olderEntryId": {"mid": 60, "seq": 1}},
        "patch": [{"action": "del"}, {"action": {"type": "del"}}, {"action": {"type": "edit", "msgId": 81}}, 5]})");

    EXPECT_EQ(reply.get_del_upto(), 12);
    EXPECT_TRUE(reply.has_del_upto());
    const auto& state = reply.get_state();
    EXPECT_EQ(state.patch_version, "p7");
    EXPECT_EQ(state.last_entry_id, (gallery_entry_id{ 90, 2 }));
    EXPECT_EQ(state.first_entry_id, (gallery_entry_id{ -1, -1 }));
    EXPECT_EQ(std::vector<int32_t>({ state.images, state.videos, state.files, state.links, state.ptt, state.audio }),
              std::vector<int32_t>({ 3, 1, 2, 4, 5, 6 }));
    EXPECT_TRUE(reply.get_include_start());
    EXPECT_EQ(reply.get_older_entry_id(), (gallery_entry_id{ 60, 1 }));

    const auto& items = reply.get_items();
    ASSERT_EQ(items.size(), 5u) << "the first subrequest's entries, then the tail's";
    EXPECT_EQ(items[0].id, (gallery_entry_id{ 80, 1 }));
    EXPECT_EQ(items[0].caption, "c");
    EXPECT_EQ(items[0].url, "u");
    EXPECT_TRUE(items[0].outgoing) << "the own account's entry";
    EXPECT_EQ(items[0].time, 1700000000);
    EXPECT_EQ(items[1].id, (gallery_entry_id{ 81, 0 }));
    EXPECT_TRUE(items[1].outgoing) << "an integer counts";
    EXPECT_TRUE(items[2].id.empty());
    EXPECT_FALSE(items[2].outgoing) << "a text does not";
    EXPECT_EQ(items[2].time, 0) << "beyond 32 bits";
    EXPECT_EQ(items[3].id, (gallery_entry_id{ 0, 1 }));
    EXPECT_EQ(items[3].time, 0);
    EXPECT_EQ(items[4].id, (gallery_entry_id{ 70, 3 }));
    for (const auto& i : items)
    {
        EXPECT_TRUE(i.next_id.empty());
        EXPECT_TRUE(i.action.empty());
    }

    const auto& patch = reply.get_patch_actions();
    ASSERT_EQ(patch.size(), 2u);
    EXPECT_EQ(patch[0].type, "del");
    EXPECT_EQ(patch[0].msg_id, 0);
    EXPECT_EQ(patch[1].type, "edit");
    EXPECT_EQ(patch[1].msg_id, 81);

    const auto no_patch = read_reply(R"({"galleryState": {}, "patch": [{"action": {"type": "del"}}]})", false);
    EXPECT_TRUE(no_patch.get_patch_actions().empty());

    const auto no_state = read_reply(R"({"delUpto": 5, "galleryState": [], "subreqs": [{"entries": [{"id": {"mid": 1, "seq": 1}}]}]})", true, 1);
    EXPECT_EQ(no_state.get_del_upto(), 5);
    EXPECT_TRUE(no_state.get_items().empty());
    EXPECT_FALSE(read_reply(R"({"galleryState": {}})").has_del_upto());
}

TEST(gallery_records, collection_forms)
{
    auto entry = item(5, 2, "video");
    entry.caption = "c";
    entry.outgoing = true;
    entry.action = "edit";
    auto coll = new_collection();
    entry.serialize(coll);
    EXPECT_TRUE(has_exactly_keys(coll, { "msg_id", "seq", "url", "caption", "type", "outgoing", "time", "action" }));
    EXPECT_EQ(coll.get_value_as_string("action"), "del") << "an edit reaches the GUI as a removal";
    EXPECT_EQ(coll.get_value_as_int64("seq"), 2);
    EXPECT_EQ(coll.get_value_as_int("time"), 5);

    gallery_item bare;
    auto bare_coll = new_collection();
    bare.serialize(bare_coll);
    EXPECT_TRUE(has_exactly_keys(bare_coll, { "msg_id", "seq", "outgoing", "time" }));

    gallery_state state;
    state.images = 1;
    state.audio = 6;
    state.patch_version = "v";
    auto state_coll = new_collection();
    state.serialize(state_coll, "chat");
    EXPECT_TRUE(has_exactly_keys(state_coll, { "aimid", "images", "videos", "files", "links", "ptt", "audio" }));
    EXPECT_EQ(state_coll.get_value_as_int("audio"), 6);
    auto no_aimid = new_collection();
    state.serialize(no_aimid, "");
    EXPECT_FALSE(no_aimid.is_value_exist("aimid"));
}

TEST(gallery_records, tlv_forms)
{
    auto entry = item(1234567890123, 3, "ptt");
    entry.next_id = { 1234567890124, 1 };
    entry.caption = "caption";
    entry.sender = "bob";
    entry.outgoing = true;
    entry.time = -5;
    entry.action = "add";
    tools::binary_stream stream;
    entry.serialize(stream);

    gallery_item back;
    ASSERT_TRUE(back.unserialize(stream));
    EXPECT_EQ(back.id, entry.id);
    EXPECT_EQ(back.next_id, entry.next_id);
    EXPECT_EQ(back.url, entry.url);
    EXPECT_EQ(back.caption, entry.caption);
    EXPECT_EQ(back.type, entry.type);
    EXPECT_EQ(back.sender, entry.sender);
    EXPECT_TRUE(back.outgoing);
    EXPECT_EQ(back.time, -5);
    EXPECT_TRUE(back.action.empty()) << "the action is not stored";

    // The stored bytes follow the table: numbers little-endian, empty texts left out.
    gallery_item small;
    small.id = { 1, 2 };
    small.url = "u";
    small.time = 5;
    tools::binary_stream bytes;
    small.serialize(bytes);
    const auto rec = [](uint32_t type, std::string value) {
        std::string out(8, '\0');
        const uint32_t length = static_cast<uint32_t>(value.size());
        std::memcpy(out.data(), &type, 4);
        std::memcpy(out.data() + 4, &length, 4);
        return out + value;
    };
    const auto i64 = [](int64_t v) { return std::string(reinterpret_cast<const char*>(&v), 8); };
    const auto i32 = [](int32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
    EXPECT_EQ(std::string(bytes.read_available(), static_cast<size_t>(bytes.available())),
              rec(2, i64(1)) + rec(3, i64(2)) + rec(4, i64(0)) + rec(5, i64(0)) + rec(6, "u") + rec(9, std::string(1, '\0')) + rec(10, i32(5)));

    // Records in another order, a short number, an empty flag and an unknown type.
    tools::binary_stream raw;
    const auto put = [&raw](uint32_t type, const void* bytes, uint32_t length) {
        raw.write_bytes(&type, 4);
        raw.write_bytes(&length, 4);
        raw.write_bytes(bytes, length);
    };
    const int64_t seq = 9;
    const int32_t short_msg = 77;
    put(3, &seq, 8);
    put(99, "x", 1);
    put(2, &short_msg, 4);
    put(9, "", 0);
    put(7, "file", 4);
    gallery_item odd;
    odd.outgoing = true;
    ASSERT_TRUE(odd.unserialize(raw));
    EXPECT_EQ(odd.id, (gallery_entry_id{ 0, 9 }));
    EXPECT_FALSE(odd.outgoing);
    EXPECT_EQ(odd.type, "file");

    tools::binary_stream cut;
    const int64_t msg = 1;
    const uint32_t type = 2, length = 8;
    cut.write_bytes(&type, 4);
    cut.write_bytes(&length, 4);
    cut.write_bytes(&msg, 4);
    gallery_item truncated;
    EXPECT_FALSE(truncated.unserialize(cut));

    gallery_state state;
    state.patch_version = "pv";
    state.last_entry_id = { 10, 2 };
    state.first_entry_id = { 1, 1 };
    state.files = 4;
    state.patch_version_changed = true;
    tools::binary_stream pack;
    state.serialize(pack);
    gallery_state read;
    read.unserialize(tlv_form::pack_view(tlv_form::unread(pack)));
    EXPECT_EQ(read, state);
    EXPECT_EQ(read.first_entry_id, state.first_entry_id);
    EXPECT_TRUE(read.patch_version_changed);

    gallery_state kept;
    kept.images = 3;
    kept.unserialize(tlv_form::pack_view());
    EXPECT_EQ(kept.images, 3) << "a missing record leaves its field";
}

TEST(gallery_storage, files_keep_the_cache_in_blocks_of_a_thousand_and_the_state)
{
    gallery_files files;
    {
        auto fresh = files.make();
        fresh.load_from_local();
        EXPECT_TRUE(fresh.get_items().empty());
        EXPECT_EQ(fresh.get_state().first_entry_id, (gallery_entry_id{ -1, -1 }));
        EXPECT_TRUE(fresh.is_initial_request_pending());
        EXPECT_TRUE(fresh.is_loaded());
    }

    std::vector<gallery_item> entries;
    for (int64_t i = 1; i <= 2500; ++i)
        entries.push_back(item(i, 1));
    auto gallery = files.make();
    gallery.put(entries, { 1, 1 });
    ASSERT_TRUE(gallery.save_cache());
    gallery_state state;
    state.patch_version = "p";
    state.images = 2500;
    gallery.set_state(state, true);
    EXPECT_EQ(records_per_block(files.cache), (std::vector<size_t>{ 1000, 1000, 500 }));
    EXPECT_EQ(records_per_block(files.state), (std::vector<size_t>{ 12 }));

    auto loaded = files.make();
    loaded.load_from_local();
    ASSERT_EQ(loaded.get_items().size(), 2500u);
    EXPECT_EQ(loaded.get_items().back().url, entries.back().url);
    EXPECT_EQ(loaded.get_state().images, 2500);
    EXPECT_EQ(loaded.get_state().first_entry_id, (gallery_entry_id{ 1, 1 }));

    auto empty = files.make();
    ASSERT_TRUE(empty.save_cache());
    EXPECT_EQ(QFile(files.cache).size(), 0);

    // A cache cut inside its last block keeps the blocks before it.
    gallery.save_cache();
    QFile cut(files.cache);
    ASSERT_TRUE(cut.resize(cut.size() - 100));
    auto partial = files.make();
    EXPECT_FALSE(partial.load_cache_from_local());
    EXPECT_EQ(partial.get_items().size(), 2000u);

    // A carrier has no files.
    gallery_storage carrier(QStringLiteral("chat"));
    EXPECT_FALSE(carrier.load_state_from_local());
    EXPECT_FALSE(carrier.save_cache());
}

TEST(gallery_storage, pages_of_entries)
{
    struct case_t
    {
        const char* name;
        std::vector<gallery_item> cache;
        gallery_entry_id first;
        gallery_entry_id from;
        std::vector<std::string> types;
        int32_t count;
        std::vector<int64_t> expected;
        bool exhausted;
    };
    const std::vector<gallery_item> five = { item(1, 1), item(2, 1), item(3, 1), item(4, 1), item(5, 1) };
    const std::vector<gallery_item> mixed = { item(1, 1), item(2, 1, "file"), item(3, 1), item(4, 1, "file"), item(5, 1) };
    const gallery_entry_id unknown{ -1, -1 }, none{}, known{ 1, 1 };
    const std::vector<case_t> cases = {
        { "empty cache", {}, known, none, { "image" }, 3, {}, true },
        { "no types", five, known, none, {}, 3, {}, true },
        { "newest three of five", five, known, none, { "image" }, 3, { 5, 4, 3 }, false },
        { "newest of two matching, beginning known", mixed, known, none, { "file" }, 3, { 4, 2 }, true },
        { "newest of two matching, beginning unknown", mixed, unknown, none, { "file" }, 3, { 4, 2 }, true },
        { "newest of two matching, beginning not reached", mixed, none, none, { "file" }, 3, { 4, 2 }, false },
        { "older than an entry", five, known, { 4, 1 }, { "image" }, 2, { 3, 2 }, false },
        { "older than an entry, running out", five, known, { 3, 1 }, { "image" }, 5, { 2, 1 }, false },
        { "older than the oldest", five, known, { 1, 1 }, { "image" }, 2, {}, true },
        { "older than the oldest, beginning not reached", five, none, { 1, 1 }, { "image" }, 2, {}, false },
        { "entry not cached", five, known, { 9, 9 }, { "image" }, 2, {}, true },
        { "newer than an entry", five, none, { 1, 1 }, { "image" }, -2, { 2, 3 }, false },
        { "newer than an entry to the end", five, known, { 3, 1 }, { "image" }, -5, { 4, 5 }, true },
        { "newer than an entry to the end, beginning not reached", five, none, { 3, 1 }, { "image" }, -5, { 4, 5 }, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        test_gallery gallery(QStringLiteral("chat"));
        gallery.put(c.cache, c.first);
        bool exhausted = false;
        EXPECT_EQ(msg_ids(gallery.get_entries(c.from, c.types, c.count, exhausted)), c.expected);
        EXPECT_EQ(exhausted, c.exhausted);
    }
}

TEST(gallery_storage, entries_of_a_message_with_their_place)
{
    test_gallery gallery(QStringLiteral("chat"));
    int32_t index = -1, total = -1;
    EXPECT_TRUE(gallery.get_entries_by_msg(3, { "image" }, index, total).empty());
    EXPECT_EQ(index, -1) << "an empty cache leaves both untouched";

    gallery.put({ item(1, 1), item(2, 1, "file"), item(2, 2), item(3, 1), item(3, 2), item(4, 1) });
    const auto entries = gallery.get_entries_by_msg(3, { "image" }, index, total);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].id, (gallery_entry_id{ 3, 1 }));
    EXPECT_EQ(entries[1].id, (gallery_entry_id{ 3, 2 }));
    EXPECT_EQ(index, 2);
    EXPECT_EQ(total, 5);
}

TEST(gallery_storage, state_updates_keep_the_beginning_and_the_stored_version)
{
    gallery_files files;
    gallery_state incoming;
    incoming.patch_version = "new";
    incoming.last_entry_id = { 9, 1 };
    incoming.first_entry_id = { 5, 5 };
    incoming.images = 7;

    auto known = files.make();
    known.put({}, { 1, 1 });
    gallery_state stored;
    stored.patch_version = "old";
    stored.first_entry_id = { 1, 1 };
    known.set_state(stored, true);
    known.set_state(incoming, false);
    EXPECT_EQ(known.get_state().patch_version, "old");
    EXPECT_TRUE(known.get_state().patch_version_changed);
    EXPECT_EQ(known.get_state().first_entry_id, (gallery_entry_id{ 1, 1 }));
    EXPECT_EQ(known.get_state().images, 7);

    known.set_state(incoming, true);
    EXPECT_EQ(known.get_state().patch_version, "new");
    EXPECT_FALSE(known.get_state().patch_version_changed);

    auto reloaded = files.make();
    ASSERT_TRUE(reloaded.load_state_from_local());
    EXPECT_EQ(reloaded.get_state().patch_version, "new");
    EXPECT_EQ(reloaded.get_state().first_entry_id, (gallery_entry_id{ 1, 1 }));

    test_gallery unknown_beginning(QStringLiteral("chat"));
    unknown_beginning.set_state(incoming, false);
    EXPECT_EQ(unknown_beginning.get_state().patch_version, "new");
    EXPECT_FALSE(unknown_beginning.get_state().patch_version_changed);
    EXPECT_EQ(unknown_beginning.get_state().first_entry_id, (gallery_entry_id{ -1, -1 }));
}

TEST(gallery_storage, copies_clearing_and_memory)
{
    gallery_files files;
    auto gallery = files.make();
    auto entry = item(1, 1);
    entry.sender = "bob";
    entry.action = "add";
    entry.caption = "not counted";
    gallery.put({ entry, item(2, 1) }, { 1, 1 });
    gallery.set_aimid(QStringLiteral("chat"));
    gallery.load_from_local();
    EXPECT_EQ(gallery.memory_usage(),
              static_cast<int64_t>(entry.url.size() + 5 + 3 + 3 + 57 + item(2, 1).url.size() + 5 + 57));

    const gallery_storage copy(gallery);
    EXPECT_EQ(copy.get_aimid(), "chat");
    EXPECT_EQ(copy.get_items().size(), 2u);
    EXPECT_FALSE(copy.is_loaded());
    EXPECT_TRUE(copy.is_initial_request_pending());
    EXPECT_EQ(copy.get_state().first_entry_id, (gallery_entry_id{ 1, 1 }));

    gallery.clear();
    EXPECT_TRUE(gallery.get_aimid().isEmpty());
    EXPECT_TRUE(gallery.get_items().empty());
    EXPECT_FALSE(gallery.is_loaded());
    EXPECT_FALSE(gallery.is_initial_request_pending());
    EXPECT_EQ(gallery.get_state().first_entry_id, (gallery_entry_id{ -1, -1 }));
}
