// A writer for the crash tests: stores messages into one contact's archive in a loop, edits some,
// updates the dialog state, and reports on stdout each change once it has been written. The test
// kills it at random moments. A fifth argument "encrypted" keeps the archive encrypted.

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string_view>

#include <QString>
#include <QtGlobal>

#include "core/archive/contact_archive.h"
#include "core/core_dispatcher.h"
#include "core/tools/storage_key.h"

using namespace core::archive;

namespace
{
    constexpr const char* crash_test_master_key = "crash test master key";
}

int main(int argc, char** argv)
{
    if (argc < 4)
        return 2;
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    const std::wstring folder = QString::fromLocal8Bit(argv[1]).toStdWString();
    const unsigned seed = static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10));
    std::mt19937 random(seed);
    // Edits are numbered across runs, so that a later edit always has a larger number.
    const int first_round = std::atoi(argv[3]);
    if (argc > 4 && std::string_view(argv[4]) == "encrypted")
    {
        core::g_core = std::make_unique<core::core_dispatcher>();
        core::tools::set_master_key(crash_test_master_key);
        core::g_core->set_encryption_enabled(true);
    }

    contact_archive archive(folder, QStringLiteral("crash@chat.sendrik"));
    first_load loaded;
    archive.load_from_local(loaded);
    int64_t last = std::max<int64_t>(archive.get_last_message_id(), 0);

    for (int round = first_round; round < first_round + 100000; ++round)
    {
        auto batch = std::make_shared<history_block>();
        const int size = 1 + static_cast<int>(random() % 40);
        for (int n = 0; n < size; ++n)
        {
            auto m = std::make_shared<history_message>();
            m->msgid = last + 1;
            m->prev_msgid = last > 0 ? last : -1;
            m->time = 1700000000 + m->msgid;
            m->text = QStringLiteral("text of %1").arg(m->msgid);
            m->description = QString(static_cast<int>(random() % 400), QLatin1Char('d'));
            batch->push_back(m);
            last = m->msgid;
        }
        headers_list headers;
        dlg_state state;
        dlg_state_changes changes;
        storage::result_type result;
        archive.update_history(batch, headers, state, changes, result, -1, false);
        if (!result.succeeded)
            return 3;
        for (const auto& m : *batch)
            std::printf("stored %lld\n", static_cast<long long>(m->msgid));
        std::fflush(stdout);

        if (random() % 5 == 0)
        {
            history_message edit;
            edit.msgid = 1 + static_cast<int64_t>(random() % static_cast<uint64_t>(last));
            edit.text = QStringLiteral("edit %1 of %2").arg(round).arg(edit.msgid);
            archive.update_message_data(edit);
            std::printf("edited %lld %d\n", static_cast<long long>(edit.msgid), round);
            std::fflush(stdout);
        }
        if (random() % 3 == 0)
        {
            dlg_state next;
            next.set_last_msgid(last);
            next.set_last_message(*batch->back());
            archive.set_dlg_state(next, changes);
            std::printf("state %lld\n", static_cast<long long>(last));
            std::fflush(stdout);
        }
    }
    return 0;
}
