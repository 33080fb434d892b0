#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <utility>
#include <vector>

#include <QFile>
#include <QTemporaryDir>

#include "core/archive/storage.h"
#include "core/core_settings.h"
#include "core/im_login.h"
#include "core/tools/storage_key.h"
#include "test_support.h"

using core::archive::encryption;
using core::archive::open_mode;
using core::archive::storage;
using core::tools::binary_stream;

namespace
{
    binary_stream text_stream(const std::string& text)
    {
        binary_stream s;
        s.write(text);
        return s;
    }

    std::string all(const binary_stream& s)
    {
        return s.available() > 0 ? std::string(s.read_available(), static_cast<size_t>(s.available())) : std::string();
    }

    QByteArray file_bytes(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    void write_bytes(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    std::string pattern(size_t size)
    {
        std::string s(size, '\0');
        for (size_t i = 0; i < size; ++i)
            s[i] = static_cast<char>(i * 31 + 7);
        return s;
    }

    class StorageTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE(dir_.isValid());
            core::tools::set_master_key("master key for tests");
        }
        std::wstring path(const QString& name) const { return dir_.filePath(name).toStdWString(); }
        QString qpath(const QString& name) const { return dir_.filePath(name); }
        QTemporaryDir dir_;
    };
}

TEST(StorageKey, DerivationAndCipherFormat)
{
    const auto key = core::tools::make_storage_key("password");
    ASSERT_EQ(key.key.size(), 64u);
    ASSERT_EQ(key.iv.size(), 16u);
    EXPECT_EQ(core::tools::make_storage_key("password").key, key.key);

    struct size_case
    {
        int plain;
        int cipher;
    };
    for (const auto c : { size_case{ 0, 16 }, size_case{ 15, 16 }, size_case{ 16, 32 }, size_case{ 4080, 4096 }, size_case{ 4081, 4096 } })
    {
        const QByteArray plain(c.plain, 'p');
        QByteArray cipher;
        ASSERT_TRUE(core::tools::aes_encrypt(cipher, plain, key));
        EXPECT_EQ(cipher.size(), c.cipher) << c.plain;
        QByteArray back;
        ASSERT_TRUE(core::tools::aes_decrypt(back, cipher, key));
        EXPECT_EQ(back, plain);
    }

    // Bytes 32..63 of the key material do not take part in the cipher.
    auto altered = key;
    altered.key[40] ^= 0xff;
    QByteArray a, b;
    ASSERT_TRUE(core::tools::aes_encrypt(a, "same text", key));
    ASSERT_TRUE(core::tools::aes_encrypt(b, "same text", altered));
    EXPECT_EQ(a, b);

    // Empty input and a wrong key fail, leaving the output as it was.
    QByteArray out("untouched");
    EXPECT_FALSE(core::tools::aes_decrypt(out, QByteArray(), key));
    EXPECT_FALSE(core::tools::aes_decrypt(out, a, core::tools::make_storage_key("other password")));
    EXPECT_EQ(out, QByteArray("untouched"));
}

TEST_F(StorageTest, WholeFilesRoundTripPlainAndEncrypted)
{
    core::testing::log_capture logs;
    struct file_case
    {
        encryption choice;
        std::string custom_key;
        bool plain_on_disk;
    };
    const file_case cases[] = {
        { encryption::none, {}, true },
        { encryption::custom_key, "custom", false },
        { encryption::custom_key, {}, true }, // an empty custom key stores plain text
        { encryption::master_key, {}, false },
    };
    const std::string content = pattern(10000);
    int n = 0;
    for (const auto& c : cases)
    {
        const auto file = QStringLiteral("whole%1.bin").arg(n++);
        auto data = text_stream(content);
        ASSERT_TRUE(storage::write_file(path(file), data, c.choice, c.custom_key));
        EXPECT_EQ(data.available(), 0);
        EXPECT_EQ(file_bytes(qpath(file)) == QByteArray::fromStdString(content), c.plain_on_disk);

        binary_stream back;
        ASSERT_TRUE(storage::read_file(path(file), back, c.choice, c.custom_key));
        EXPECT_EQ(all(back), content);
    }
    EXPECT_TRUE(logs.contains("try to use encryption with empty custom key"));

    // An empty stream does not replace an existing file; an empty file does not read.
    binary_stream empty;
    EXPECT_FALSE(storage::write_file(path("whole0.bin"), empty));
    EXPECT_EQ(file_bytes(qpath("whole0.bin")).size(), 10000);
    write_bytes(qpath("empty.bin"), {});
    binary_stream out;
    EXPECT_FALSE(storage::read_file(path("empty.bin"), out));
    EXPECT_FALSE(storage::read_file(path("missing.bin"), out));
    EXPECT_TRUE(logs.contains("open storage <"));
}

