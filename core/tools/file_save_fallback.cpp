// Stand-in for the shared library's atomic save, built only while the shared library has none.
#include "core/tools/file_save.h"

#include <QDebug>
#include <QFile>
#include <QSaveFile>

namespace Utils
{
    bool saveDataToFile(const QString& path, const QByteArray& data, WriteMode mode)
    {
        if (mode == WriteMode::FailIfExists && QFile::exists(path))
        {
            qWarning("failed to save data %s: file already exists", qUtf8Printable(path));
            return false;
        }
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly))
        {
            qWarning("failed to open %s for writing: %s", qUtf8Printable(path), qUtf8Printable(file.errorString()));
            return false;
        }
        if (file.write(data) != data.size())
        {
            qWarning("failed to write all data to %s: %s", qUtf8Printable(path), qUtf8Printable(file.errorString()));
            file.cancelWriting();
            return false;
        }
        if (!file.commit())
        {
            qWarning("failed to commit %s: %s", qUtf8Printable(path), qUtf8Printable(file.errorString()));
            return false;
        }
        qInfo("data saved to %s", qUtf8Printable(path));
        return true;
    }
}
