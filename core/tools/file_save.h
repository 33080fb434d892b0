#pragma once

// The shared library's atomic file save, as the core calls it. The shared library owns the
// definition; until it provides one, the core builds a stand-in (file_save_fallback.cpp).

#include <QByteArray>
#include <QString>

namespace Utils
{
    enum class WriteMode
    {
        Overwrite = 0,
        FailIfExists = 1,
    };

    bool saveDataToFile(const QString& path, const QByteArray& data, WriteMode mode);
}
