// The message index and the data file of a chat: pages and holes over index states built from
// server pages (overlapping, repeated, out of order), the index file with its merging, trimming
// and repair, and the data file's reads with their stand-ins.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "archive_test_support.h"
#include "core/archive/archive_index.h"
#include "core/archive/messages_data.h"
#include "core/core_dispatcher.h"
#include "core/tools/storage_key.h"
#include "test_support.h"

using namespace core::archive;
using namespace core::testing::archive;

namespace
{
    // A server page: messages first..last (step 1), the first linked to `prev`.
    struct page_of
    {
        int64_t first;
        int64_t last;
        int64_t prev;
    };

    headers_list chain(const page_of& p)
    {
        headers_list out;
        for (int64_t id = p.first; id <= p.last; ++id)
        {
            message_header h;
            h.msgid = id;
            h.prev_msgid = id == p.first ? p.prev : id - 1;
            h.data_offset = id * 100;
            h.time = 1700000000 + id;
            out.push_back(h);
        }
        return out;
    }

    message_header flagged(int64_t id, uint32_t flags, int64_t prev = -1)
    {
        message_header h;
        h.msgid = id;
        h.flags = flags;
        h.prev_msgid = prev;
        return h;
    }

    std::vector<int64_t> ids_of(const headers_list& headers)
    {
        std::vector<int64_t> ids;
        for (const auto& h : headers)
            ids.push_back(h.msgid);
        return ids;
    }

    std::vector<int64_t> range(int64_t first, int64_t last)
    {
        std::vector<int64_t> out;
        for (int64_t id = first; id <= last; ++id)
            out.push_back(id);
        return out;
    }

    class ArchiveIndex : public ::testing::Test
    {
    protected:
        std::wstring path() const { return dir_.filePath("_idx6").toStdWString(); }
        std::unique_ptr<archive_index> make(std::vector<page_of> pages, std::vector<message_header> extra = {}) const
        {
            auto index = std::make_unique<archive_index>(path(), "chat");
            for (const auto& p : pages)
            {
                auto headers = chain(p);
                index->insert_headers(headers);
            }
            headers_list more(extra.begin(), extra.end());
            index->insert_headers(more);
            return index;
        }
        QTemporaryDir dir_;
    };
}