TEST_F(StorageTest, AWriterKilledWhileReplacingAWholeFileLeavesTheOldOrTheNew)
{
    // A child rewrites one encrypted file with two alternating contents until it is killed at
    // some moment; the file then reads back whole as one of the two, never torn.
    const std::string contents[] = { pattern(1 << 20), std::string(3 << 19, 'b') };
    const auto file = path("settings.stg");
    auto first = text_stream(contents[0]);
    ASSERT_TRUE(storage::write_file(file, first, encryption::custom_key, "key"));
    for (int round = 0; round < 12; ++round)
    {
        const pid_t child = ::fork();
        ASSERT_NE(child, -1);
        if (child == 0)
        {
            for (size_t n = 0;; ++n)
            {
                auto data = text_stream(contents[n % 2]);
                if (!storage::write_file(file, data, encryption::custom_key, "key"))
                    ::_exit(1);
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5 + 7 * round));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer failed on its own";

        binary_stream back;
        ASSERT_TRUE(storage::read_file(file, back, encryption::custom_key, "key")) << "round " << round;
        const std::string read = all(back);
        EXPECT_TRUE(read == contents[0] || read == contents[1]) << "round " << round << ": " << read.size() << " bytes";
    }
}

TEST_F(StorageTest, DamagedEncryptedWholeFilesFailCleanly)
{
    core::testing::log_capture logs;
    auto data = text_stream(pattern(5000));
    ASSERT_TRUE(storage::write_file(path("secret.bin"), data, encryption::custom_key, "right"));
    const QByteArray good = file_bytes(qpath("secret.bin"));

    struct damage_case
    {
        const char* what;
        QByteArray bytes;
        std::string key;
    };
    QByteArray flipped = good;
    flipped[flipped.size() - 1] = static_cast<char>(flipped[flipped.size() - 1] ^ 0x5a);
    const damage_case cases[] = {
        { "wrong key", good, "wrong" },
        { "truncated", good.left(good.size() - 7), "right" },
        { "last block corrupted", flipped, "right" },
    };
    for (const auto& c : cases)
    {
        write_bytes(qpath("damaged.bin"), c.bytes);
        binary_stream out;
        out.write(std::string("keep"));
        EXPECT_FALSE(storage::read_file(path("damaged.bin"), out, encryption::custom_key, c.key)) << c.what;
        EXPECT_EQ(all(out), "keep") << c.what;
    }
    EXPECT_EQ(logs.count("failed to decrypt file: "), 3);
}

TEST_F(StorageTest, BlockEncryptedFilesLayoutAndReopen)
{
    const std::string plain = pattern(5000);
    {
        storage file(path("blocks.db"));
        ASSERT_TRUE(file.open(open_mode::rewrite, encryption::custom_key, "k", true));
        // Write raw plaintext through a data block of 4984 bytes (+16 bytes of lengths).
        auto block = text_stream(plain.substr(0, 4984));
        int64_t offset = -1;
        ASSERT_TRUE(file.write_data_block(block, offset).succeeded);
        EXPECT_EQ(offset, 0);
        EXPECT_EQ(file.get_offset(), 5000);
    }
    EXPECT_EQ(QFile(qpath("blocks.db")).size(), 4112 + 912);

    storage file(path("blocks.db"));
    ASSERT_TRUE(file.open(open_mode::read_write, encryption::custom_key, "k", true));
    EXPECT_EQ(file.get_offset(), 5000); // appending: the position is the plaintext end
    binary_stream back;
    ASSERT_TRUE(file.read_data_block(0, back));
    EXPECT_EQ(all(back), plain.substr(0, 4984));

    // A file of exactly whole blocks opens with an empty current block.
    {
        storage exact(path("exact.db"));
        ASSERT_TRUE(exact.open(open_mode::rewrite, encryption::custom_key, "k", true));
        auto block = text_stream(pattern(4096 - 16));
        int64_t offset = 0;
        ASSERT_TRUE(exact.write_data_block(block, offset).succeeded);
    }
    EXPECT_EQ(QFile(qpath("exact.db")).size(), 4112);
    storage exact(path("exact.db"));
    ASSERT_TRUE(exact.open(open_mode::read_write, encryption::custom_key, "k", true));
    EXPECT_EQ(exact.get_offset(), 4096);
}

