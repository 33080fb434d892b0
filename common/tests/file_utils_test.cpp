#include "common/files/file_utils.h"
#include "common/tests/log_test_support.h"
#include "common/tests/save_loop_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

using test::ScopedGlobalAppender;

namespace
{
class FileUtilsTest : public testing::Test
{
protected:
    QString path(const QString& name) const { return m_dir.filePath(name); }

    void write(const QString& name, const QByteArray& data)
    {
        QDir().mkpath(QFileInfo(path(name)).absolutePath());
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
    }

    QTemporaryDir m_dir;
    ScopedGlobalAppender m_log;
};
} // namespace

TEST_F(FileUtilsTest, SaveHonoursWriteModeAndLeavesNoTemporaryFiles)
{
    const QString target = path(QStringLiteral("data.bin"));
    EXPECT_TRUE(Utils::saveDataToFile(target, "first"));
    EXPECT_EQ(Utils::readFile(target), "first");

    EXPECT_FALSE(Utils::saveDataToFile(target, "second", Utils::WriteMode::FailIfExists));
    EXPECT_EQ(Utils::readFile(target), "first");

    EXPECT_TRUE(Utils::saveDataToFile(target, "third", Utils::WriteMode::Overwrite));
    EXPECT_EQ(Utils::readFile(target), "third");

    EXPECT_TRUE(Utils::saveDataToFile(path(QStringLiteral("empty.bin")), QByteArray()));
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("empty.bin"))).isFile());

    // The folder is not created for the caller.
    EXPECT_FALSE(Utils::saveDataToFile(path(QStringLiteral("no/such/folder/x.bin")), "x"));

    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{QStringLiteral("data.bin"), QStringLiteral("empty.bin")}));

    const QStringList messages = m_log->messages();
    EXPECT_TRUE(messages.contains(QStringLiteral("data saved to %1").arg(target)));
    EXPECT_TRUE(messages.contains(QStringLiteral("failed to save data %1: file already exists").arg(target)));
}

TEST_F(FileUtilsTest, ReadAndRemove)
{
    write(QStringLiteral("a.txt"), "abc");
    EXPECT_EQ(Utils::readFile(path(QStringLiteral("a.txt"))), "abc");
    EXPECT_TRUE(Utils::readFile(path(QStringLiteral("missing.txt"))).isEmpty());
    EXPECT_TRUE(m_log->messages().last().startsWith(QStringLiteral("failed to open '%1' for reading: ").arg(path(QStringLiteral("missing.txt")))));

    EXPECT_TRUE(Utils::removeFile(path(QStringLiteral("a.txt"))));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("a.txt"))));
    EXPECT_TRUE(Utils::removeFile(path(QStringLiteral("a.txt"))));
}

TEST_F(FileUtilsTest, CopyHonoursWriteModeAndCreatesFolders)
{
    write(QStringLiteral("src.txt"), "new");
    const QString destination = path(QStringLiteral("deep/er/dst.txt"));

    EXPECT_TRUE(Utils::copyFile(path(QStringLiteral("src.txt")), destination, Utils::WriteMode::FailIfExists));
    EXPECT_EQ(Utils::readFile(destination), "new");

    write(QStringLiteral("deep/er/dst.txt"), "old");
    EXPECT_FALSE(Utils::copyFile(path(QStringLiteral("src.txt")), destination, Utils::WriteMode::FailIfExists));
    EXPECT_EQ(Utils::readFile(destination), "old");
    EXPECT_EQ(m_log->messages().last(), QStringLiteral("%1 already exists, abort").arg(destination));

    EXPECT_TRUE(Utils::copyFile(path(QStringLiteral("src.txt")), destination, Utils::WriteMode::Overwrite));
    EXPECT_EQ(Utils::readFile(destination), "new");

    EXPECT_FALSE(Utils::copyFile(path(QStringLiteral("nothing.txt")), destination));
    EXPECT_EQ(m_log->messages().last(), u"source doesn't exist");
}

TEST_F(FileUtilsTest, MoveIntoFolderNeverReplaces)
{
    write(QStringLiteral("dump.dmp"), "one");
    const QString folder = path(QStringLiteral("reports/sent"));
    EXPECT_TRUE(Utils::moveFileToDir(path(QStringLiteral("dump.dmp")), folder));
    EXPECT_EQ(Utils::readFile(folder + QStringLiteral("/dump.dmp")), "one");

    write(QStringLiteral("dump.dmp"), "two");
    EXPECT_FALSE(Utils::moveFileToDir(path(QStringLiteral("dump.dmp")), folder));
    EXPECT_EQ(m_log->messages().last(),
              QStringLiteral("\"move %1 to %2 failed! reason: QFile::rename failed\"").arg(path(QStringLiteral("dump.dmp")), folder));
    EXPECT_EQ(Utils::readFile(path(QStringLiteral("dump.dmp"))), "two");
    EXPECT_EQ(Utils::readFile(folder + QStringLiteral("/dump.dmp")), "one");

    EXPECT_FALSE(Utils::moveFileToDir(path(QStringLiteral("dump.dmp")), path(QStringLiteral("dump.dmp"))));
    EXPECT_TRUE(m_log->messages().last().endsWith(QStringLiteral("reason: %1 isn't dir path!\"").arg(path(QStringLiteral("dump.dmp")))));
    EXPECT_FALSE(Utils::moveFileToDir(path(QStringLiteral("none.dmp")), folder));
    EXPECT_TRUE(m_log->messages().last().endsWith(QStringLiteral("reason: %1 isn't file!\"").arg(path(QStringLiteral("none.dmp")))));
}