TEST_F(ArchiveIndex, PagesAndHolesOverServerPages)
{
    struct page_request
    {
        int64_t from;
        int64_t early;
        int64_t later;
        int32_t include_start;
        std::vector<int64_t> expected; // empty with ok false: the request fails
        bool ok = true;
    };
    struct hole_request
    {
        int64_t from;
        int64_t depth;
        archive_hole_error error;
        archive_hole hole; // the caller's hole starts as {-1, -1, 0}
    };
    struct index_case
    {
        const char* name;
        std::vector<page_of> pages;
        std::vector<message_header> extra;
        std::vector<page_request> reads;
        std::vector<hole_request> holes;
    };

    const uint32_t deleted = message_flags::deleted;
    const uint32_t deleted_patch = message_flags::deleted | message_flags::patch;
    const index_case cases[] = {
        { "one page",
          { { 11, 20, 10 } },
          {},
          { { -1, 5, 0, 1, range(16, 20) }, { 15, 3, 0, 1, range(13, 15) }, { 15, 3, 0, 0, range(12, 14) }, { 12, 0, 3, 0, range(12, 14) },
            { 99, 5, 0, 1, {}, false } },
          { { -1, -1, archive_hole_error::ok, { 11, -1, 0 } }, { 99, -1, archive_hole_error::ok, { -1, 20, 0 } },
            { 5, -1, archive_hole_error::not_found, { -1, -1, 0 } } } },
        { "overlapping pages", { { 11, 20, 10 }, { 16, 25, 15 } }, {}, { { -1, 5, 0, 1, range(21, 25) }, { 18, 2, 2, 0, range(16, 19) } },
          { { -1, -1, archive_hole_error::ok, { 11, -1, 0 } } } },
        { "a page repeated", { { 11, 20, 10 }, { 11, 20, 10 } }, {}, { { -1, 20, 0, 1, range(11, 20) } }, { { -1, -1, archive_hole_error::ok, { 11, -1, 0 } } } },
        { "pages out of order leave a gap",
          { { 31, 40, 30 }, { 11, 20, 10 } },
          {},
          { { -1, 12, 0, 1, [] {
                 auto v = range(19, 20);
                 auto w = range(31, 40);
                 v.insert(v.end(), w.begin(), w.end());
                 return v;
             }() },
            { 25, 0, 3, 0, range(31, 33) } },
          { { -1, -1, archive_hole_error::ok, { 31, 20, 10 } }, { -1, 5, archive_hole_error::max_depth, { -1, -1, 0 } },
            { 20, -1, archive_hole_error::ok, { 11, -1, 0 } } } },
        { "the gap filled by a late page", { { 31, 40, 30 }, { 11, 20, 10 }, { 21, 30, 20 } }, {}, { { -1, 30, 0, 1, range(11, 40) } },
          { { -1, -1, archive_hole_error::ok, { 11, -1, 0 } } } },
        { "history complete to its first message", { { 1, 10, -1 } }, {}, {},
          { { -1, -1, archive_hole_error::last_in_index, { -1, -1, 0 } }, { -1, 3, archive_hole_error::max_depth, { -1, -1, 0 } } } },
        { "deleted messages come along but do not count",
          { { 1, 10, -1 } },
          { flagged(9, deleted_patch), flagged(7, deleted) },
          { { -1, 5, 0, 1, range(4, 10) }, { 3, 0, 5, 0, { 3, 4, 5, 6, 8 } } },
          { { -1, -1, archive_hole_error::last_in_index, { -1, -1, 0 } } } },
    };

    for (const auto& c : cases)
    {
        auto index = make(c.pages, c.extra);
        for (const auto& r : c.reads)
        {
            headers_list out;
            const bool ok = index->get_messages(r.from, r.early, r.later, out, r.include_start);
            EXPECT_EQ(ok, r.ok) << c.name << " from " << r.from;
            EXPECT_EQ(ids_of(out), r.expected) << c.name << " from " << r.from << " early " << r.early << " later " << r.later;
        }
        for (const auto& h : c.holes)
        {
            archive_hole hole;
            EXPECT_EQ(index->get_next_hole(h.from, hole, h.depth), h.error) << c.name << " hole from " << h.from;
            EXPECT_EQ(hole.from, h.hole.from) << c.name << " hole from " << h.from;
            EXPECT_EQ(hole.to, h.hole.to) << c.name << " hole from " << h.from;
            EXPECT_EQ(hole.depth, h.hole.depth) << c.name << " hole from " << h.from;
        }
    }
}

TEST_F(ArchiveIndex, HolesNearAMessageAndHoleRequests)
{
    // 11..20 and 31..40, the latter's first message linked to a missing 30.
    auto index = make({ { 31, 40, 30 }, { 11, 20, 10 } });
    struct range_case
    {
        int64_t id;
        int32_t count;
        int32_t newer;
        bool hole;
    };
    const range_case ranges[] = {
        { 38, 3, 0, false }, // 38, 37, 36 are linked
        { 33, 5, 0, true },  // the gap below 31 lies within 5 from 33 down
        { 18, 3, 0, false },
        { 18, 3, 15, true }, // the gap lies among the 15 messages above 18
        { 12, 5, 0, true },  // the history stops below 11 without a first message
        { 25, 3, 0, true },  // not stored: the oldest message is not the first of the chat
    };
    for (const auto& r : ranges)
        EXPECT_EQ(index->has_hole_in_range(r.id, r.count, r.newer), r.hole) << r.id << "/" << r.count << "/" << r.newer;

    EXPECT_EQ(index->validate_hole_request({ 31, 20, 0 }, 5), 20) << "31's link to 30 is broken below it: moved down to 20";
    EXPECT_EQ(index->validate_hole_request({ 35, 20, 0 }, 5), 35);
    EXPECT_EQ(index->validate_hole_request({ 35, 20, 0 }, 1), 35) << "a depth of -1 to 1 is never moved";
    EXPECT_EQ(index->validate_hole_request({ 99, 20, 0 }, 5), 99);
    auto broken = make({ { 11, 20, 10 } }, { flagged(15, 0, 3) });
    EXPECT_EQ(broken->validate_hole_request({ 15, 3, 0 }, 5), 14) << "moved down to where the stored chain breaks";
}

