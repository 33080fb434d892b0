// Reads arbitrary bytes as a GUI settings file ("ui2.stg", "theme.stg") and hands the values on
// as the GUI's collection and as a file again.
#include <cstddef>
#include <cstdint>

#include <QFile>
#include <QTemporaryDir>

#include "core/collection.h"
#include "core/collection_helper.h"
#include "core/gui_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("ui2.stg"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }

    auto settings = std::make_shared<core::gui_settings>(path);
    settings->load();
    core::coll_helper collection(new core::collection(), true);
    settings->serialize_to_collection(collection);
    core::tools::binary_stream again;
    settings->serialize(again);
    (void)settings->get_bool(QStringLiteral("keep_logged_in"), true);
    return 0;
}
