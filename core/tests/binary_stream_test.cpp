#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "core/tools/binary_stream.h"

using core::tools::binary_stream;

namespace
{
    QByteArray read_all(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
}

TEST(BinaryStream, WriteKeepsTrailingZeroAndReadsRespectAvailableBytes)
{
    binary_stream s;
    s.write_bytes("abc", 3);
    EXPECT_EQ(s.all_size(), 4);
    EXPECT_EQ(s.available(), 3);
    EXPECT_EQ(s.get_data()[3], '\0');

    EXPECT_EQ(s.read(4), nullptr);
    EXPECT_EQ(s.available(), 3);

    const char* p = s.read(3);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::string(p, 3), "abc");
    EXPECT_EQ(s.available(), 0);
    EXPECT_EQ(s.read_available(), nullptr);

    // Typed reads past the end give zero and consume nothing.
    s.write_bytes("\x01\x02", 2);
    EXPECT_EQ(s.read<uint32_t>(), 0u);
    EXPECT_EQ(s.available(), 2);
    EXPECT_EQ(s.read<uint8_t>(), 1u);
}

TEST(BinaryStream, ResetOutRereadsAndResetOverwrites)
{
    binary_stream s;
    s.write(std::string("hello"));
    ASSERT_NE(s.read(5), nullptr);

    s.reset_out();
    ASSERT_EQ(s.available(), 5);
    EXPECT_EQ(std::string(s.read(5), 5), "hello");

    s.reset();
    s.write(std::string_view("HE"));
    EXPECT_EQ(s.available(), 2);
    EXPECT_EQ(std::string(s.get_data(), 5), "HEllo");
}

TEST(BinaryStream, GrowsAndKeepsContentsAcrossManyWrites)
{
    binary_stream s;
    std::string expected;
    for (int i = 0; i < 5000; ++i)
    {
        const char c = static_cast<char>('a' + i % 26);
        s.write_bytes(&c, 1);
        expected.push_back(c);
    }
    ASSERT_EQ(s.available(), 5000);
    EXPECT_EQ(std::string(s.read_available(), 5000), expected);
}

TEST(BinaryStream, EmptyTextsAndNegativeSizesWriteNothing)
{
    binary_stream s;
    s.write(QString());
    s.write(std::string());
    s.write_bytes("x", -5);
    EXPECT_EQ(s.all_size(), 0);
    EXPECT_EQ(s.get_data(), nullptr);
    EXPECT_EQ(s.read(-1), nullptr);

    s.write(QStringLiteral("ü"));
    EXPECT_EQ(s.available(), 2);
}

TEST(BinaryStream, AllocBufferReservesRoomAtWritePosition)
{
    binary_stream s;
    s.write_bytes("ab", 2);
    char* room = s.alloc_buffer(3);
    ASSERT_NE(room, nullptr);
    std::memcpy(room, "cde", 3);
    EXPECT_EQ(s.available(), 5);
    EXPECT_EQ(s.all_size(), 10);
    EXPECT_EQ(std::string(s.read_available(), 5), "abcde");
}

TEST(BinaryStream, MoveLeavesSourceEmptyAndSwapExchangesEverything)
{
    binary_stream a;
    a.write_bytes("xyz", 3);
    a.read(1);

    binary_stream b(std::move(a));
    EXPECT_EQ(a.all_size(), 0);
    EXPECT_EQ(a.available(), 0);
    EXPECT_EQ(a.get_input_pos(), 0);
    EXPECT_EQ(b.available(), 2);

    binary_stream c;
    c.write_bytes("1", 1);
    core::tools::stream& base = c;
    base.swap(b);
    EXPECT_EQ(c.available(), 2);
    EXPECT_EQ(std::string(c.read_available(), 2), "yz");
    EXPECT_EQ(b.available(), 1);
}

TEST(BinaryStream, FileRoundTrip)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());

    // A large file arrives whole, in several chunks.
    QByteArray big(200000, '\0');
    for (int i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 7);
    const QString big_path = dir.filePath("big.bin");
    {
        QFile f(big_path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(big);
    }
    binary_stream in;
    ASSERT_TRUE(in.load_from_file(big_path));
    ASSERT_EQ(in.available(), 200000);
    EXPECT_EQ(QByteArray(in.read_available(), 200000), big);

    // Saving writes only the unread bytes, creates missing folders and marks them read.
    in.read(100000);
    const QString out_path = dir.filePath("a/b/c/out.bin");
    ASSERT_TRUE(in.save_2_file(out_path));
    EXPECT_EQ(read_all(out_path), big.mid(100000));
    EXPECT_EQ(in.available(), 0);

    // A fully read stream saves an empty file.
    ASSERT_TRUE(in.save_2_file(out_path));
    EXPECT_EQ(read_all(out_path), QByteArray());

    binary_stream missing;
    EXPECT_FALSE(missing.load_from_file(dir.filePath("nope.bin")));
}

TEST(BinaryStream, SaveFailsWhenFolderCannotBeMade)
{
    QTemporaryDir dir;
    const QString blocker = dir.filePath("file");
    QFile f(blocker);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();

    binary_stream s;
    s.write(std::string("data"));
    EXPECT_FALSE(s.save_2_file(blocker + "/sub/out.bin"));
    EXPECT_EQ(s.available(), 0);
}