TEST_F(ArchiveIndex, DeletesInvalidationsAndRestores)
{
    auto index = make({ { 1, 10, -1 } });
    auto del = headers_list{ flagged(5, message_flags::deleted, 4) };
    index->insert_headers(del);
    message_header six;
    ASSERT_TRUE(index->get_header(6, six));
    EXPECT_EQ(six.prev_msgid, 4) << "the chain skips the deleted message";
    index->restore_message(5);
    ASSERT_TRUE(index->get_header(6, six));
    EXPECT_EQ(six.prev_msgid, 5);
    message_header five;
    index->get_header(5, five);
    EXPECT_TRUE(five.is_restored_patch());

    std::vector<int64_t> ids{ 3, 5, 99 };
    auto modified = headers_list{ flagged(3, message_flags::modified | message_flags::updated | message_flags::patch) };
    index->insert_headers(modified);
    index->filter_deleted_messages(ids);
    EXPECT_EQ(ids, (std::vector<int64_t>{ 5 }));

    index->invalidate_message_data(7, 1);
    index->invalidate_message_data(8, 0);
    EXPECT_EQ(index->get_messages_for_update(), (std::vector<int64_t>{ 3, 7 })) << "3 took the updated mark of its patch";
    index->invalidate_message_data(10, 2, 0);
    message_header h;
    index->get_header(9, h);
    EXPECT_FALSE(h.has_data());
    index->get_header(10, h);
    EXPECT_FALSE(h.has_data());

    index->invalidate_history();
    archive_hole hole;
    EXPECT_EQ(index->get_next_hole(-1, hole, -1), archive_hole_error::ok);
    EXPECT_EQ(hole.from, INT64_MAX);
    EXPECT_EQ(hole.to, 10);

    // Deleting up to an id below every stored one changes nothing and leaves the file alone.
    ASSERT_TRUE(index->save_all());
    const auto size = QFileInfo(QString::fromStdWString(path())).size();
    QFile::remove(QString::fromStdWString(path()));
    index->delete_up_to(0);
    EXPECT_FALSE(QFile::exists(QString::fromStdWString(path())));
    EXPECT_GT(size, 0);
    index->delete_up_to(5);
    EXPECT_EQ(index->get_first_id(), 6);
    index->get_header(6, h);
    EXPECT_EQ(h.prev_msgid, -1);
}