TEST_F(FileUtilsTest, UniqueFilePaths)
{
    for (const char* name : {"a.tar.gz", "readme", "abcdefgh.txt", "taken.txt", "taken(1).txt", "ab.txt"})
        write(QString::fromLatin1(name), "x");

    const QString folder = QDir(m_dir.path()).absolutePath();
    const struct
    {
        const char* name;
        int maxLength; // counted beyond the folder and its slash
        const char* expected;
    } cases[] = {
        {"a.tar.gz", 0, "a(1).tar.gz"},
        {"readme", 0, "readme(1)."},
        {"abcdefgh.txt", 0, "abcdefgh(1).txt"},
        {"abcdefgh.txt", 13, "abcdef(1).txt"},
        {"ab.txt", 5, "ab(1).txt"}, // the excess exceeds the base name: kept whole
        {"taken.txt", 0, "taken(2).txt"},
        {"free.txt", 3, "free.txt"},
    };
    for (const auto& c : cases)
    {
        const int maxLength = c.maxLength ? int(folder.size()) + 1 + c.maxLength : 0;
        EXPECT_EQ(Utils::getUniqueFilePath(path(QString::fromLatin1(c.name)), maxLength),
                  folder + QLatin1Char('/') + QString::fromLatin1(c.expected))
            << c.name;
    }
    EXPECT_EQ(Utils::getUniqueFilePath(QFileInfo(path(QStringLiteral("readme")))), folder + QStringLiteral("/readme(1)."));
}

TEST_F(FileUtilsTest, FileDigests)
{
    write(QStringLiteral("empty"), QByteArray());
    write(QStringLiteral("abc"), "abc");
    EXPECT_EQ(Utils::getFileMd5(path(QStringLiteral("empty"))), u"d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(Utils::getFileSha256(path(QStringLiteral("abc"))),
              u"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_TRUE(Utils::getFileMd5(path(QStringLiteral("missing"))).isEmpty());
}

TEST_F(FileUtilsTest, ListFilesMatchesPatternsWithoutCase)
{
    write(QStringLiteral("one.DMP"), "x");
    write(QStringLiteral("two.dmp"), "x");
    write(QStringLiteral("other.txt"), "x");
    write(QStringLiteral(".hidden.dmp"), "x");
    write(QStringLiteral("sub/three.dmp"), "x");
    QDir(m_dir.path()).mkpath(QStringLiteral("folder.dmp"));
    QFile::link(path(QStringLiteral("two.dmp")), path(QStringLiteral("link.dmp")));

    const auto names = [](const QList<QFileInfo>& files) {
        QStringList result;
        for (const auto& file : files)
            result.append(file.fileName());
        result.sort();
        return result;
    };
    EXPECT_EQ(names(Utils::listFiles(m_dir.path(), QDirIterator::NoIteratorFlags, {QStringLiteral("*.dmp")})),
              (QStringList{QStringLiteral("one.DMP"), QStringLiteral("two.dmp")}));
    EXPECT_EQ(names(Utils::listFiles(m_dir.path(), QDirIterator::Subdirectories, {QStringLiteral("*.dmp")})),
              (QStringList{QStringLiteral("one.DMP"), QStringLiteral("three.dmp"), QStringLiteral("two.dmp")}));
}

TEST_F(FileUtilsTest, IniFilesAndNames)
{
    write(QStringLiteral("app.ini"), "[dev]\nautoupdates=false\n[network]\nulogostproxy_enabled=1\n");
    const auto values = Utils::readIniFile(path(QStringLiteral("app.ini")));
    EXPECT_EQ(values.keys(), (QStringList{QStringLiteral("dev/autoupdates"), QStringLiteral("network/ulogostproxy_enabled")}));
    EXPECT_EQ(values.value(QStringLiteral("dev/autoupdates")).toString(), u"false");
    EXPECT_TRUE(Utils::readIniFile(path(QStringLiteral("missing.ini"))).isEmpty());

    EXPECT_EQ(Utils::chopTrailingDots(QStringLiteral("name...")), u"name");
    EXPECT_EQ(Utils::chopTrailingDots(QStringLiteral("a.b.c")), u"a.b.c");
    EXPECT_EQ(Utils::chopTrailingDots(QStringLiteral("...")), u"");
}

TEST_F(FileUtilsTest, KilledSaveLeavesOldOrNewContents)
{
    const QString target = path(QStringLiteral("state.bin"));
    const QByteArray first(1 << 20, 'a');
    const QByteArray second(3 << 19, 'b');

    for (int round = 0; round < 15; ++round)
    {
        // Killed somewhere inside a later save: after a few completed ones, at no fixed point.
        ASSERT_TRUE(test::killDuringSaves({QStringLiteral("data"), target}, 2 + round % 4));

        const QByteArray contents = Utils::readFile(target);
        EXPECT_TRUE(contents == first || contents == second) << "round " << round << ": " << contents.size() << " bytes";
    }
}