TEST_F(StorageTest, BlockFilesWithWrongKeyOrDamage)
{
    {
        storage file(path("blocks.db"));
        ASSERT_TRUE(file.open(open_mode::rewrite, encryption::master_key, {}, true));
        auto block = text_stream(pattern(9000));
        int64_t offset = 0;
        ASSERT_TRUE(file.write_data_block(block, offset).succeeded);
    }
    const QByteArray good = file_bytes(qpath("blocks.db"));

    {
        storage small(path("small.db"));
        ASSERT_TRUE(small.open(open_mode::rewrite, encryption::master_key, {}, true));
        auto block = text_stream(pattern(100));
        int64_t offset = 0;
        ASSERT_TRUE(small.write_data_block(block, offset).succeeded);
    }

    // A wrong key is refused whether the file has whole blocks before its last one or not.
    core::tools::set_master_key("another master key");
    for (const char* name : { "blocks.db", "small.db" })
    {
        storage wrong(path(name));
        EXPECT_FALSE(wrong.open(open_mode::read, encryption::master_key, {}, true)) << name;
        EXPECT_EQ(wrong.get_last_error(), 4) << name;
        storage wrong_append(path(name));
        EXPECT_FALSE(wrong_append.open(open_mode::read_write, encryption::master_key, {}, true)) << name;
    }
    core::tools::set_master_key("master key for tests");
    EXPECT_EQ(file_bytes(qpath("blocks.db")), good);

    // A corrupted middle block opens (only the last block is read at open) and fails on read.
    QByteArray corrupted = good;
    corrupted[100] = static_cast<char>(corrupted[100] ^ 0x11);
    corrupted[4111] = static_cast<char>(corrupted[4111] ^ 0x11);
    write_bytes(qpath("blocks.db"), corrupted);
    storage damaged(path("blocks.db"));
    ASSERT_TRUE(damaged.open(open_mode::read, encryption::master_key, {}, true));
    binary_stream out;
    EXPECT_FALSE(damaged.read_data_block(-1, out));
    EXPECT_FALSE(damaged.read_data_block(-1, out));
    EXPECT_EQ(damaged.get_last_error(), 6);
}

TEST_F(StorageTest, DataBlocksSequentialReadsUpdatesAndBadBlocks)
{
    storage file(path("plain.db"));
    ASSERT_TRUE(file.open(open_mode::rewrite));
    int64_t offsets[3] = {};
    for (int i = 0; i < 3; ++i)
    {
        auto block = text_stream("block " + std::to_string(i));
        ASSERT_TRUE(file.write_data_block(block, offsets[i]).succeeded);
    }
    binary_stream empty;
    int64_t offset = 0;
    const auto refused = file.write_data_block(empty, offset);
    EXPECT_FALSE(refused.succeeded);
    EXPECT_EQ(refused.error, std::numeric_limits<int32_t>::max());

    auto replacement = text_stream("BLOCK 1");
    ASSERT_TRUE(file.update_data_block(offsets[1], replacement).succeeded);
    EXPECT_EQ(file.get_offset(), offsets[2] + 16 + 7);

    binary_stream all_blocks;
    ASSERT_TRUE(file.read_data_block(0, all_blocks));
    ASSERT_TRUE(file.read_data_block(-1, all_blocks));
    ASSERT_TRUE(file.read_data_block(-1, all_blocks));
    EXPECT_EQ(all(all_blocks), "block 0BLOCK 1block 2");
    EXPECT_FALSE(file.read_data_block(-1, all_blocks));
    EXPECT_EQ(file.get_last_error(), 1);
    file.close();

    // Blocks written by hand: trailing lengths that differ, and one over the size limit.
    QByteArray bad;
    auto put = [&bad](uint32_t v) { bad.append(reinterpret_cast<const char*>(&v), 4); };
    put(3), put(3), bad.append("abc"), put(3), put(4);
    write_bytes(qpath("bad.db"), bad);
    storage mismatched(path("bad.db"));
    ASSERT_TRUE(mismatched.open(open_mode::read));
    binary_stream out;
    EXPECT_FALSE(mismatched.read_data_block(-1, out));
    EXPECT_EQ(all(out), "abc");

    QByteArray huge;
    const uint32_t over = 1048577;
    huge.append(reinterpret_cast<const char*>(&over), 4).append(reinterpret_cast<const char*>(&over), 4);
    huge.append(QByteArray(static_cast<int>(over) + 8, 'h'));
    write_bytes(qpath("huge.db"), huge);
    storage too_big(path("huge.db"));
    ASSERT_TRUE(too_big.open(open_mode::read));
    binary_stream nothing;
    EXPECT_FALSE(too_big.read_data_block(-1, nothing));
    EXPECT_EQ(nothing.available(), 0);
}

