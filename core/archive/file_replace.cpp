#include "core/archive/file_replace.h"

#include <filesystem>

#include <QDebug>
#include <QString>

#include "core/archive/archive_file.h"

namespace core::archive
{
    namespace
    {
        std::wstring temporary(const std::wstring& path) { return path + L".tmp"; }

        bool commit(const std::wstring& from, const std::wstring& to)
        {
            std::error_code ec;
            std::filesystem::rename(std::filesystem::path(from), std::filesystem::path(to), ec);
            if (ec)
            {
                qWarning("failed to replace %s: %s", QString::fromStdWString(to).toUtf8().constData(), ec.message().c_str());
                std::filesystem::remove(std::filesystem::path(from), ec);
                return false;
            }
            return true;
        }
    }

    bool rewrite_blocks(const std::wstring& path, const std::function<bool(storage&)>& write)
    {
        const auto temp = temporary(path);
        bool written = false;
        {
            storage file(temp);
            if (!open_archive_file(file, open_mode::rewrite))
                return false;
            written = write(file);
            file.close();
        }
        if (!written)
        {
            std::error_code ec;
            std::filesystem::remove(std::filesystem::path(temp), ec);
            return false;
        }
        return commit(temp, path);
    }

    bool replace_file(const std::wstring& path, tools::binary_stream& data)
    {
        const auto temp = temporary(path);
        if (!storage::write_file(temp, data, encryption::master_key_when_enabled))
            return false;
        return commit(temp, path);
    }
}