TEST_F(ArchiveIndex, FileMergingTrimmingAndOldVersions)
{
    // Three records of one id load into one header; the merges call for a rewrite.
    {
        auto index = make({});
        std::vector<int64_t> seen;
        archive_index::set_outgoing_count_reporter([&](const std::string&, int32_t count) { seen.push_back(count); });
        for (int round = 0; round < 3; ++round)
        {
            auto block = chain({ 1, 1, -1 });
            ASSERT_TRUE(index->save_block(block).succeeded);
        }
        auto rest = chain({ 2, 20, 1 });
        rest[0].flags = message_flags::outgoing;
        rest[0].time = std::time(nullptr);
        ASSERT_TRUE(index->save_block(rest).succeeded);
        archive_index loaded(path(), "chat");
        ASSERT_TRUE(loaded.load_from_local());
        EXPECT_EQ(loaded.size(), 20u);
        EXPECT_EQ(loaded.merged_count(), 2);
        EXPECT_TRUE(loaded.need_optimization());
        EXPECT_EQ(loaded.outgoing_count(), 1);
        EXPECT_EQ(seen.back(), 1) << "the count of recent own messages is reported";
        archive_index::set_outgoing_count_reporter({});
        const auto before = QFileInfo(QString::fromStdWString(path())).size();
        loaded.optimize();
        EXPECT_EQ(loaded.merged_count(), 0);
        EXPECT_LT(QFileInfo(QString::fromStdWString(path())).size(), before);
        archive_index again(path(), "chat");
        ASSERT_TRUE(again.load_from_local());
        EXPECT_EQ(again.merged_count(), 0) << "one record per id after the rewrite";
    }

    // 30,001 headers are trimmed to the newest 25,000, and the history then counts as complete.
    {
        core::testing::log_capture log;
        auto index = make({ { 1, 30001, 0 } });
        ASSERT_TRUE(index->need_optimization());
        index->optimize();
        EXPECT_EQ(index->size(), 25000u);
        EXPECT_EQ(index->get_first_id(), 5002);
        EXPECT_TRUE(log.contains("overflow5001, erased30001->25000"));
        archive_hole hole;
        EXPECT_EQ(index->get_next_hole(-1, hole, -1), archive_hole_error::last_in_index);
    }

    // A file whose hundredth header from the end is older than version 4 keeps only the newest.
    {
        auto headers = chain({ 1, 150, -1 });
        headers[50].version = 3;
        archive_index writer(path(), "chat");
        ASSERT_TRUE(writer.save_all());
        ASSERT_TRUE(writer.save_block(headers).succeeded);
        archive_index loaded(path(), "chat");
        ASSERT_TRUE(loaded.load_from_local());
        EXPECT_EQ(loaded.size(), 51u);
        archive_hole hole;
        EXPECT_EQ(loaded.get_next_hole(-1, hole, -1), archive_hole_error::ok);
        EXPECT_EQ(hole.from, 150);
        EXPECT_EQ(hole.to, 50);
    }
}

TEST_F(ArchiveIndex, MissingAndDamagedFiles)
{
    archive_index index(path(), "chat");
    auto early = chain({ 5, 6, 4 });
    index.insert_headers(early);
    EXPECT_FALSE(index.load_from_local());
    EXPECT_EQ(index.last_error(), 2u);
    EXPECT_EQ(index.size(), 2u) << "headers held before the load stay";

    // A record whose length runs past its block ends the load with error 5; what was read stays.
    auto good = chain({ 1, 3, -1 });
    ASSERT_TRUE(index.save_block(good).succeeded);
    core::tools::binary_stream payload;
    payload.write_bytes("\1\0\0\0\xff\0\0\0", 8);
    payload.write_bytes("abc", 3);
    core::archive::storage file(path());
    ASSERT_TRUE(file.open(open_mode::read_write));
    int64_t offset = 0;
    file.write_data_block(payload, offset);
    file.close();
    archive_index damaged(path(), "chat");
    EXPECT_FALSE(damaged.load_from_local());
    EXPECT_EQ(damaged.last_error(), 5u);
    EXPECT_EQ(damaged.size(), 3u);
}

