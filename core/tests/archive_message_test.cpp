// The message record: copies, content updates, edits, patches, header merges, file groups,
// and the collection the GUI receives.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "archive_test_support.h"
#include "core/archive/coll_util.h"
#include "core/archive/history_message.h"
#include "test_support.h"

using namespace core::archive;
using namespace core::testing::archive;

namespace
{
    message_header header(uint32_t flags, QString version = {}, int64_t prev = 1)
    {
        message_header h;
        h.msgid = 10;
        h.flags = flags;
        h.update_patch_version = std::move(version);
        h.prev_msgid = prev;
        h.data_offset = 100;
        return h;
    }

    constexpr uint32_t patch = message_flags::patch;
    constexpr uint32_t deleted = message_flags::deleted;
    constexpr uint32_t modified = message_flags::modified;
    constexpr uint32_t updated = message_flags::updated;
    constexpr uint32_t restored = message_flags::restored_patch;
}

TEST(ArchiveMessage, DefaultsTypesAndDirection)
{
    history_message m;
    EXPECT_EQ(m.msgid, -1);
    EXPECT_EQ(m.data_offset, -1);
    EXPECT_EQ(m.get_type(), 2);
    EXPECT_FALSE(m.is_outgoing());

    m.sticker.emplace(QStringLiteral("ext:1:sticker:2"));
    m.file_sharing = file_sharing_data{};
    EXPECT_EQ(m.get_type(), 6);
    history_message event;
    event.chat_event = chat_event_data::make_simple(9);
    event.voip = std::make_unique<voip_data>();
    EXPECT_EQ(event.get_type(), 7);
    event.voip->is_incoming = 0;
    EXPECT_TRUE(event.is_outgoing()) << "a call's direction comes from the call record";
}

TEST(ArchiveMessage, CopyLeavesButtonsReactionsAndKeptJsonAndCopiesTheChatEvent)
{
    history_message source;
    source.text = "t";
    source.buttons = { { { "b", "", "", "" } } };
    source.buttons_json = "[]";
    source.reactions = reactions_state{ true, std::nullopt };
    source.chat_event = chat_event_data::make_generic("x");
    source.file_sharing_group_.insert("1", file_sharing_data{});
    source.file_sharing_group_.insert("2", file_sharing_data{ "u", {}, {}, {} });

    const history_message copy(source);
    EXPECT_EQ(copy.text, "t");
    EXPECT_TRUE(copy.buttons.empty());
    EXPECT_TRUE(copy.buttons_json.empty());
    EXPECT_FALSE(copy.reactions);
    ASSERT_TRUE(copy.chat_event);
    EXPECT_NE(copy.chat_event.get(), source.chat_event.get());
    EXPECT_EQ(copy.file_sharing_group_.keys(), (QList<std::string>{ "2" })) << "an entry without uri and path is not copied";

    history_message target;
    target.buttons_json = "kept";
    target = source;
    EXPECT_EQ(target.buttons_json, "kept");
}

TEST(ArchiveMessage, ContentUpdateAndModifications)
{
    history_message stored;
    stored.msgid = 5;
    stored.flags = message_flags::outgoing;
    stored.format = format_data{ core::data::range_format{} };
    stored.description_format = format_data{ core::data::range_format{} };
    history_message newer;
    newer.text = "new";
    newer.msgid = 999;
    stored.update_content(newer);
    EXPECT_EQ(stored.text, "new");
    EXPECT_EQ(stored.msgid, 5) << "identity stays";
    EXPECT_TRUE(stored.description_format) << "kept when the other has none";
    EXPECT_FALSE(stored.format) << "dropped when the other has none";

    core::testing::log_capture log;
    auto first = std::make_shared<history_message>();
    first->text = "one";
    auto second = std::make_shared<history_message>();
    second->text = "sticker text";
    second->sticker.emplace(QStringLiteral("ext:3:sticker:4"));
    auto empty = std::make_shared<history_message>();
    history_message m;
    m.file_sharing = file_sharing_data{};
    m.apply_modifications({ first, second, empty });
    EXPECT_EQ(m.text, "ext:3:sticker:4");
    EXPECT_FALSE(m.file_sharing);
    EXPECT_EQ(log.count("applying modification"), 2) << "a modification without text and event changes nothing";
}

