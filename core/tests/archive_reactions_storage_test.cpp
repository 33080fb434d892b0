// The per-contact reactions cache: two files, padded records written over in place or
// appended, merges by version, and a damaged index.

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "archive_test_support.h"
#include "core/archive/reactions_storage.h"
#include "test_support.h"

using namespace core::archive;
using namespace core::testing::archive;

namespace
{
    reactions_data record(int64_t id, int64_t version, std::string mine = {}, std::vector<reaction_counter> counters = {})
    {
        reactions_data r;
        r.msg_id = id;
        r.version = version;
        r.my_reaction = std::move(mine);
        r.reactions = std::move(counters);
        return r;
    }

    int64_t tlv_length(const reactions_data& r)
    {
        core::tools::binary_stream s;
        r.serialize(s);
        return s.available();
    }

    class ArchiveReactionsStorage : public ::testing::Test
    {
    protected:
        void SetUp() override { set_remote_config(R"({"message-reactions":{"enabled":true}})"); }

        QString index_path() const { return dir_.filePath("c_reactions_idx1"); }
        QString data_path() const { return dir_.filePath("c_reactions_db1"); }
        std::unique_ptr<reactions_storage> make() const
        {
            return std::make_unique<reactions_storage>(index_path().toStdWString(), data_path().toStdWString());
        }
        reactions_vector get(reactions_storage& s, std::vector<int64_t> ids, std::vector<int64_t>* missing_out = nullptr) const
        {
            reactions_vector found;
            std::vector<int64_t> missing;
            s.get_reactions(ids, found, missing);
            if (missing_out)
                *missing_out = missing;
            return found;
        }
        int64_t data_size() const { return QFileInfo(data_path()).size(); }

        QTemporaryDir dir_;
    };
}

TEST_F(ArchiveReactionsStorage, FreshContactInsertThenFind)
{
    core::testing::log_capture log;
    auto s = make();
    std::vector<int64_t> missing;
    EXPECT_TRUE(get(*s, { 1, 2 }, &missing).empty());
    EXPECT_EQ(missing, (std::vector<int64_t>{ 1, 2 }));
    EXPECT_TRUE(log.contains("open reaction cache storage failed, msg ids: 1,2"));

    s->insert_reactions({ record(1, 1, "A"), record(2, 1, "B") });
    const auto found = get(*s, { 2, 1, 3 }, &missing);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].my_reaction, "B");
    EXPECT_EQ(found[1].my_reaction, "A");
    EXPECT_EQ(missing, (std::vector<int64_t>{ 3 }));

    // A new object reads the index from its file.
    auto reopened = make();
    EXPECT_EQ(get(*reopened, { 1, 2 }).size(), 2u);
}

TEST_F(ArchiveReactionsStorage, NewerVersionsGoOverTheOldBlockWhenTheyFit)
{
    auto s = make();
    const auto first = record(7, 1, "A");
    const int64_t length = tlv_length(first);
    s->insert_reactions({ first });
    const int64_t block = 16 + length + length / 5;
    EXPECT_EQ(data_size(), block) << "the record is padded to a fifth more than its length";

    // Up to the padded length the record goes over its old block.
    auto fits = record(7, 2, std::string(static_cast<size_t>(length / 5), 'x'));
    ASSERT_LE(tlv_length(fits), length + length / 5);
    s->update_reactions({ fits });
    EXPECT_EQ(data_size(), block);

    // A longer one is appended and the index points at it, also after a reload.
    auto longer = record(7, 3, std::string(static_cast<size_t>(length), 'y'));
    const auto stored = s->update_reactions({ longer });
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_GT(data_size(), block);
    auto reopened = make();
    const auto found = get(*reopened, { 7 });
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].version, 3);
    EXPECT_EQ(found[0].my_reaction, longer.my_reaction);
}

TEST_F(ArchiveReactionsStorage, MergeByVersionAndUpdateKind)
{
    auto s = make();
    s->insert_reactions({ record(1, 7, "mine", { { "A", 2 } }) });

    EXPECT_TRUE(s->update_reactions({ record(1, 5, "older") }).empty());
    EXPECT_EQ(get(*s, { 1 })[0].my_reaction, "mine");

    auto counters = record(1, 8, "ignored", { { "B", 1 } });
    counters.update_kind = 1;
    const auto merged = s->update_reactions({ counters });
    ASSERT_EQ(merged.size(), 1u);
    EXPECT_EQ(merged[0].my_reaction, "mine");
    EXPECT_EQ(merged[0].reactions, (std::vector<reaction_counter>{ { "B", 1 } }));

    auto own = record(1, 9, "new", {});
    own.update_kind = 2;
    s->update_reactions({ own });
    const auto read = get(*s, { 1 })[0];
    EXPECT_EQ(read.my_reaction, "new");
    EXPECT_EQ(read.reactions, (std::vector<reaction_counter>{ { "B", 1 } }));

    // With reactions switched off remotely an older version is stored as it comes.
    set_remote_config(R"({"message-reactions":{"enabled":false}})");
    EXPECT_EQ(s->update_reactions({ record(1, 2, "old") }).size(), 1u);
    EXPECT_EQ(get(*s, { 1 })[0].my_reaction, "old");
}

TEST_F(ArchiveReactionsStorage, ClearAndDamagedIndex)
{
    auto s = make();
    s->insert_reactions({ record(1, 1, "A"), record(2, 1, "B"), record(3, 1, "C") });
    s->clear();
    EXPECT_FALSE(QFile::exists(index_path()));
    std::vector<int64_t> missing;
    EXPECT_TRUE(get(*s, { 1, 2, 3 }, &missing).empty());
    EXPECT_EQ(missing.size(), 3u);

    // The third index block's payload is damaged inside its framing: the first two entries are used.
    s->insert_reactions({ record(1, 1, "A"), record(2, 1, "B"), record(3, 1, "C") });
    QFile index(index_path());
    ASSERT_TRUE(index.open(QIODevice::ReadWrite));
    ASSERT_EQ(index.size(), 3 * 48);
    index.seek(2 * 48 + 8 + 4);
    const uint32_t too_long = 1000;
    index.write(reinterpret_cast<const char*>(&too_long), 4);
    index.close();

    core::testing::log_capture log;
    auto damaged = make();
    EXPECT_EQ(get(*damaged, { 1, 2, 3 }).size(), 2u);
    EXPECT_EQ(log.count("read reaction cache index failed"), 1);
    get(*damaged, { 1 });
    EXPECT_EQ(log.count("read reaction cache index failed"), 2) << "the index is read again by every operation";
}