TEST(ArchiveMessagesData, ReadsWithStandIns)
{
    QTemporaryDir dir;
    messages_data data(dir.filePath("_db6").toStdWString());
    history_block out;
    read_errors errors;
    data.get_messages({}, out, errors);
    EXPECT_EQ(errors, (read_errors{ { -1, -1 } })) << "a missing file";

    auto one = std::make_shared<history_message>();
    one->msgid = 1;
    one->text = "one";
    auto edit = std::make_shared<history_message>();
    edit->msgid = 1;
    edit->text = "edited";
    auto other = std::make_shared<history_message>();
    other->msgid = 2;
    other->text = "two";
    ASSERT_TRUE(data.update({ one, edit, other }).succeeded);
    EXPECT_TRUE(data.update({}).succeeded);

    errors.clear();
    data.get_messages({}, out, errors);
    EXPECT_TRUE(out.empty() && errors.empty());

    message_header h(*one);
    h.flags = message_flags::modified;
    message_header mod(*edit);
    message_header wrong(*other);
    wrong.msgid = 1; // a modification block of another message
    h.modifications = { wrong, mod };
    message_header garbage = h;
    garbage.msgid = 5;
    garbage.data_offset = 3;
    message_header no_data = h;
    no_data.msgid = 6;
    no_data.data_offset = no_data_offset;
    message_header someone_else = h;
    someone_else.msgid = 7;
    someone_else.data_offset = other->data_offset;

    core::testing::log_capture log;
    data.get_messages({ h, garbage, no_data, someone_else }, out, errors);
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0]->text, "edited") << "the modification of another message is skipped";
    EXPECT_TRUE(log.contains("modification data invalid"));
    EXPECT_EQ(out[1]->text, invalid_message_text);
    EXPECT_EQ(out[1]->msgid, 5);
    EXPECT_EQ(out[3]->msgid, 7);
    EXPECT_EQ(errors, (read_errors{ { 5, 1 }, { 6, 1 }, { 7, 3 } }));
    EXPECT_TRUE(log.contains("message data invalid: dataID 2 indexID 7"));

    // The size limit: 10,485,760 bytes are not too big, one more is.
    QFile big(dir.filePath("big"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    big.resize(10485760);
    big.close();
    messages_data sized(dir.filePath("big").toStdWString());
    EXPECT_FALSE(sized.is_too_big());
    QFile::resize(dir.filePath("big"), 10485761);
    EXPECT_TRUE(sized.is_too_big());
}

TEST_F(ArchiveIndex, DamageSkipsOnlyWhatItTouches)
{
    // Ten blocks of three headers each, ids 1..30 in one chain.
    {
        archive_index writer(path(), "chat");
        for (int64_t first = 1; first <= 28; first += 3)
            ASSERT_TRUE(writer.save_block(chain({ first, first + 2, first - 1 > 0 ? first - 1 : -1 })).succeeded);
    }
    std::vector<int64_t> blocks; // file offsets of the blocks
    {
        core::archive::storage file(path());
        ASSERT_TRUE(file.open(open_mode::read));
        core::tools::binary_stream ignored;
        for (int64_t at = 0; file.read_data_block(at, ignored); at = file.get_offset())
            blocks.push_back(at);
        ASSERT_EQ(blocks.size(), 10u);
    }
    QFile f(QString::fromStdWString(path()));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray intact = f.readAll();
    f.close();
    // A header record: [type][length] then the header, whose first byte is its version and whose
    // id lies 13 bytes in.
    const auto record = [&](int block, int n) { return blocks[static_cast<size_t>(block)] + 8 + n * (intact.size() - 160) / 30; };

    struct damage_case
    {
        const char* name;
        std::function<void(QByteArray&)> damage;
        std::vector<int64_t> lost;
        bool skipped; // intact data came after the damage
    };
    const damage_case cases[] = {
        { "bad version byte of the first header", [&](QByteArray& b) { b[static_cast<qsizetype>(record(0, 0) + 8)] = 7; }, { 1 }, true },
        { "zero id in a header inside a block", [&](QByteArray& b) {
              b.replace(static_cast<qsizetype>(record(7, 1) + 8 + 13), 8, QByteArray(8, '\0'));
          }, { 23 }, true },
        { "record length past its block", [&](QByteArray& b) { b[static_cast<qsizetype>(record(5, 0) + 5)] = '\x7f'; }, { 16, 17, 18 }, true },
        { "broken block framing", [&](QByteArray& b) { b[static_cast<qsizetype>(blocks[3])] ^= 0x55; }, { 10, 11, 12 }, true },
        { "two damaged blocks", [&](QByteArray& b) {
              b[static_cast<qsizetype>(blocks[2] + 4)] ^= 0x01;
              b[static_cast<qsizetype>(blocks[8] + 4)] ^= 0x01;
          }, { 7, 8, 9, 25, 26, 27 }, true },
        { "torn end", [&](QByteArray& b) { b.chop(5); }, { 28, 29, 30 }, false },
    };
    for (const auto& c : cases)
    {
        QByteArray bytes = intact;
        c.damage(bytes);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();

        core::testing::log_capture quiet;
        archive_index index(path(), "chat");
        EXPECT_FALSE(index.load_from_local()) << c.name;
        EXPECT_EQ(index.last_error(), 5u) << c.name;
        EXPECT_EQ(index.skipped_damage(), c.skipped) << c.name;
        std::vector<int64_t> expected;
        for (int64_t id = 1; id <= 30; ++id)
            if (std::find(c.lost.begin(), c.lost.end(), id) == c.lost.end())
                expected.push_back(id);
        std::vector<int64_t> kept;
        for (const auto& [id, h] : index.headers())
            kept.push_back(id);
        EXPECT_EQ(kept, expected) << c.name;

        // What is missing shows as holes, so the normal hole download fetches it again.
        std::vector<std::pair<int64_t, int64_t>> holes;
        archive_hole hole;
        for (int64_t from = -1; index.get_next_hole(from, hole, -1) == archive_hole_error::ok && holes.size() < 5; from = hole.to)
        {
            holes.emplace_back(hole.from, hole.to);
            if (hole.to <= 0)
                break;
        }
        std::vector<std::pair<int64_t, int64_t>> expected_holes;
        for (auto it = c.lost.rbegin(); it != c.lost.rend(); ++it)
        {
            if (*it == 30 || std::find(c.lost.begin(), c.lost.end(), *it + 1) != c.lost.end())
                continue;
            const int64_t below = *it - 1;
            int64_t to = below;
            while (to > 0 && std::find(c.lost.begin(), c.lost.end(), to) != c.lost.end())
                --to;
            expected_holes.emplace_back(*it + 1, to > 0 ? to : -1);
        }
        EXPECT_EQ(holes, expected_holes) << c.name;
    }
}

TEST_F(ArchiveIndex, AnUnreadableEncryptedBlockLosesOnlyTheHeadersInIt)
{
    core::g_core = std::make_unique<core::core_dispatcher>();
    core::tools::set_master_key("index test key");
    core::g_core->set_encryption_enabled(true);

    // Ten blocks of 30 headers, ids 1..300 in one chain, over several cipher blocks.
    std::vector<std::pair<int64_t, int64_t>> blocks; // plaintext offset and end of each block
    {
        archive_index writer(path(), "chat");
        for (int64_t first = 1; first <= 271; first += 30)
            ASSERT_TRUE(writer.save_block(chain({ first, first + 29, first - 1 > 0 ? first - 1 : -1 })).succeeded);
        core::archive::storage file(path());
        ASSERT_TRUE(file.open(open_mode::read, encryption::master_key_when_enabled, {}, true));
        core::tools::binary_stream ignored;
        for (int64_t at = 0; file.read_data_block(at, ignored); at = file.get_offset())
            blocks.emplace_back(at, file.get_offset());
        ASSERT_EQ(blocks.size(), 10u);
        ASSERT_GT(blocks.back().second, 3 * 4096);
    }
    // The padding of the second cipher block is damaged: its 4096 plaintext bytes cannot be read.
    QFile f(QString::fromStdWString(path()));
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.seek(2 * 4112 - 1);
    char last = 0;
    f.getChar(&last);
    f.seek(2 * 4112 - 1);
    f.putChar(static_cast<char>(last ^ 0x5a));
    f.close();

    core::testing::log_capture quiet;
    archive_index index(path(), "chat");
    EXPECT_FALSE(index.load_from_local());
    EXPECT_TRUE(index.skipped_damage());
    for (size_t b = 0; b < blocks.size(); ++b)
    {
        const bool touched = blocks[b].first < 2 * 4096 && blocks[b].second > 4096;
        for (int64_t id = 1 + 30 * static_cast<int64_t>(b); id <= 30 * static_cast<int64_t>(b + 1); ++id)
            EXPECT_EQ(index.headers().count(id), touched ? 0u : 1u) << "id " << id;
    }
    archive_hole hole;
    EXPECT_EQ(index.get_next_hole(-1, hole, -1), archive_hole_error::ok);
    EXPECT_GT(hole.from, 60);
    core::g_core.reset();
}