TEST(ArchiveMessage, SameContent)
{
    history_message a, b;
    a.sticker.emplace(QStringLiteral("ext:1:sticker:1"));
    b.sticker.emplace(QStringLiteral("ext:2:sticker:2"));
    EXPECT_TRUE(a.has_same_content(b));
    history_message f1, f2;
    f1.file_sharing = file_sharing_data{ "u1", {}, {}, {} };
    f2.file_sharing = file_sharing_data{ "u2", {}, {}, {} };
    EXPECT_TRUE(f1.has_same_content(f2)) << "two empty local paths count as equal";
    history_message t;
    t.text = "x";
    EXPECT_FALSE(t.has_same_content(a));
}

TEST(ArchiveMessage, PatchFactories)
{
    core::testing::log_capture log;
    const auto p = history_message::make_deleted_patch(0, {});
    EXPECT_EQ(log.count("conditions not met"), 1);
    EXPECT_EQ(p->msgid, 0);
    EXPECT_TRUE(p->is_patch() && p->is_deleted());
    const auto modified_patch = history_message::make_modified_patch(5, {});
    EXPECT_TRUE(modified_patch->has_modification_event());
    EXPECT_TRUE(modified_patch->is_updated() && modified_patch->is_modified());
    const auto updated_message = history_message::make_updated_message(5, {});
    EXPECT_TRUE(updated_message->is_updated());
    EXPECT_FALSE(updated_message->is_patch());
}

TEST(ArchiveMessageHeader, MergeTable)
{
    struct merge_case
    {
        const char* name;
        message_header stored;
        message_header incoming;
        uint32_t flags;
        QString version;
    };
    const merge_case cases[] = {
        { "stored patch stays a patch", header(patch), header(patch), patch, {} },
        { "deleted patch undeleted is restored", header(patch | deleted), header(patch), restored, {} },
        { "deleted stays deleted", header(deleted), header(deleted), deleted, {} },
        { "longer stored version wins", header(0, "10"), header(0, "9"), 0, "10" },
        { "longer incoming version wins", header(0, "9"), header(0, "10"), 0, "10" },
        { "lexically greater wins", header(0, "11"), header(0, "12"), 0, "12" },
        { "modified survives", header(modified), header(0), modified, {} },
        { "updated survives an incoming patch", header(updated), header(patch), updated, {} },
        { "updated goes with a message", header(updated), header(0), 0, {} },
    };
    for (const auto& c : cases)
    {
        auto stored = c.stored;
        merge_header(stored, c.incoming);
        EXPECT_EQ(stored.flags, c.flags) << c.name;
        EXPECT_EQ(stored.update_patch_version, c.version) << c.name;
    }

    // An incoming patch keeps the predecessor and the data position and joins the modifications.
    auto stored = header(0);
    auto incoming = header(patch | modified, {}, -1);
    incoming.data_offset = 555;
    merge_header(stored, incoming);
    EXPECT_EQ(stored.prev_msgid, 1);
    EXPECT_EQ(stored.data_offset, 100);
    EXPECT_EQ(stored.modifications.size(), 1u);
}

TEST(ArchiveMessage, FileGroupsAndStickerIds)
{
    QTemporaryDir dir;
    const auto a = dir.filePath("a");
    const auto c = dir.filePath("c");
    for (const auto& path : { a, c })
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    core::testing::log_capture log;
    history_message m;
    EXPECT_TRUE(m.init_file_sharing_group_from_local_paths({ a, dir.filePath("missing"), c, QString() }));
    EXPECT_EQ(m.file_sharing_group_.keys(), (QList<std::string>{ "00001", "00002" }));
    EXPECT_TRUE(log.contains("sharing file local path unavailable"));
    EXPECT_TRUE(log.contains("sharing file local path empty"));
    EXPECT_TRUE(m.has_local_file_path());
    EXPECT_FALSE(history_message().init_file_sharing_group_from_local_paths({}));
    EXPECT_FALSE(m.remove_file_sharing_from_group("00009"));
    EXPECT_TRUE(log.contains("file sharing not found in group, key 00009"));

    EXPECT_EQ(parse_sticker_id("ext:12:sticker:345"), std::make_pair(12, 345));
    EXPECT_EQ(parse_sticker_id("ext:12"), std::make_pair(0, 0));
    quote q;
    q.set_id = 7;
    EXPECT_EQ(q.get_sticker_text(), "ext:7:sticker:-1");
    EXPECT_EQ(decode_base62_pair('1', '0'), 62);
    EXPECT_EQ(decode_base62_pair('z', 'Z'), 35 * 62 + 61);
    EXPECT_EQ(decode_base62_pair('1', '-'), -1);
}

