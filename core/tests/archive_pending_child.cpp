// A sender for the crash tests of the pending store: queues outgoing messages, sends the oldest
// ready one now and then, and reports each change once the store has written it. The test kills
// it at random moments.

#include <cstdio>
#include <cstdlib>
#include <random>

#include <QString>
#include <QtGlobal>

#include "core/archive/pending_messages_storage.h"

using namespace core::archive;

int main(int argc, char** argv)
{
    if (argc < 4)
        return 2;
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    const std::wstring root = QString::fromLocal8Bit(argv[1]).toStdWString();
    std::mt19937 random(static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)));
    const long long base = std::atoll(argv[3]);

    pending_messages_storage store(root + L"/pending.db", root + L"/pending.delete.db");
    for (long long n = 0; n < 1000000; ++n)
    {
        const auto contact = QStringLiteral("peer%1").arg(random() % 5);
        const auto iid = QStringLiteral("m%1").arg(base + n);
        auto message = not_sent_message::make_not_sent_message(std::nullopt, contact, QStringLiteral("text %1").arg(iid), std::nullopt, 2,
                                                               1700000000, iid);
        store.insert_or_update_not_sent_message(contact.toStdString(), message);
        std::printf("pending %s\n", iid.toStdString().c_str());
        std::fflush(stdout);

        if (random() % 2 == 0)
        {
            if (auto next = store.get_pending_message())
            {
                auto sent = std::make_shared<history_message>();
                sent->internal_id = next->get_internal_id();
                std::printf("sending %s\n", sent->internal_id.toStdString().c_str());
                std::fflush(stdout);
                sent->msgid = base + n;
                const auto removed = store.remove_messages_from_not_sent(next->get_aimid(), false, std::make_shared<history_block>(1, sent));
                if (removed.empty())
                    return 4;
                std::printf("sent %s\n", sent->internal_id.toStdString().c_str());
                std::fflush(stdout);
            }
        }
    }
    return 0;
}