TEST_F(StorageTest, OpenModesAndErrors)
{
    write_bytes(qpath("f.db"), "12345");
    struct mode_case
    {
        open_mode mode;
        int64_t position;
        qint64 size_after;
    };
    for (const auto c : { mode_case{ open_mode::read_write, 5, 5 }, mode_case{ open_mode::read, 0, 5 }, mode_case{ open_mode::rewrite, 0, 0 } })
    {
        {
            storage file(path("f.db"));
            ASSERT_TRUE(file.open(c.mode));
            EXPECT_EQ(file.get_offset(), c.position);
            EXPECT_FALSE(file.open(c.mode)); // already open
        }
        EXPECT_EQ(QFile(qpath("f.db")).size(), c.size_after);
        write_bytes(qpath("f.db"), "12345");
    }

    storage missing(path("none/f.db"));
    EXPECT_FALSE(missing.open(open_mode::read));
    EXPECT_EQ(missing.get_last_error(), 2);

    write_bytes(qpath("blocker"), "x");
    storage no_folder(path("blocker/sub/f.db"));
    EXPECT_FALSE(no_folder.open(open_mode::read_write));
    EXPECT_EQ(no_folder.get_last_error(), 3);

    storage created(path("new/deep/f.db"));
    EXPECT_TRUE(created.open(open_mode::read_write));
}

TEST_F(StorageTest, CoreSettingsFillDefaultsAndSurviveRestart)
{
    const QFileInfo info(qpath("settings/core.stg"));
    {
        core::core_settings settings(info);
        EXPECT_FALSE(settings.load());
        EXPECT_TRUE(settings.init_default());
        EXPECT_EQ(settings.get_value(1, std::string()).size(), 32u);
        EXPECT_FALSE(settings.get_locale().isEmpty());
        EXPECT_FALSE(settings.get_locale().contains(QLatin1Char('_')));
        settings.set_value(1, std::string_view("abc"));
        settings.set_value(4711, std::string_view("kept"));
        ASSERT_TRUE(settings.save());
    }
    EXPECT_FALSE(file_bytes(info.filePath()).contains("kept")); // encrypted with the master key

    core::core_settings settings(info);
    ASSERT_TRUE(settings.load());
    EXPECT_EQ(settings.get_value(4711, std::string()), "kept");
    EXPECT_TRUE(settings.init_default()); // a 3-character device id is replaced
    const auto id = settings.get_value(1, std::string());
    EXPECT_EQ(id.size(), 32u);
    settings.set_value(1, std::string_view("0123456789"));
    EXPECT_FALSE(settings.init_default()); // 10 characters are kept
    EXPECT_TRUE(settings.get_locale_was_changed());
}