TEST(ArchiveMessage, ChatEventKinds)
{
    EXPECT_EQ(get_chat_event_kind(parse_json(R"({"buddyReg":1,"bday":1})")), chat_event_kind::buddy_reg);
    EXPECT_EQ(get_chat_event_kind(parse_json(R"({"chat":{"modifiedInfo":{"public":true}}})")), chat_event_kind::chat_modified);
    EXPECT_EQ(get_chat_event_kind(parse_json(R"({"text":"t","class":"event","voip":{}})")), chat_event_kind::none);
    EXPECT_EQ(get_chat_event_kind(parse_json(R"({"text":"t","class":"event"})")), chat_event_kind::generic);
}

TEST(ArchiveMessageGui, DefaultMessageKeys)
{
    auto coll = new_collection();
    history_message().serialize(coll, 30, true);
    EXPECT_EQ(coll.count(), 12);
    EXPECT_EQ(coll.get_value_as_int64("id"), -1);
    EXPECT_EQ(coll.get_value_as_int("time"), 0) << "no offset for a time of 0";
    EXPECT_FALSE(coll.is_value_exist("text"));
}

TEST(ArchiveMessageGui, TimesTextCallAndFormats)
{
    history_message m;
    m.time = 1000;
    m.text = "hello";
    m.voip = std::make_unique<voip_data>();
    m.voip->is_incoming = 0;
    m.voip->sender_aimid = "peer";
    m.voip->sender_friendly = "Someone";
    m.format = format_data{};
    m.description_format = format_data{};
    m.sticker.emplace(QStringLiteral("ext:1:sticker"));
    quote q;
    m.quotes = { q };

    auto coll = new_collection();
    m.serialize(coll, 30, false);
    EXPECT_EQ(coll.get_value_as_int("time"), 1030);
    EXPECT_EQ(coll.get_value_as_int("server_time"), 1000);
    EXPECT_FALSE(coll.is_value_exist("text"));
    EXPECT_TRUE(coll.get_value_as_bool("outgoing"));
    const core::coll_helper call(coll.get_value_as_collection("voip"), false);
    EXPECT_EQ(call.get_value_as_string("sender_friendly"), "peer");
    ASSERT_NE(coll.get_value_as_array("format"), nullptr);
    EXPECT_EQ(coll.get_value_as_array("format")->size(), 0);
    EXPECT_FALSE(coll.is_value_exist("description_format"));
    const core::coll_helper sticker(coll.get_value_as_collection("sticker"), false);
    EXPECT_EQ(sticker.get_value_as_uint("set_id"), 0u);
    const core::coll_helper quote_coll(coll::collection_at(coll.get_value_as_array("quotes"), 0), false);
    EXPECT_EQ(quote_coll.get_value_as_int("time"), -1);
    EXPECT_EQ(quote_coll.get_value_as_int64("msg"), -1);
    EXPECT_FALSE(quote_coll.is_value_exist("setId"));
}

TEST(ArchiveMessageGui, FilePreviewKeysFromTheFileId)
{
    struct preview_case
    {
        const char* file_id;
        bool keys;
    };
    // "0" is an image: width from positions 1-2, height from 3-4; "I" (class 5) keeps keys for any size.
    const preview_case cases[] = { { "00202xyz", true }, { "00102xyz", false }, { "I0101xyz", true }, { "0abc", false } };
    core::testing::log_capture log;
    for (const auto& c : cases)
    {
        history_message m;
        m.file_sharing = file_sharing_data{ std::string("https://files.tessary.example/get/") + c.file_id, {}, {}, {} };
        auto coll = new_collection();
        m.serialize(coll, 0, true);
        const core::coll_helper file(coll.get_value_as_collection("file_sharing"), false);
        EXPECT_EQ(file.is_value_exist("width"), c.keys) << c.file_id;
        if (c.keys && c.file_id[0] == '0')
        {
            EXPECT_EQ(file.get_value_as_int("width"), 2);
        }
    }
    EXPECT_TRUE(log.contains("size=<1;2>"));
    EXPECT_TRUE(log.contains("is too short"));
}
