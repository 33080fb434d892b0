#include "core/tools/file_tools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <filesystem>
#include <fstream>

namespace core::tools
{
    bool copy_file(const std::wstring& from, const std::wstring& to)
    {
        std::error_code ec;
        return std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec) && !ec;
    }

    bool move_file(const std::wstring& from, const std::wstring& to)
    {
        std::error_code ec;
        std::filesystem::rename(from, to, ec);
        if (!ec)
            return true;
        if (ec != std::errc::cross_device_link)
            return false;
        // Another volume: copy, then delete the source.
        if (!copy_file(from, to))
            return false;
        std::filesystem::remove(from, ec);
        return true;
    }

    bool remove_file(const QString& path)
    {
        return QFile::remove(path);
    }

    bool is_exist(const QString& path)
    {
        return QFileInfo::exists(path);
    }

    QByteArray read_file(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    int64_t get_file_size(const QString& path)
    {
        std::ifstream file(std::filesystem::path(path.toStdWString()), std::ios::in | std::ios::binary | std::ios::ate);
        if (!file.is_open())
            return 0;
        const auto size = static_cast<int64_t>(file.tellg());
        return size < 0 ? 0 : size;
    }

    int64_t get_file_modification_time(const QString& path)
    {
        const QFileInfo info(path);
        return info.exists() ? info.lastModified().toSecsSinceEpoch() : 0;
    }

    QString get_temp_file_path(const QString& name)
    {
        QTemporaryFile file(QDir::tempPath() + QLatin1Char('/') + (name.isEmpty() ? QStringLiteral("file") : name) + QStringLiteral(".XXXXXX"));
        if (!file.open())
            return {};
        // The file reserved the name; it goes away with the object.
        return file.fileName();
    }
}