TEST_F(StorageTest, AccountListOrderIdsAndDamage)
{
    core::testing::log_capture logs;
    const QString file = qpath("settings/ims.stg");
    {
        core::im_login_list list(file);
        EXPECT_FALSE(list.load());
        core::im_login_id a{ 0, "a" };
        core::im_login_id b{ 0, "b" };
        EXPECT_FALSE(list.update(a));
        EXPECT_FALSE(list.update(b));
        EXPECT_EQ(a.id, 1);
        EXPECT_EQ(b.id, 2);
    }
    core::im_login_list list(file);
    ASSERT_TRUE(list.load());
    core::im_login_id first;
    ASSERT_TRUE(list.get_first_login(first));
    EXPECT_EQ(first.login, QStringLiteral("b"));

    core::im_login_id c{ 0, "c" };
    EXPECT_FALSE(list.update(c));
    EXPECT_EQ(c.id, 3);
    core::im_login_id a{ 0, "a" };
    EXPECT_TRUE(list.update(a));
    EXPECT_EQ(a.id, 1);
    const auto modified = QFileInfo(file).lastModified();
    EXPECT_TRUE(list.update(a)); // already first: not written again
    EXPECT_EQ(QFileInfo(file).lastModified(), modified);
    EXPECT_TRUE(logs.contains("saved ims: 1-a;3-c;2-b;"));

    // Forgetting every account leaves nothing to load next time.
    list.reset();
    core::im_login_list after_reset(file);
    EXPECT_FALSE(after_reset.load());

    // An entry without its login drops the whole list.
    core::tools::tlvpack outer;
    core::tools::tlvpack good_entry;
    good_entry.push_child(core::tools::tlv(0, int32_t(3)));
    good_entry.push_child(core::tools::tlv(1, QStringLiteral("a")));
    core::tools::tlvpack bad_entry;
    bad_entry.push_child(core::tools::tlv(0, int32_t(5)));
    for (const auto* entry : { &good_entry, &bad_entry })
    {
        core::tools::tlv record;
        record.set_type(1);
        record.set_value(*entry);
        outer.push_child(std::move(record));
    }
    binary_stream bytes;
    outer.serialize(bytes);
    ASSERT_TRUE(storage::write_file(file.toStdWString(), bytes));
    core::im_login_list damaged(file);
    EXPECT_FALSE(damaged.load());
    EXPECT_TRUE(damaged.empty());

    write_bytes(file, QByteArray("\x01\x00\x00\x00\x09\x00\x00\x00x", 9));
    core::im_login_list malformed(file);
    EXPECT_FALSE(malformed.load());
    EXPECT_TRUE(logs.contains("failed to unserialize ims.stg"));
}

namespace
{
    // Whether every cipher block of the file decrypts on its own with its padding, as a reader
    // that knows nothing of torn ends needs.
    bool strictly_readable(const QByteArray& file, const std::string& key_text)
    {
        const auto key = core::tools::make_storage_key(key_text);
        for (qsizetype at = 0; at < file.size(); at += 4112)
        {
            QByteArray plain;
            if (!core::tools::aes_decrypt(plain, file.mid(at, 4112), key))
                return false;
        }
        return true;
    }

    // Data blocks of assorted sizes in a block-encrypted file; their offsets and contents.
    std::vector<std::pair<int64_t, std::string>> write_blocks(storage& file, int count, int seed)
    {
        std::vector<std::pair<int64_t, std::string>> blocks;
        for (int i = 0; i < count; ++i)
        {
            const std::string data = std::to_string(seed + i) + pattern(static_cast<size_t>(150 + (i * 397 + seed) % 700));
            auto block = text_stream(data);
            int64_t offset = 0;
            EXPECT_TRUE(file.write_data_block(block, offset).succeeded);
            blocks.emplace_back(offset, data);
        }
        return blocks;
    }

    // The blocks that read back at their offsets.
    size_t readable(storage& file, const std::vector<std::pair<int64_t, std::string>>& blocks)
    {
        size_t count = 0;
        for (const auto& [offset, data] : blocks)
        {
            binary_stream back;
            if (file.read_data_block(offset, back) && all(back) == data)
                ++count;
        }
        return count;
    }
}

