// A sender process is killed with SIGKILL at random moments: every message it reported as
// pending is still pending when the store is opened again, unless it was reported as sent, and
// no message is sent twice.

#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <random>
#include <set>
#include <thread>

#include <QProcess>
#include <QTemporaryDir>

#include "core/archive/pending_messages_storage.h"
#include "test_support.h"

using namespace core::archive;

TEST(ArchivePendingCrash, PendingMessagesSurviveAndNoneIsSentTwice)
{
    QTemporaryDir dir;
    std::mt19937 random(std::random_device{}());
    std::set<std::string> pending;
    std::set<std::string> in_flight; // the send began; the kill may have come before or after it
    std::map<std::string, int> sent;

    for (int round = 0; round < 10; ++round)
    {
        QProcess child;
        child.setProgram(QStringLiteral(TESSARY_BIN_DIR "/archive_pending_child"));
        child.setArguments({ dir.path(), QString::number(random()), QString::number(round * 1000000) });
        child.start();
        ASSERT_TRUE(child.waitForStarted(10000));
        const int threshold = 1 + static_cast<int>(random() % 150);
        int lines = 0;
        QByteArray buffer;
        const auto take = [&] {
            buffer += child.readAllStandardOutput();
            for (int at = buffer.indexOf('\n'); at >= 0; at = buffer.indexOf('\n'))
            {
                const auto parts = buffer.left(at).split(' ');
                buffer.remove(0, at + 1);
                ++lines;
                if (parts.size() != 2)
                    continue;
                const auto iid = parts[1].toStdString();
                if (parts[0] == "pending")
                {
                    pending.insert(iid);
                }
                else if (parts[0] == "sending")
                {
                    pending.erase(iid);
                    in_flight.insert(iid);
                }
                else if (parts[0] == "sent")
                {
                    in_flight.erase(iid);
                    ++sent[iid];
                }
            }
        };
        while (lines < threshold && child.state() == QProcess::Running)
        {
            child.waitForReadyRead(100);
            take();
        }
        // A random moment after the threshold, so that kills also land inside the store's writes.
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 5000));
        ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
        child.waitForFinished(10000);
        take();

        core::testing::log_capture quiet;
        pending_messages_storage store((dir.path() + "/pending.db").toStdWString(), (dir.path() + "/pending.delete.db").toStdWString());
        // A send cut short either happened or did not: the message is gone, or pending still.
        for (const auto& iid : in_flight)
        {
            if (store.get_not_sent_message_by_iid(iid))
                pending.insert(iid);
            else
                ++sent[iid];
        }
        in_flight.clear();
        for (const auto& iid : pending)
            EXPECT_TRUE(store.get_not_sent_message_by_iid(iid)) << "round " << round << ": " << iid << " was lost";
        for (const auto& [iid, count] : sent)
        {
            EXPECT_EQ(count, 1) << iid << " sent " << count << " times";
            EXPECT_FALSE(store.get_not_sent_message_by_iid(iid)) << "round " << round << ": " << iid << " is pending again after its send";
        }
    }
    EXPECT_FALSE(sent.empty());
}
