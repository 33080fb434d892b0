// Reads arbitrary bytes as the analytics sender's pack file, adds an event and writes the packs
// back.
#include <cstddef>
#include <cstdint>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "core/stats/kelvo_sender.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir folder;
    QDir().mkpath(folder.filePath(QStringLiteral("stats")));
    {
        QFile file(folder.filePath(QStringLiteral("stats/kelvo")));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }

    KelvoSender sender(nullptr, folder.path(), QStringLiteral("lvid"), { QStringLiteral("127.0.0.1:1"), QByteArray() });
    sender.addEvent(QStringLiteral("event"), {});
    sender.onTimer();
    return 0;
}