TEST_F(StorageTest, ATornEndOfABlockFileKeepsEveryCompleteBlock)
{
    const std::string key = "torn key";
    std::vector<std::pair<int64_t, std::string>> blocks;
    {
        storage file(path("blocks.db"));
        ASSERT_TRUE(file.open(open_mode::rewrite, encryption::custom_key, key, true));
        blocks = write_blocks(file, 20, 0);
    }
    const QByteArray whole = file_bytes(qpath("blocks.db"));
    ASSERT_GT(whole.size(), 2 * 4112);

    const int last_part = static_cast<int>(whole.size() % 4112);
    // Cuts inside the last block, into the whole block before it, and 3 bytes off that whole
    // block, whose pieces still hold all of its 4096 bytes.
    for (const int cut : { 3, 15, 16, 17, 700, last_part + 5, last_part + 3 })
    {
        SCOPED_TRACE(cut);
        const QByteArray torn = whole.left(whole.size() - cut);
        write_bytes(qpath("blocks.db"), torn);
        // What the whole 16-byte pieces of the torn block still hold.
        const int64_t full = torn.size() / 4112;
        const int64_t kept = full * 4096 + std::min<int64_t>((torn.size() - full * 4112) / 16 * 16, 4096);
        size_t complete = 0;
        while (complete < blocks.size() && blocks[complete].first + 16 + static_cast<int64_t>(blocks[complete].second.size()) <= kept)
            ++complete;
        ASSERT_GE(complete, cut == 3 ? 19u : 1u);

        core::testing::log_capture quiet;
        {
            storage file(path("blocks.db"));
            ASSERT_TRUE(file.open(open_mode::read, encryption::custom_key, key, true)) << file.get_last_error();
            EXPECT_EQ(readable(file, blocks), complete);
            // Read one after the other, the blocks come back up to the torn one.
            binary_stream sequence;
            size_t in_order = 0;
            for (bool first = true; file.read_data_block(first ? 0 : -1, sequence); first = false)
                ++in_order;
            EXPECT_EQ(in_order, complete);
        }
        EXPECT_EQ(file_bytes(qpath("blocks.db")), torn) << "reading changes nothing";

        // Appending goes on after what was kept and leaves a file every reader can read.
        std::vector<std::pair<int64_t, std::string>> more;
        {
            storage file(path("blocks.db"));
            ASSERT_TRUE(file.open(open_mode::read_write, encryption::custom_key, key, true));
            EXPECT_EQ(file.get_offset(), kept);
            more = write_blocks(file, 3, 100);
        }
        EXPECT_TRUE(strictly_readable(file_bytes(qpath("blocks.db")), key));
        storage file(path("blocks.db"));
        ASSERT_TRUE(file.open(open_mode::read, encryption::custom_key, key, true));
        EXPECT_EQ(readable(file, blocks), complete);
        EXPECT_EQ(readable(file, more), 3u);
    }
}

TEST_F(StorageTest, AnAppendCutShortAnywhereKeepsWhatWasWrittenBefore)
{
    // The file before the append, and after it: the append rewrites the last, partial cipher
    // block in place and adds new ones. Writes reach the file in whole pages, so a crash or a
    // full disk can cut the append at any 16-byte boundary.
    const std::string key = "append key";
    std::vector<std::pair<int64_t, std::string>> before;
    {
        storage file(path("blocks.db"));
        ASSERT_TRUE(file.open(open_mode::rewrite, encryption::custom_key, key, true));
        before = write_blocks(file, 9, 7);
    }
    const QByteArray old_bytes = file_bytes(qpath("blocks.db"));
    ASSERT_NE(old_bytes.size() % 4112, 0);
    {
        storage file(path("blocks.db"));
        ASSERT_TRUE(file.open(open_mode::read_write, encryption::custom_key, key, true));
        auto big = text_stream(pattern(9000));
        int64_t offset = 0;
        ASSERT_TRUE(file.write_data_block(big, offset).succeeded);
    }
    const QByteArray new_bytes = file_bytes(qpath("blocks.db"));

    core::testing::log_capture quiet;
    int failures = 0;
    // Up to the old last block both files are the same.
    for (qsizetype cut = old_bytes.size() / 4112 * 4112; cut <= new_bytes.size() && failures < 3; cut += 16)
    {
        const QByteArray torn = new_bytes.left(cut) + (cut < old_bytes.size() ? old_bytes.mid(cut) : QByteArray());
        write_bytes(qpath("blocks.db"), torn);
        storage file(path("blocks.db"));
        const bool opened = file.open(open_mode::read_write, encryption::custom_key, key, true);
        const size_t count = opened ? readable(file, before) : 0;
        EXPECT_EQ(count, before.size()) << "append cut at byte " << cut;
        failures += count != before.size();
    }
}
