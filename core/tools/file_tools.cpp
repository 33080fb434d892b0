#include "core/tools/file_tools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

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

    namespace
    {
        QString temp_name_prefix(const QString& name)
        {
            return QDir::tempPath() + QLatin1Char('/') + (name.isEmpty() ? QStringLiteral("file") : name) + QLatin1Char('.');
        }
    }

    QString get_temp_file_path(const QString& name)
    {
        QString path;
        std::ofstream file = create_temp_file(name, path);
        return path;
    }

    std::ofstream create_temp_file(const QString& name, QString& path)
    {
        static constexpr char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        const QString prefix = temp_name_prefix(name);
        for (int attempt = 0; attempt < 100; ++attempt)
        {
            QString candidate = prefix;
            for (int i = 0; i < 6; ++i)
                candidate += QLatin1Char(letters[QRandomGenerator::system()->bounded(int(sizeof(letters) - 1))]);
            const std::filesystem::path target(candidate.toStdWString());
            // Exclusive: an existing file or link of that name is never opened.
            std::ofstream file(target, std::ios::out | std::ios::binary | std::ios::__noreplace);
            if (!file.is_open())
            {
                std::error_code ec;
                if (std::filesystem::symlink_status(target, ec).type() != std::filesystem::file_type::not_found)
                    continue; // the name was taken
                break;
            }
            std::error_code ec;
            std::filesystem::permissions(target, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                         std::filesystem::perm_options::replace, ec);
            if (ec)
            {
                file.close();
                std::filesystem::remove(target, ec);
                break;
            }
            path = candidate;
            return file;
        }
        path.clear();
        return {};
    }
}
