// A writer process is killed with SIGKILL at random moments; every change it reported as written
// must be there when the archive is opened again, and the archive must open cleanly. The archive
// is kept plain and encrypted.

#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <set>
#include <random>
#include <thread>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "core/archive/archive_index.h"
#include "core/archive/contact_archive.h"
#include "core/core_dispatcher.h"
#include "core/tools/storage_key.h"
#include "test_support.h"

using namespace core::archive;

namespace
{
    struct reports
    {
        std::set<int64_t> stored;
        std::map<int64_t, int> edited; // id -> newest reported edit round
        int64_t state = -1;

        void add(const QByteArray& line)
        {
            const auto parts = line.trimmed().split(' ');
            if (parts.size() >= 2 && parts[0] == "stored")
                stored.insert(parts[1].toLongLong());
            else if (parts.size() >= 3 && parts[0] == "edited")
                edited[parts[1].toLongLong()] = std::max(edited[parts[1].toLongLong()], parts[2].toInt());
            else if (parts.size() >= 2 && parts[0] == "state")
                state = std::max<int64_t>(state, parts[1].toLongLong());
        }
    };

    // Runs the writer until it has reported `threshold` lines, then kills it.
    void run_and_kill(const QString& folder, bool encrypted, unsigned seed, int first_round, int threshold, int random_delay, reports& seen)
    {
        QProcess child;
        child.setProgram(QStringLiteral(TESSARY_BIN_DIR "/archive_writer_child"));
        child.setArguments({ folder, QString::number(seed), QString::number(first_round), encrypted ? "encrypted" : "plain" });
        child.start();
        ASSERT_TRUE(child.waitForStarted(10000));
        QByteArray pending;
        int lines = 0;
        const auto take = [&] {
            pending += child.readAllStandardOutput();
            for (int at = pending.indexOf('\n'); at >= 0; at = pending.indexOf('\n'))
            {
                seen.add(pending.left(at));
                pending.remove(0, at + 1);
                ++lines;
            }
        };
        while (lines < threshold && child.state() == QProcess::Running)
        {
            child.waitForReadyRead(100);
            take();
        }
        // A random moment after the threshold, so that the kill also lands inside file writes.
        std::this_thread::sleep_for(std::chrono::microseconds(random_delay));
        ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
        child.waitForFinished(10000);
        take(); // lines written before the kill were reported
    }
}

class ArchiveCrash : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        if (!GetParam())
            return;
        core::g_core = std::make_unique<core::core_dispatcher>();
        core::tools::set_master_key("crash test master key");
        core::g_core->set_encryption_enabled(true);
    }
    void TearDown() override { core::g_core.reset(); }
};

TEST_P(ArchiveCrash, EveryReportedChangeSurvivesAKill)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("crash");
    std::mt19937 random(std::random_device{}());
    reports seen;

    for (int round = 0; round < 12; ++round)
    {
        const int threshold = 1 + static_cast<int>(random() % 400);
        run_and_kill(folder, GetParam(), static_cast<unsigned>(random()), round * 1000000, threshold, static_cast<int>(random() % 3000), seen);
        ASSERT_FALSE(seen.stored.empty());

        core::testing::log_capture quiet;
        contact_archive archive(folder.toStdWString(), QStringLiteral("crash@chat.sendrik"));
        first_load loaded;
        archive.load_from_local(loaded);

        const std::vector<int64_t> ids(seen.stored.begin(), seen.stored.end());
        history_block messages;
        read_errors errors;
        ASSERT_TRUE(archive.get_messages_buddies(ids, messages, errors)) << "round " << round;
        EXPECT_TRUE(errors.empty()) << "round " << round << ": " << errors.size() << " unreadable";
        ASSERT_EQ(messages.size(), ids.size()) << "round " << round;
        for (const auto& m : messages)
        {
            const auto text = m->text;
            const auto edit = seen.edited.find(m->msgid);
            if (edit == seen.edited.end())
            {
                EXPECT_TRUE(text == QStringLiteral("text of %1").arg(m->msgid) || text.startsWith("edit ")) << text.toStdString();
                continue;
            }
            ASSERT_TRUE(text.startsWith("edit ")) << "id " << m->msgid << " lost its edit: " << text.toStdString();
            EXPECT_GE(text.section(' ', 1, 1).toInt(), edit->second) << text.toStdString();
        }
        EXPECT_GE(archive.get_dlg_state().get_last_msgid(), seen.state) << "round " << round;

        // The index left behind loads completely on its own.
        archive_index index((folder + "/_idx6").toStdWString(), "crash");
        EXPECT_TRUE(index.load_from_local()) << "round " << round << ", error " << index.last_error();
    }

    QFile data(folder + "/_db6");
    ASSERT_TRUE(data.open(QIODevice::ReadOnly));
    EXPECT_EQ(data.readAll().contains("text of 1"), !GetParam()) << "the bodies are encrypted exactly when encryption is on";
}

INSTANTIATE_TEST_SUITE_P(PlainAndEncrypted, ArchiveCrash, ::testing::Bool(), [](const auto& info) { return info.param ? "encrypted" : "plain"; });
