// Files written by an earlier build of the archive: a chat's index and data file, plain and
// encrypted, and a block-encrypted file of data blocks. They must keep reading the same way.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "core/archive/archive_index.h"
#include "core/archive/contact_archive.h"
#include "core/archive/storage.h"
#include "core/core_dispatcher.h"
#include "core/tools/storage_key.h"
#include "test_support.h"

using namespace core::archive;

namespace
{
    const QString fixtures = QStringLiteral(TESSARY_SOURCE_DIR "/core/tests/data/archive_v6");

    // Copies a fixture folder, since loading a chat may write beside its files.
    QString copy_of(const QTemporaryDir& dir, const QString& name)
    {
        const QString target = dir.filePath(name);
        QDir().mkpath(target);
        for (const auto& file : QDir(fixtures + "/" + name).entryList(QDir::Files))
            EXPECT_TRUE(QFile::copy(fixtures + "/" + name + "/" + file, target + "/" + file)) << file.toStdString();
        return target;
    }

    // The chat the fixtures hold: messages 101..105, message 103 edited once.
    void expect_fixture_chat(const QString& folder)
    {
        core::testing::log_capture quiet;
        archive_index index((folder + "/_idx6").toStdWString(), "fixture");
        ASSERT_TRUE(index.load_from_local()) << index.last_error();
        EXPECT_EQ(index.size(), 5u);

        contact_archive archive(folder.toStdWString(), QStringLiteral("fixture@chat.sendrik"));
        first_load loaded;
        archive.load_from_local(loaded);
        history_block messages;
        read_errors errors;
        ASSERT_TRUE(archive.get_messages_buddies({ 101, 102, 103, 104, 105 }, messages, errors));
        EXPECT_TRUE(errors.empty());
        ASSERT_EQ(messages.size(), 5u);
        for (const auto& m : messages)
        {
            const auto expected = m->msgid == 103 ? QStringLiteral("fixture edit of 103") : QStringLiteral("fixture text %1").arg(m->msgid);
            EXPECT_EQ(m->text, expected) << m->msgid;
            EXPECT_EQ(m->prev_msgid, m->msgid == 101 ? -1 : m->msgid - 1);
            EXPECT_EQ(m->time, 1700000000 + m->msgid);
        }
        archive_hole hole;
        EXPECT_EQ(archive.get_next_hole(-1, hole, -1), archive_hole_error::last_in_index);
    }
}

TEST(ArchiveStoredFiles, PlainChatOfAnEarlierBuild)
{
    QTemporaryDir dir;
    expect_fixture_chat(copy_of(dir, QStringLiteral("plain")));
}

TEST(ArchiveStoredFiles, EncryptedChatOfAnEarlierBuild)
{
    QTemporaryDir dir;
    const QString folder = copy_of(dir, QStringLiteral("encrypted"));
    core::g_core = std::make_unique<core::core_dispatcher>();
    core::tools::set_master_key("fixture master key");
    core::g_core->set_encryption_enabled(true);
    expect_fixture_chat(folder);
    core::g_core.reset();
}

TEST(ArchiveStoredFiles, BlockEncryptedFileOfAnEarlierBuild)
{
    // Three data blocks of 3000, 2000 and 100 bytes, the second one crossing into the second
    // cipher block.
    storage file((fixtures + "/block_file").toStdWString());
    ASSERT_TRUE(file.open(open_mode::read, encryption::custom_key, "fixture key", true));
    int64_t offset = 0;
    for (const int size : { 3000, 2000, 100 })
    {
        std::string expected(static_cast<size_t>(size), '\0');
        for (int i = 0; i < size; ++i)
            expected[static_cast<size_t>(i)] = static_cast<char>('a' + (i * 7 + size) % 26);
        core::tools::binary_stream data;
        ASSERT_TRUE(file.read_data_block(offset, data)) << "block at " << offset;
        EXPECT_EQ(std::string(data.read_available(), static_cast<size_t>(data.available())), expected);
        offset += size + 16;
    }
    core::tools::binary_stream after;
    EXPECT_FALSE(file.read_data_block(-1, after));
    EXPECT_EQ(file.get_last_error(), 1);
}
